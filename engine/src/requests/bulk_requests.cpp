// Bulk retrieve (operations 36 to 39) and bulk create (operation 40).
//
// Bulk retrieve reads records from the handle's position, along the index the
// key number names (36 forwards, 37 backwards) or in address order (38, 39),
// tests each against the descriptor's filter and writes the reply over the
// descriptor within the data length given. It stops at the first of: the
// record count reached (0), the reject count reached (60), the end of the
// file (9), a reply full after at least one record (0: what fits is
// answered). A reply that cannot hold even the first accepted record gives 22,
// as a single retrieval does for a record longer than its buffer. A reject
// count of 0 sets no limit on rejected records, and a record count of 0 none
// on the records returned: the reply takes as many as fit, which is what
// bulk-retrieve attributes whose record count was never set ask for. The
// position ends on the last
// record examined (accepted or rejected; a record that did not fit is not
// examined), so "EG" goes on after it. The scan reads records where they lie
// in the map (an encrypted file's are opened into the handle's one buffer):
// nothing is allocated per record.
//
// With a lock bias the records returned are locked as they are taken: a
// single lock moves from each to the next and ends on the last returned,
// multiple locks stay on all of them. A record whose lock is refused (84
// when another handle holds it; 78, 85, 93 as for any lock) ends the scan
// with that status: the reply holds the records before it, which stay
// locked, and the position is on the last record examined before it.
// Rejected records are not locked.
//
// Bulk create inserts the request's records in order, in one write (or in
// the client's transaction), up to the first that is refused; the status is
// that record's (22 for its length, 5 for a duplicate key with the conflict
// kept for the extended stat, 132 when addresses run out, 22 also for records
// beyond what the reply can report). Each record is inserted as a single
// insert would: autoincrement values from the file's state, sealed for an
// encrypted file. A failure of the store itself undoes the
// whole request. The reply, written over the request once every record has
// been read, holds the number inserted and each one's address.
#include <cstring>

#include "entry/operations.h"
#include "locks/record_locks.h"
#include "protocol/statuses.h"
#include "requests/bulk_state.h"
#include "requests/extended_get.h"
#include "requests/extended_insert.h"
#include "requests/writes.h"

namespace corvane::engine {

namespace {

// Collations a filter may name: a file's default is the first alternate
// collating sequence one of its indexes carries; a user-defined one is found
// by its name among the indexes' sequences. Named sequences are not known.
const uint8_t* DefaultTable(const FileDefinition& definition) {
  for (const IndexDefinition& index : definition.indexes) {
    if (index.hasTable) return index.table.data();
  }
  return nullptr;
}

const uint8_t* FindTable(void* context, uint8_t signature, const uint8_t* name, size_t nameLength) {
  const auto* definition = static_cast<const FileDefinition*>(context);
  if (signature != collation::kUserDefined || nameLength > 8) return nullptr;
  for (const IndexDefinition& index : definition->indexes) {
    if (index.hasTable && std::memcmp(index.tableName.data(), name, nameLength) == 0) {
      return index.table.data();
    }
  }
  return nullptr;
}

// A cursor over an index or over the records in address order (each merged
// with the client's changes), giving each entry's address and record.
class Scan {
 public:
  Scan(ReadView& view, MDB_cursor* base, const IndexDefinition* index) : view_(view), index_(index) {
    if (index != nullptr) {
      entries_ = view.Index(*index, base);
    } else {
      records_ = view.Records(base);
    }
  }

  // Places the scan on its first entry: at the position (key, address) when
  // it is there and `includeCurrent`, else the next one in the direction.
  bool Start(const std::string& key, uint32_t address, bool forward, bool includeCurrent) {
    if (index_ != nullptr) {
      if (forward) return includeCurrent ? entries_.SeekGE(key, address) : entries_.SeekGT(key, address);
      return includeCurrent ? entries_.SeekLE(key, address) : entries_.SeekLT(key, address);
    }
    if (forward) {
      if (includeCurrent) return records_.SeekGE(address);
      return address != 0xFFFFFFFFu && records_.SeekGE(address + 1);
    }
    if (includeCurrent) return records_.SeekLE(address);
    return address != 0 && records_.SeekLE(address - 1);
  }
  bool Step(bool forward) {
    if (index_ != nullptr) return forward ? entries_.Next() : entries_.Prev();
    return forward ? records_.Next() : records_.Prev();
  }

  uint32_t address() const { return index_ != nullptr ? entries_.address() : records_.address(); }
  // The record of the entry, opened: 0, 2 for an index entry without its
  // record, or the status of opening it. An opened record of an encrypted
  // file lives in the handle's one buffer until the next record is opened.
  int32_t Record(MDB_val& record) {
    if (index_ == nullptr) return view_.Record(records_, record);
    return view_.IndexedRecord(*index_, entries_, record);
  }

 private:
  ReadView& view_;
  const IndexDefinition* index_;
  IndexCursor entries_;
  RecordCursor records_;
};

int32_t CheckLength(const FileDefinition& definition, size_t length) {
  if (length < definition.recordLength) return status::kDataLength;
  if (length > definition.recordLength && !definition.VariableLength()) return status::kDataLength;
  return 0;
}

}  // namespace

CollationLookup FileCollations(const FileDefinition& definition) {
  return CollationLookup{DefaultTable(definition), FindTable, const_cast<FileDefinition*>(&definition)};
}

int32_t BulkRetrieve(Handle& handle, Transaction* transaction, Request& request) {
  const bool alongIndex = request.base == op::kBulkGetNext || request.base == op::kBulkGetPrevious;
  const bool forward = request.base == op::kBulkGetNext || request.base == op::kBulkStepNext;
  // The view first: renewing the snapshot picks up index changes another
  // process made, before the definition is looked at. A scan that locks
  // reads the latest commit.
  ReadView view(handle, transaction, request.lockBias != 0);
  int32_t result = view.Open();
  if (result != 0) return result;
  const auto& definition = handle.Definition();
  const IndexDefinition* index = nullptr;
  if (alongIndex) {
    index = definition->FindIndex(request.keyNumber);
    if (index == nullptr) return status::kInvalidIndex;
  }
  ExtendedGetDescriptor& descriptor = handle.Bulk().descriptor;
  const uint32_t room = request.DataRoom();
  result = ParseExtendedGet(request.data, room, descriptor);
  if (result != 0) return result;
  BindCollations(descriptor, FileCollations(*definition));
  if (!handle.position.positioned) return status::kPositionNotSet;

  MDB_cursor* cursor = view.Cursor(alongIndex ? index->dbi : handle.environment->records);
  if (cursor == nullptr) return alongIndex ? status::kInvalidIndex : status::kInputOutput;
  // The scan moves the handle's cursor: a later next or previous must seek
  // by key instead of stepping it.
  handle.read.steppingEpoch = 0;
  if (alongIndex) {
    result = ContinueAlongIndex(handle, *index, view);
    if (result != 0) return result;
  }

  Scan scan(view, cursor, index);
  ExtendedGetReplyWriter reply(request.data, room);  // the descriptor was copied by the parse
  bool examined = false;
  uint32_t lastAddress = 0;
  const uint8_t* lastRecord = nullptr;
  bool lastStillOpen = true;  // the last examined record is the one the scan opened last
  uint32_t rejected = 0;
  bool more = scan.Start(handle.position.key, handle.position.address, forward, descriptor.includeCurrent);
  result = status::kEndOfFile;
  for (; more; more = scan.Step(forward)) {
    MDB_val record;
    result = scan.Record(record);
    lastStillOpen = false;
    if (result != 0) break;
    const auto* bytes = static_cast<const uint8_t*>(record.mv_data);
    const bool passes = RecordPasses(descriptor, bytes, record.mv_size);
    if (passes) {
      if (!reply.Fits(descriptor, record.mv_size)) {
        result = reply.count() == 0 ? status::kDataLength : 0;
        break;
      }
      // A single lock goes from record to record and stays on the last one
      // returned; multiple locks stay on each. A refused lock ends the scan
      // before the record, which is neither returned nor examined.
      if (request.lockBias != 0) {
        result = LockRecordForBias(handle, request.lockBias, scan.address());
        if (result != 0) break;
      }
      reply.Add(descriptor, scan.address(), bytes, record.mv_size);
    }
    examined = true;
    lastStillOpen = true;
    lastAddress = scan.address();
    lastRecord = bytes;
    if (passes) {
      if (descriptor.recordCount != 0 && reply.count() >= descriptor.recordCount) {
        result = 0;
        break;
      }
    } else if (++rejected == descriptor.rejectCount) {
      result = status::kRejectCountReached;
      break;
    }
    result = status::kEndOfFile;
  }
  *request.dataLength = static_cast<uint32_t>(reply.length());
  if (!examined) return result;
  if (!lastStillOpen && handle.owner.hasKey) {
    // The opened bytes of the last record examined were replaced by the
    // next record's: open it again for its key.
    MDB_val again;
    const int32_t reopened = view.Record(lastAddress, again);
    if (reopened != 0) return reopened;
    lastRecord = static_cast<const uint8_t*>(again.mv_data);
  }
  PositionOn(handle, *definition, alongIndex ? index->number : -1, lastAddress, lastRecord, request);
  return result;
}

int32_t BulkCreate(Handle& handle, Transaction* transaction, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  const uint32_t room = request.DataRoom();
  ExtendedInsertRequest parsed;
  int32_t result = ParseExtendedInsert(request.data, room, parsed);
  if (result != 0) return result;
  const uint32_t capacity = InsertReplyCapacity(room);
  std::vector<uint32_t>& inserted = handle.Bulk().insertedAddresses;
  inserted.clear();
  std::vector<uint8_t> last;  // the last record inserted, with its autoincrement values
  int32_t refused = 0;
  WriteScope scope(handle, transaction);
  result = scope.Open();
  if (result == 0) {
    const FileDefinition& definition = *scope.definition();
    InsertRecordReader reader(parsed);
    RequestRecord record;
    while (reader.Next(record)) {
      if (inserted.size() >= capacity) {
        refused = status::kDataLength;
        break;
      }
      refused = CheckLength(definition, record.length);
      if (refused != 0) break;
      handle.buffers.record.assign(record.bytes, record.bytes + record.length);
      uint32_t address = 0;
      // A refused record leaves nothing of itself; the records before it stay.
      refused = InsertOne(scope, handle, handle.buffers.record, address);
      if (refused != 0) break;
      inserted.push_back(address);
      std::swap(last, handle.buffers.record);
    }
    result = scope.Finish(inserted.empty() ? refused : 0);
  }
  if (result != 0) inserted.clear();  // nothing went in
  InsertReplyWriter reply(request.data, room);
  for (uint32_t address : inserted) reply.Add(address);
  *request.dataLength = static_cast<uint32_t>(reply.length());
  if (!inserted.empty()) {
    PositionOn(handle, *scope.definition(), handle.position.index, inserted.back(), last.data(), request);
    return refused;
  }
  return result;
}

}  // namespace corvane::engine
