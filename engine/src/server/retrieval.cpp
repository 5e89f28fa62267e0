// Reading a server file: retrievals along an index, steps in address order,
// get direct, chunk reads, stat, percentages and bulk retrieve. Every
// reply is built by the same routines as for a local file (ReturnRecord,
// PositionOn, the chunk, filter and percentage modules); what differs is
// that the entries come from queries, read ahead in batches.
#include <cstring>
#include <string>

#include "entry/operations.h"
#include "owners/owner_access.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "requests/bulk_state.h"
#include "requests/chunk_request.h"
#include "requests/extended_get.h"
#include "requests/percentage.h"
#include "server/server_handle.h"

namespace corvane::engine::server {

namespace {

// Columns of every row query.
constexpr int kKeyColumn = 0;
constexpr int kAddressColumn = 1;
constexpr int kDataColumn = 2;
constexpr int kVersionColumn = 3;

// Addresses beyond the record range, to seek past every entry of a key.
constexpr int64_t kBeforeEveryAddress = -1;
// Addresses fit in 32 bits, so 2^32 lies one past the greatest of them and -1 one before the
// least. Both need a signed 64-bit value, which is why bounds travel as int64_t down to the query.
constexpr int64_t kAfterEveryAddress = int64_t{1} << 32;

// Batch sizes of a scan: small first (a lookup followed by a few steps
// reads little), growing with every batch of the same scan, within a byte
// budget per batch.
constexpr int kBatchSizes[] = {8, 32, 128, 512};
constexpr size_t kBatchBytes = size_t{2} << 20;

// Builds the text of a row query; the values go in as parameters. Over the record table $1 is an
// address, along an index $1 is the key, and $2 is the address where a range seek on an index with
// duplicates needs one. Fetch must bind its parameters in the same pattern.
std::string RowsSql(const ServerHandle& state, const IndexDefinition* index, Seek seek, int limit, bool offset) {
  const FileTables& tables = state.file->tables;
  std::string sql;
  if (index == nullptr) {
    // The record table has no key, so a constant takes the first column and the column numbers
    // stay the same for both kinds of query.
    sql = "SELECT ''::bytea, address, data, version FROM " + tables.records;
    switch (seek) {
      case Seek::kFirst:
        sql += " ORDER BY address";
        break;
      case Seek::kLast:
        sql += " ORDER BY address DESC";
        break;
      case Seek::kEqual:
        sql += " WHERE address = $1";
        break;
      case Seek::kAtOrAfter:
        sql += " WHERE address >= $1 ORDER BY address";
        break;
      case Seek::kAtOrBefore:
        sql += " WHERE address <= $1 ORDER BY address DESC";
        break;
    }
  } else {
    // The index table holds just key and address; the join brings in the record's bytes and
    // version, so a step along an index needs no second query per record.
    sql = "SELECT i.key, i.address, r.data, r.version FROM " + tables.Index(index->number) + " i JOIN " +
          tables.records + " r ON r.address = i.address";
    if (!index->duplicates) {
      switch (seek) {
        case Seek::kFirst:
          sql += " ORDER BY i.key";
          break;
        case Seek::kLast:
          sql += " ORDER BY i.key DESC";
          break;
        case Seek::kEqual:
          sql += " WHERE i.key = $1";
          break;
        case Seek::kAtOrAfter:
          sql += " WHERE i.key >= $1 ORDER BY i.key";
          break;
        case Seek::kAtOrBefore:
          sql += " WHERE i.key <= $1 ORDER BY i.key DESC";
          break;
      }
    } else {
      switch (seek) {
        case Seek::kFirst:
          sql += " ORDER BY i.key, i.address";
          break;
        case Seek::kLast:
          sql += " ORDER BY i.key DESC, i.address DESC";
          break;
        case Seek::kEqual:
          sql += " WHERE i.key = $1 ORDER BY i.address";
          break;
        case Seek::kAtOrAfter:
          // The row comparison goes by key first and by address within equal keys, matching the
          // sort order. With entries (A,3), (A,7), (B,1), a bound of (A,4) starts at (A,7).
          sql += " WHERE (i.key, i.address) >= ($1, $2) ORDER BY i.key, i.address";
          break;
        case Seek::kAtOrBefore:
          sql += " WHERE (i.key, i.address) <= ($1, $2) ORDER BY i.key DESC, i.address DESC";
          break;
      }
    }
  }
  sql += " LIMIT " + std::to_string(limit);
  // The offset takes $1, which a bounded seek uses for its key or address, so an offset can go
  // only with kFirst or kLast.
  if (offset) sql += " OFFSET $1";
  return sql;
}

// Runs one row query and leaves the usable rows in [rows.begin, rows.end). A negative offset means
// none. The address is 64 bits wide so that a bound just outside the 32-bit range can be passed.
int32_t Fetch(Work& work, const ServerHandle& state, const IndexDefinition* index, Seek seek, const std::string& key,
              int64_t address, int limit, int64_t offset, Rows& rows) {
  // A unique index orders by key alone: the one entry of the key itself may
  // lie on the wrong side of the address sought, so one more row is read.
  const bool trim = index != nullptr && !index->duplicates && (seek == Seek::kAtOrAfter || seek == Seek::kAtOrBefore);
  // With a limit of 8 a trimmed query asks for 9 rows: if the first is dropped, 8 remain, and if
  // it is kept, the ninth is cut off below.
  const int asked = trim ? limit + 1 : limit;
  Params params;
  const bool hasOffset = offset >= 0;
  if (hasOffset) {
    params.Int8(offset);
  } else if (seek != Seek::kFirst && seek != Seek::kLast) {
    if (index == nullptr) {
      params.Int8(address);
    } else {
      params.Bytes(key);
      if (index->duplicates && seek != Seek::kEqual) params.Int8(address);
    }
  }
  Failure failure;
  int32_t result = work.Run(RowsSql(state, index, seek, asked, hasOffset), std::move(params), rows.result, failure);
  if (result == status::kFileNotFound && index != nullptr) result = status::kInvalidIndex;  // dropped elsewhere
  if (result != 0) return result;
  rows.begin = 0;
  rows.end = rows.result.rows();
  // Fewer rows than asked for means the ordering ends inside this batch. The test has to use the
  // untrimmed count: 8 rows out of 9 asked prove the end, while 9 rows cut to 8 leave more to
  // read.
  rows.complete = rows.end < asked;
  if (trim && rows.end > 0) {
    const std::string_view first = rows.result.Bytes(0, kKeyColumn);
    const int64_t at = rows.result.Int8(0, kAddressColumn);
    // For a seek after address 5 (bound 6) the key's own entry at 5 lies before the bound and is
    // skipped. If that key now belongs to a record at 9, the entry lies after the bound and is
    // kept, as it would be in an index with duplicates.
    const bool beyond = seek == Seek::kAtOrAfter ? at < address : at > address;
    if (first == key && beyond) rows.begin = 1;
    if (rows.end - rows.begin > limit) rows.end = rows.begin + limit;
  }
  return 0;
}

// The entry a row is, as a cursor gives it.
MDB_val KeyOf(const Result& rows, int row) {
  // The returned value points into the result's memory and holds just as long as the result does.
  // The cast is there because MDB_val has a non-const pointer; nothing is written through it here.
  const std::string_view key = rows.Bytes(row, kKeyColumn);
  return MDB_val{key.size(), const_cast<char*>(key.data())};
}

// The record of a row, opened, and along an index checked to carry the
// entry's key (2 otherwise): a record never comes back for a key it does
// not hold.
int32_t RecordOfRow(Handle& handle, const IndexDefinition* index, const Result& rows, int row, MDB_val& plain) {
  const uint32_t address = rows.Address(row, kAddressColumn);
  const int32_t result = PlainOf(handle, rows.Bytes(row, kDataColumn), address, rows.Int8(row, kVersionColumn), plain);
  if (result != 0 || index == nullptr) return result;
  return CheckIndexedRecord(handle, *index, KeyOf(rows, row), plain);
}

// The ordering and direction a step request goes along: false for a
// request that is no step.
bool StepOrdering(const Handle& handle, int32_t base, int32_t& index, bool& forward) {
  // The get operations follow whatever ordering the handle is positioned on, the step operations
  // go by address, written as index -1. For any other operation both outputs keep the values the
  // caller gave them.
  switch (base) {
    case op::kGetNext:
    case op::kBulkGetNext:
      index = handle.position.index;
      forward = true;
      return true;
    case op::kGetPrevious:
    case op::kBulkGetPrevious:
      index = handle.position.index;
      forward = false;
      return true;
    case op::kStepNext:
    case op::kBulkStepNext:
      index = -1;
      forward = true;
      return true;
    case op::kStepPrevious:
    case op::kBulkStepPrevious:
      index = -1;
      forward = false;
      return true;
    default:
      return false;
  }
}

// Steps along an ordering through the handle's read-ahead batch: the rows
// after the one the handle is left on stay in the batch, so the next
// request in the same direction goes on from them without a query.
class Scan {
 public:
  // A scan lives for one request, but the batch it refers to belongs to the handle's server state
  // and outlasts it. The order of calls is Find or Start, then Record and Examined for a row, Step
  // to go on, and Park at the end. Find replaces the direction given here.
  Scan(Handle& handle, Work& work, const IndexDefinition* index, bool forward)
      : handle_(handle), state_(*handle.server), work_(work), index_(index), forward_(forward), ahead_(state_.ahead) {}

  // A positioning query (first, last, by key, by rank): 0 on its first row,
  // `missing` when it has none, or a status. Its direction is the seek's.
  int32_t Find(Seek seek, const std::string& key, int64_t address, int limit, int64_t offset, int32_t missing) {
    // The direction is stored with the batch, so a later step the other way does not match it and
    // queries again from the handle's position.
    forward_ = seek == Seek::kFirst || seek == Seek::kEqual || seek == Seek::kAtOrAfter;
    Rows fetched;
    const int32_t result = Fetch(work_, state_, index_, seek, key, address, limit, offset, fetched);
    if (result != 0) {
      ahead_.Drop();
      return result;
    }
    // The rows of one key, or of one rank, say nothing of those after them.
    if (seek == Seek::kEqual || offset >= 0) fetched.complete = false;
    return Take(fetched, 0, missing);
  }

  // The first entry after the handle's position in the direction (or at
  // it, `includeCurrent`): 0, 9 when there is none, or a status.
  int32_t Start(bool includeCurrent) {
    const int32_t number = index_ != nullptr ? index_->number : -1;
    // The current row has already been passed in the batch, so a request that includes it has to
    // query again from the position.
    if (!includeCurrent && Continues(number)) {
      at_ = resume_ = ahead_.next;
      if (at_ < ahead_.end) return 0;
      // The batch is used up and was known to reach the end, so the end is reported without asking
      // the server.
      if (ahead_.complete) {
        ahead_.Drop();
        return status::kEndOfFile;
      }
      // The refill count goes up by one for a continued scan: a first batch of up to 8 rows is
      // followed by up to 32, then 128, then 512.
      return Refill(handle_.position.key, handle_.position.address, false, ahead_.refills + 1);
    }
    // In address order nothing can follow 0xFFFFFFFF or precede 0, so no query is needed. Along an
    // index the address only orders equal keys, and other keys may still follow.
    if (index_ == nullptr && !includeCurrent &&
        (forward_ ? handle_.position.address == 0xFFFFFFFFu : handle_.position.address == 0)) {
      return status::kEndOfFile;
    }
    return Refill(handle_.position.key, handle_.position.address, includeCurrent, 0);
  }

  // Moves to the next row, reading a new batch after the last one. Returns 0, the end-of-file
  // status or the status of a failed query. After a refill that brings rows, at_ is on the first
  // new row, which does not count as examined yet.
  int32_t Step() {
    if (++at_ < ahead_.end) return 0;
    if (ahead_.complete) return status::kEndOfFile;
    // The refill goes on from the last row of the batch and not from the handle's position, which
    // a bulk request moves only when it is finished.
    const std::string key(rows().Bytes(at_ - 1, kKeyColumn));
    const uint32_t address = rows().Address(at_ - 1, kAddressColumn);
    return Refill(key, address, false, ahead_.refills + 1);
  }

  // The current row was looked at: a later request goes on after it.
  void Examined() { resume_ = at_ + 1; }
  // The handle is left on the last row examined, at `address`.
  void Park(uint32_t address) {
    // A refill that failed or found nothing has dropped the batch, and then there is nothing to
    // resume from.
    if (!ahead_.valid) return;
    // resume_ may lie before the row the scan stands on: a bulk request that stops at a row it
    // could not use leaves that row as the next one to hand out.
    ahead_.next = resume_;
    ahead_.lastAddress = address;
  }

  const Result& rows() const { return ahead_.rows; }
  uint32_t address() const { return rows().Address(at_, kAddressColumn); }
  int32_t Record(MDB_val& plain) { return RecordOfRow(handle_, index_, rows(), at_, plain); }

 private:
  // A batch may be reused only while everything it was read under still holds: the same ordering
  // and direction, no change in the slot's write count or generation, the same definition version,
  // and the handle still on the row where Park left it. ServedFromBatch repeats these tests and
  // has to stay in step with them.
  bool Continues(int32_t number) const {
    return ahead_.valid && ahead_.index == number && ahead_.forward == forward_ &&
           ahead_.writes == state_.slot->writes && ahead_.version == state_.definitionVersion &&
           ahead_.session == state_.slot->generation && handle_.position.positioned &&
           handle_.position.index == number && handle_.position.address == ahead_.lastAddress;
  }

  int32_t Refill(const std::string& key, uint32_t address, bool inclusive, unsigned refills) {
    // Refill counts past the end of the table stay at its last size, 512.
    int limit = kBatchSizes[std::min<size_t>(refills, std::size(kBatchSizes) - 1)];
    // The previous batch gives the average record size for the byte budget. With 10000-byte
    // records the average comes to 10001, and 2097152 / 10001 gives 209 rows even where the table
    // allows 512. The added 1 rules out a division by zero, and the outer max still reads one row
    // when a single record exceeds the budget.
    if (ahead_.valid && ahead_.end > 0) {
      size_t bytes = 0;
      for (int row = 0; row < ahead_.end; ++row) bytes += rows().Bytes(row, kDataColumn).size();
      const size_t average = bytes / static_cast<size_t>(ahead_.end) + 1;
      limit =
          static_cast<int>(std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(limit), kBatchBytes / average)));
    }
    // Widened before the step by one, so that 0xFFFFFFFF + 1 and 0 - 1 become bounds outside the
    // address range and do not wrap around to the other end.
    int64_t from = address;
    if (!inclusive) from += forward_ ? 1 : -1;
    Rows fetched;
    const int32_t result =
        Fetch(work_, state_, index_, forward_ ? Seek::kAtOrAfter : Seek::kAtOrBefore, key, from, limit, -1, fetched);
    if (result != 0) {
      ahead_.Drop();
      return result;
    }
    return Take(fetched, refills, status::kEndOfFile);
  }

  // Makes the fetched rows the handle's batch, or drops the old batch and returns `missing` if
  // there are none. Replacing the rows ends the life of every view into the earlier ones.
  int32_t Take(Rows& fetched, unsigned refills, int32_t missing) {
    if (fetched.begin >= fetched.end) {
      ahead_.Drop();
      return missing;
    }
    ahead_.valid = true;
    ahead_.index = index_ != nullptr ? index_->number : -1;
    ahead_.forward = forward_;
    // These stamps record the state the rows were read under; Continues compares them with the
    // current values before a later request reuses the batch.
    ahead_.writes = state_.slot->writes;
    ahead_.version = state_.definitionVersion;
    ahead_.session = state_.slot->generation;
    ahead_.rows = std::move(fetched.result);
    ahead_.next = fetched.begin;
    ahead_.end = fetched.end;
    ahead_.complete = fetched.complete;
    ahead_.refills = refills;
    at_ = resume_ = fetched.begin;
    return 0;
  }

  Handle& handle_;
  ServerHandle& state_;
  Work& work_;
  const IndexDefinition* index_;
  bool forward_;
  ReadAhead& ahead_;
  int at_ = 0;
  int resume_ = 0;
};

// Readies the handle's position for a move along `index` (the server form
// of ContinueAlongIndex): 0, or 8 without a current record.
int32_t ContinueAlong(Handle& handle, Work& work, const IndexDefinition& index) {
  // The position already has its key on this index. Otherwise the current record is read again and
  // its key on the new index is computed, so that the scan can go on from the same record in
  // another ordering.
  if (handle.position.index == index.number) return 0;
  if (!handle.position.current) return status::kPositionNotSet;
  Result row;
  int32_t result = ReadRecord(work, *handle.server, handle.position.address, row);
  // The record has been deleted since the handle was put on it, so there is no place to go on
  // from.
  if (result == status::kInvalidRecordAddress) return status::kPositionNotSet;
  if (result != 0) return result;
  MDB_val plain;
  // ReadRecord selects data and version alone, so they are columns 0 and 1 here and not the
  // numbers of the row queries.
  result = PlainOf(handle, row.Bytes(0, 0), handle.position.address, row.Int8(0, 1), plain);
  if (result != 0) return result;
  EncodeRecordKey(index, static_cast<const uint8_t*>(plain.mv_data), handle.position.key);
  handle.position.index = index.number;
  // The batch was read along the former ordering.
  handle.server->ahead.Drop();
  return 0;
}

// Hands the record of a row to the caller and positions the handle on it.
int32_t Land(Handle& handle, const FileDefinition& definition, int32_t index, uint32_t address, const MDB_val& plain,
             Request& request) {
  // The status of handing over the record is kept until the handle has been positioned, so the
  // handle moves to the record even if that status is not 0.
  const int32_t returned = ReturnRecord(plain, request);
  PositionOn(handle, definition, index, address, static_cast<const uint8_t*>(plain.mv_data), request);
  return returned;
}

}  // namespace

// Tells whether the batch still holds an unread row for this step under the conditions of
// Scan::Continues. A request with a lock never qualifies, and neither does an exhausted batch,
// even one known to reach the end.
bool ServedFromBatch(const Handle& handle, const Request& request) {
  const ServerHandle& state = *handle.server;
  const ReadAhead& ahead = state.ahead;
  int32_t index = -1;
  bool forward = true;
  if (request.lockBias != 0 || !ahead.valid || !StepOrdering(handle, request.base, index, forward)) return false;
  return ahead.index == index && ahead.forward == forward && ahead.next < ahead.end &&
         ahead.writes == state.slot->writes && ahead.version == state.definitionVersion &&
         ahead.session == state.slot->generation && handle.position.positioned && handle.position.index == index &&
         handle.position.address == ahead.lastAddress;
}

int32_t FetchRows(Work& work, const ServerHandle& state, const IndexDefinition* index, Seek seek,
                  const std::string& key, uint32_t address, int limit, Rows& rows) {
  // The address comes in as 32 bits here, so callers cannot pass the bounds beyond the range; -1
  // means no offset.
  return Fetch(work, state, index, seek, key, address, limit, -1, rows);
}

// Reads one record by address, with data in column 0 and version in column 1. A query that
// succeeds without a row becomes the invalid address status, so on 0 the row is there.
int32_t ReadRecord(Work& work, const ServerHandle& state, uint32_t address, Result& row) {
  Failure failure;
  const int32_t result = work.Run("SELECT data, version FROM " + state.file->tables.records + " WHERE address = $1",
                                  Params().Int8(address), row, failure);
  if (result != 0) return result;
  return row.rows() == 0 ? status::kInvalidRecordAddress : 0;
}

int32_t RetrieveAlongIndex(Handle& handle, Work& work, Request& request) {
  ServerHandle& state = *handle.server;
  // The shared pointer keeps this definition, and the index pointer taken from it, alive to the
  // end of the request even if the handle's state gets another one. The same copy is made in the
  // functions below.
  const std::shared_ptr<const FileDefinition> definition = state.definition;
  const IndexDefinition* index = definition->FindIndex(request.keyNumber);
  if (index == nullptr) return status::kInvalidIndex;
  const bool keyed = request.base == op::kGetEqual || request.base == op::kGetGreater ||
                     request.base == op::kGetGreaterOrEqual || request.base == op::kGetLess ||
                     request.base == op::kGetLessOrEqual;
  if (keyed) {
    if (request.KeyRoom() < index->keyBytes) return status::kKeyBufferTooShort;
    BuildSearchKey(*index, request.key, handle.buffers.key);
  }
  const std::string& search = handle.buffers.key;
  const int batch = kBatchSizes[0];
  Scan scan(handle, work, index, request.base != op::kGetPrevious);
  int32_t result = 0;
  switch (request.base) {
    case op::kGetFirst:
      result = scan.Find(Seek::kFirst, "", 0, batch, -1, status::kEndOfFile);
      break;
    case op::kGetLast:
      result = scan.Find(Seek::kLast, "", 0, batch, -1, status::kEndOfFile);
      break;
    case op::kGetEqual:
      // One row is enough for a lookup by key; with duplicates it is the one at the lowest
      // address. A following get next finds the batch used up and reads up to 32 rows.
      result = scan.Find(Seek::kEqual, search, 0, 1, -1, status::kKeyNotFound);
      break;
    case op::kGetGreaterOrEqual:
      // Address 0 puts the bound before or on the first entry of the key, so duplicates start at
      // their lowest address.
      result = scan.Find(Seek::kAtOrAfter, search, 0, batch, -1, status::kEndOfFile);
      break;
    case op::kGetGreater:
      // The bound (key, 2^32) lies after all entries of the key. On a unique index the query still
      // returns the key's own row, and Fetch drops it because its address is below the bound.
      result = scan.Find(Seek::kAtOrAfter, search, kAfterEveryAddress, batch, -1, status::kEndOfFile);
      break;
    case op::kGetLessOrEqual:
      // 2^32 - 1 is the greatest address there can be, so the scan starts at the last entry of the
      // key itself, if it has one.
      result = scan.Find(Seek::kAtOrBefore, search, kAfterEveryAddress - 1, batch, -1, status::kEndOfFile);
      break;
    case op::kGetLess:
      // With -1 as the address, all entries of the key lie after the bound and the first row has a
      // smaller key.
      result = scan.Find(Seek::kAtOrBefore, search, kBeforeEveryAddress, batch, -1, status::kEndOfFile);
      break;
    case op::kGetNext:
    case op::kGetPrevious:
      if (!handle.position.positioned) return status::kPositionNotSet;
      result = ContinueAlong(handle, work, *index);
      if (result == 0) result = scan.Start(false);
      break;
    default:
      return status::kInvalidFunction;
  }
  if (result != 0) return result;
  MDB_val plain;
  result = scan.Record(plain);
  if (result != 0) return result;
  const uint32_t address = scan.address();
  scan.Examined();
  // Park notes the same address that Land then gives the handle; their being equal lets the next
  // step go on from this batch.
  scan.Park(address);
  return Land(handle, *definition, index->number, address, plain, request);
}

int32_t StepWithoutIndex(Handle& handle, Work& work, Request& request) {
  ServerHandle& state = *handle.server;
  Scan scan(handle, work, nullptr, request.base != op::kStepPrevious);
  int32_t result = 0;
  switch (request.base) {
    case op::kStepFirst:
      result = scan.Find(Seek::kFirst, "", 0, kBatchSizes[0], -1, status::kEndOfFile);
      break;
    case op::kStepLast:
      result = scan.Find(Seek::kLast, "", 0, kBatchSizes[0], -1, status::kEndOfFile);
      break;
    case op::kStepNext:
    case op::kStepPrevious:
      if (!handle.position.positioned) return status::kPositionNotSet;
      // Address order is the handle's order from here on.
      if (handle.position.index != -1) state.ahead.Drop();
      handle.position.index = -1;
      result = scan.Start(false);
      break;
    default:
      return status::kInvalidFunction;
  }
  if (result != 0) return result;
  MDB_val plain;
  result = scan.Record(plain);
  if (result != 0) return result;
  const uint32_t address = scan.address();
  scan.Examined();
  scan.Park(address);
  const int32_t returned = ReturnRecord(plain, request);
  handle.position.positioned = true;
  handle.position.current = true;
  handle.position.index = -1;
  handle.position.address = address;
  // Address order needs no key, and one left from an index would not belong to this position.
  handle.position.key.clear();
  return returned;
}

int32_t GetDirect(Handle& handle, Work& work, Request& request) {
  if (request.DataRoom() < position_form::kPositionSize) return status::kDataLength;
  ServerHandle& state = *handle.server;
  const std::shared_ptr<const FileDefinition> definition = state.definition;
  if (request.keyNumber != -1 && definition->FindIndex(request.keyNumber) == nullptr) return status::kInvalidIndex;
  // The address has to be read first: it comes in the same buffer that the record is returned in.
  const uint32_t address = LoadU32(request.data, position_form::kValue);
  Result row;
  int32_t result = ReadRecord(work, state, address, row);
  if (result != 0) return result;
  MDB_val plain;
  result = PlainOf(handle, row.Bytes(0, 0), address, row.Int8(0, 1), plain);
  if (result != 0) return result;
  // The handle jumps to an address of the caller's choosing, so the next step queries from there.
  state.ahead.Drop();
  return Land(handle, *definition, request.keyNumber, address, plain, request);
}

int32_t RetrieveChunks(Handle& handle, Work& work, Request& request) {
  ChunkRetrieval& parsed = handle.Chunk().retrieval;
  const uint32_t room = request.DataRoom();
  int32_t result = ParseChunkRetrieval(request.data, room, parsed);
  if (result == 0) {
    ServerHandle& state = *handle.server;
    Result row;
    result = ReadRecord(work, state, parsed.position, row);
    MDB_val plain{};
    if (result == 0) result = PlainOf(handle, row.Bytes(0, 0), parsed.position, row.Int8(0, 1), plain);
    if (result == 0) {
      uint32_t delivered = 0;
      result = ReadChunks(std::string_view(static_cast<const char*>(plain.mv_data), plain.mv_size), parsed,
                          handle.Chunk().place, request.data, room, delivered);
      // With these two statuses the delivered length is returned and the handle is positioned. Any
      // other status ends below with a length of 0 and the position as it was.
      if (result == 0 || result == status::kDataLength) {
        *request.dataLength = delivered;
        // Reading more chunks of the record the handle is already on leaves both position and
        // batch alone, so a scan can go on after it.
        if (!handle.position.current || handle.position.address != parsed.position) {
          state.ahead.Drop();
          PositionOn(handle, *state.definition, handle.position.index, parsed.position,
                     static_cast<const uint8_t*>(plain.mv_data), request);
        }
        return result;
      }
    }
  }
  *request.dataLength = 0;
  return result;
}

int32_t StatFile(Handle& handle, Work& work, Request& request) {
  ServerHandle& state = *handle.server;
  const std::shared_ptr<const FileDefinition> definition = state.definition;
  Batch batch;
  // All counts go out in one batch. Result 0 is the record count, and result i + 1 belongs to the
  // index at place i of the definition.
  batch.Add("SELECT count(*) FROM " + state.file->tables.records);
  for (const IndexDefinition& index : definition->indexes) {
    const std::string table = state.file->tables.Index(index.number);
    // A unique index holds a key once, so its number of entries is already its number of distinct
    // keys.
    batch.Add(index.duplicates ? "SELECT count(DISTINCT key) FROM " + table : "SELECT count(*) FROM " + table);
  }
  std::vector<Result> results;
  Failure failure;
  const int32_t result = work.Run(batch, results, failure);
  if (result != 0) return result;
  const auto count = [](const Result& row) {
    const int64_t n = row.rows() == 1 ? row.Int8(0, 0) : 0;
    // The reply has 32-bit counts, so a larger number is given as 0xFFFFFFFF and does not wrap to
    // a small one.
    return static_cast<uint32_t>(std::min<int64_t>(n, 0xFFFFFFFF));
  };
  std::vector<uint32_t> unique;
  for (size_t i = 1; i < results.size(); ++i) unique.push_back(count(results[i]));
  return WriteStatReply(*definition, count(results[0]), unique, request);
}

namespace {

// Counts the entries of an index, or the records without one. The two can differ, since a record
// may be kept out of an index by its null values.
int32_t EntryCount(Work& work, const ServerHandle& state, const IndexDefinition* index, uint32_t& count) {
  Result row;
  Failure failure;
  const std::string table = index != nullptr ? state.file->tables.Index(index->number) : state.file->tables.records;
  const int32_t result = work.Run("SELECT count(*) FROM " + table, Params(), row, failure);
  if (result != 0) return result == status::kFileNotFound && index != nullptr ? status::kInvalidIndex : result;
  count = static_cast<uint32_t>(std::min<int64_t>(row.Int8(0, 0), 0xFFFFFFFF));
  return 0;
}

// Resolves a key number: -1 is address order and gives a null index with true, an unknown number
// gives false.
bool Ordering(const FileDefinition& definition, int32_t keyNumber, const IndexDefinition*& index) {
  index = nullptr;
  if (keyNumber == -1) return true;
  index = definition.FindIndex(keyNumber);
  return index != nullptr;
}

}  // namespace

int32_t GetByPercentage(Handle& handle, Work& work, Request& request) {
  ServerHandle& state = *handle.server;
  const std::shared_ptr<const FileDefinition> definition = state.definition;
  const IndexDefinition* index = nullptr;
  if (!Ordering(*definition, request.keyNumber, index)) return status::kInvalidIndex;
  PositionForm form;
  int32_t result = ParsePositionForm(request.data, request.DataRoom(), form);
  uint32_t count = 0;
  if (result == 0) result = EntryCount(work, state, index, count);
  uint32_t rank = 0;
  if (result == 0) result = RankAtForm(form, count, rank);
  if (result != 0) {
    *request.dataLength = 0;  // no record is returned
    return result;
  }
  // From the nearer end: the server skips the ranks before it.
  const bool fromFirst = rank <= (count - 1) / 2;
  Scan scan(handle, work, index, fromFirst);
  result = scan.Find(fromFirst ? Seek::kFirst : Seek::kLast, "", 0, 1, fromFirst ? rank : count - 1 - rank,
                     status::kEndOfFile);  // 9: the file shrank meanwhile
  if (result != 0) return result;
  MDB_val plain;
  result = scan.Record(plain);
  if (result != 0) return result;
  const uint32_t address = scan.address();
  scan.Examined();
  scan.Park(address);
  return Land(handle, *definition, index != nullptr ? index->number : -1, address, plain, request);
}

// Works out where the record at a given address stands in an ordering: the entries before it are
// its rank, which is then scaled against the total. The handle's position is not moved, and on
// success the result is stored over the value in the request's data.
int32_t FindPercentage(Handle& handle, Work& work, Request& request) {
  ServerHandle& state = *handle.server;
  const std::shared_ptr<const FileDefinition> definition = state.definition;
  const IndexDefinition* index = nullptr;
  if (!Ordering(*definition, request.keyNumber, index)) return status::kInvalidIndex;
  PositionForm form;
  int32_t result = ParsePositionForm(request.data, request.DataRoom(), form);
  if (result != 0) return result;
  const uint32_t address = form.value;
  Result row;
  result = ReadRecord(work, state, address, row);
  if (result != 0) return result;
  MDB_val plain;
  result = PlainOf(handle, row.Bytes(0, 0), address, row.Int8(0, 1), plain);
  if (result != 0) return result;
  std::string key;
  std::string before;
  Params params;
  if (index == nullptr) {
    before = "SELECT count(*) FROM " + state.file->tables.records + " WHERE address < $1";
    params.Int8(address);
  } else {
    // A record whose null values keep it out of the index has no place on it.
    if (!BuildRecordKey(*index, static_cast<const uint8_t*>(plain.mv_data), key)) return status::kKeyNotFound;
    const std::string table = state.file->tables.Index(index->number);
    if (index->duplicates) {
      // Compares as the index sorts, so equal keys count by address. Among (A,3), (A,7), (B,1) the
      // entry (A,7) has rank 1 and (B,1) has rank 2.
      before = "SELECT count(*) FROM " + table + " WHERE (key, address) < ($1, $2)";
      params.Bytes(key).Int8(address);
    } else {
      before = "SELECT count(*) FROM " + table + " WHERE key < $1";
      params.Bytes(key);
    }
  }
  Result rank;
  Failure failure;
  result = work.Run(before, std::move(params), rank, failure);
  uint32_t count = 0;
  if (result == 0) result = EntryCount(work, state, index, count);
  if (result != 0) return result;
  uint32_t scaled = 0;
  result = ValueOfRankInForm(form, static_cast<uint32_t>(rank.Int8(0, 0)), count, scaled);
  if (result != 0) return result;
  StorePositionValue(request.data, scaled);
  return 0;
}

int32_t BulkRetrieve(Handle& handle, Work& work, Request& request) {
  ServerHandle& state = *handle.server;
  const bool alongIndex = request.base == op::kBulkGetNext || request.base == op::kBulkGetPrevious;
  const bool forward = request.base == op::kBulkGetNext || request.base == op::kBulkStepNext;
  const std::shared_ptr<const FileDefinition> definition = state.definition;
  const IndexDefinition* index = nullptr;
  if (alongIndex) {
    index = definition->FindIndex(request.keyNumber);
    if (index == nullptr) return status::kInvalidIndex;
  }
  ExtendedGetDescriptor& descriptor = handle.Bulk().descriptor;
  const uint32_t room = request.DataRoom();
  int32_t result = ParseExtendedGet(request.data, room, descriptor);
  if (result != 0) return result;
  // The conditions need the file's collations before RecordPasses is called in the loop.
  BindCollations(descriptor, FileCollations(*definition));
  if (!handle.position.positioned) return status::kPositionNotSet;
  if (alongIndex) {
    result = ContinueAlong(handle, work, *index);
    if (result != 0) return result;
  } else if (handle.position.index != -1) {
    // The handle's index stays as it is until PositionOn at the end, so a request that examines no
    // row leaves the position unchanged.
    state.ahead.Drop();
  }

  Scan scan(handle, work, index, forward);
  ExtendedGetReplyWriter reply(request.data, room);  // the descriptor was copied by the parse
  bool examined = false;
  uint32_t lastAddress = 0;
  uint32_t rejected = 0;
  // Rows handed out stay in the batch; a row the reply could not hold is
  // the first of the next request.
  int32_t moved = scan.Start(descriptor.includeCurrent);
  result = moved == 0 ? status::kEndOfFile : moved;
  std::string lastRecord;
  for (; moved == 0; moved = scan.Step()) {
    MDB_val record;
    result = scan.Record(record);
    if (result != 0) break;
    const auto* bytes = static_cast<const uint8_t*>(record.mv_data);
    // The filter runs here on the opened record, so rejected rows are fetched from the server too.
    const bool passes = RecordPasses(descriptor, bytes, record.mv_size);
    if (passes) {
      // A full reply is a success if it holds at least one record. If even the first passing
      // record does not fit, the status is kDataLength. The row is not marked examined, so it is
      // offered again.
      if (!reply.Fits(descriptor, record.mv_size)) {
        result = reply.count() == 0 ? status::kDataLength : 0;
        break;
      }
      // The lock comes before the record enters the reply. If it fails, the records added so far
      // stay in the reply and this row remains the next one.
      if (request.lockBias != 0) {
        Result locked;
        result = LockForBias(handle, work, request.lockBias, scan.address(), locked);
        if (result != 0) break;
      }
      reply.Add(descriptor, scan.address(), bytes, record.mv_size);
    }
    examined = true;
    scan.Examined();
    lastAddress = scan.address();
    // A copy is kept because the next Step may replace or drop the batch, while PositionOn needs
    // the bytes of the last examined record after the loop.
    lastRecord.assign(static_cast<const char*>(record.mv_data), record.mv_size);
    if (passes) {
      // A recordCount of 0 sets no limit.
      if (descriptor.recordCount != 0 && reply.count() >= descriptor.recordCount) {
        result = 0;
        break;
      }
    } else if (++rejected == descriptor.rejectCount) {
      result = status::kRejectCountReached;
      break;
    }
    // Stands as the result if the following Step finds no further row; otherwise the next round
    // sets it anew.
    result = status::kEndOfFile;
  }
  // A failed Start or Step overrides the assumed end of file. The breaks in the loop leave moved
  // at 0, so the status they set is kept.
  if (moved != 0 && moved != status::kEndOfFile) result = moved;
  *request.dataLength = static_cast<uint32_t>(reply.length());
  if (!examined) return result;
  scan.Park(lastAddress);
  // The handle goes to the last row examined, whether it passed or was rejected, matching the
  // address given to Park.
  PositionOn(handle, *definition, alongIndex ? index->number : -1, lastAddress,
             reinterpret_cast<const uint8_t*>(lastRecord.data()), request);
  return result;
}

}  // namespace corvane::engine::server
