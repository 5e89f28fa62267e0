// The reader's work, run in child processes.
#include "reader_work.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "child_process.h"
#include "owners/owner_protection.h"
#include "protocol/byte_order.h"
#include "storage/file_reader.h"
#include "storage/ranks.h"
#include "storage/record_envelope.h"
#include "tool.h"

namespace corvane::tool {

namespace {

using engine::FileReader;
using engine::IndexDefinition;

constexpr uint64_t kProgressEvery = 1024;
constexpr auto kCopyProgressInterval = std::chrono::milliseconds(200);
constexpr char kIndexPrefix[] = "index:";

// The frames a child sends, with the texts of its findings.
class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}

  void Finding(const std::string& text) const { SendFrame(fd_, kFrameFinding, text); }
  int Failure(int32_t status, const std::string& text) const {
    std::string payload(4, '\0');
    StoreU32(payload.data(), 0, static_cast<uint32_t>(status));
    SendFrame(fd_, kFrameFailure, payload + text);
    return 0;
  }
  void Progress(uint64_t done) const {
    char bytes[8];
    StoreU64(bytes, 0, done);
    SendFrame(fd_, kFrameProgress, std::string_view(bytes, sizeof bytes));
  }
  void Summary(const nlohmann::json& summary) const { SendFrame(fd_, kFrameSummary, summary.dump()); }
  int Done() const {
    SendFrame(fd_, kFrameDone, {});
    return 0;
  }

 private:
  int fd_;
};

std::string Address(uint32_t address) { return "record " + std::to_string(address); }

std::string StatusSuffix(int32_t status) { return ": " + StatusText(status); }

// A record whose stored bytes the engine's read refuses: a checksum or a
// seal that does not hold, a version other than the one kept.
std::string DamagedRecord(uint32_t address, int32_t status) {
  return Address(address) + " is damaged" + StatusSuffix(status);
}

// Opens the reader and admits it with the owner name: false (with a
// failure frame sent) when either is refused.
bool OpenAdmitted(FileReader& reader, const Channel& channel, const std::string& path, const std::string& ownerName) {
  const int32_t opened = reader.Open(path);
  if (opened != 0) {
    channel.Failure(opened, "");
    return false;
  }
  const int32_t admitted = reader.AdmitOwner(ownerName);
  if (admitted != 0) {
    channel.Failure(
        admitted, admitted == kStatusInvalidOwner ? "the file needs its owner name" : "the owner metadata is damaged");
    return false;
  }
  return true;
}

// An index of the definition with its sub-database opened as the file has it.
struct OpenedIndex {
  const IndexDefinition* definition = nullptr;
  MDB_dbi dbi = 0;
  bool duplicates = false;
};

// The indexes whose sub-databases are there and agree with the definition
// about duplicates; with `channel`, a finding for each one that does not.
std::vector<OpenedIndex> OpenIndexes(const FileReader& reader, const Channel* channel) {
  std::vector<OpenedIndex> opened;
  for (const IndexDefinition& index : reader.metadata().definition.indexes) {
    const std::string name = "index " + std::to_string(index.number);
    OpenedIndex one{&index, 0, false};
    unsigned flags = 0;
    if (reader.OpenIndex(index, one.dbi, flags) != 0) {
      if (channel != nullptr) channel->Finding(name + ": its sub-database is missing");
      continue;
    }
    one.duplicates = (flags & MDB_DUPSORT) != 0;
    if (one.duplicates != index.duplicates) {
      if (channel != nullptr) {
        channel->Finding(name + (one.duplicates
                                     ? ": its sub-database holds duplicates, the definition allows none"
                                     : ": its sub-database holds no duplicates, the definition allows them"));
      }
      continue;
    }
    opened.push_back(one);
  }
  return opened;
}

uint64_t EntryCount(MDB_txn* txn, MDB_dbi dbi) {
  MDB_stat stat;
  return mdb_stat(txn, dbi, &stat) == 0 ? stat.ms_entries : 0;
}

// A cursor closed when it goes.
class Cursor {
 public:
  Cursor(MDB_txn* txn, MDB_dbi dbi) {
    if (mdb_cursor_open(txn, dbi, &cursor_) != 0) cursor_ = nullptr;
  }
  ~Cursor() {
    if (cursor_ != nullptr) mdb_cursor_close(cursor_);
  }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  MDB_cursor* get() const { return cursor_; }

 private:
  MDB_cursor* cursor_ = nullptr;
};

// Visits a cursor's entries from `first` on (MDB_FIRST, or MDB_SET_RANGE
// from the key in `key`), with a progress frame every kProgressEvery
// entries. `visit` answers 0 to go on, or the LMDB status of a look-up the
// store refused, which ends the walk. The LMDB status that ended the walk is
// returned: MDB_NOTFOUND at the end, anything else a walk the store stopped
// (a damaged page, or a transaction a damaged page made unusable).
template <typename Visit>
int ForEachEntry(const Channel& channel, MDB_cursor* cursor, MDB_cursor_op first, MDB_val key, uint64_t& done,
                 Visit visit) {
  MDB_val value;
  int rc;
  for (rc = mdb_cursor_get(cursor, &key, &value, first); rc == 0; rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    if (++done % kProgressEvery == 0) channel.Progress(done);
    const int refused = visit(key, value);
    if (refused != 0) return refused;
  }
  return rc;
}

// The sub-databases the main database names that belong to no index of the
// definition (left behind, or named by damage).
void ReportStrayIndexes(const FileReader& reader, const Channel& channel) {
  MDB_dbi main = 0;
  if (mdb_dbi_open(reader.txn(), nullptr, 0, &main) != 0) return;
  std::set<std::string> known;
  for (const IndexDefinition& index : reader.metadata().definition.indexes) {
    known.insert(kIndexPrefix + std::to_string(index.number));
  }
  Cursor cursor(reader.txn(), main);
  if (cursor.get() == nullptr) return;
  MDB_val key, value;
  for (int rc = mdb_cursor_get(cursor.get(), &key, &value, MDB_FIRST); rc == 0;
       rc = mdb_cursor_get(cursor.get(), &key, &value, MDB_NEXT)) {
    const std::string name(static_cast<const char*>(key.mv_data), key.mv_size);
    if (name.rfind(kIndexPrefix, 0) == 0 && known.count(name) == 0) {
      channel.Finding("sub-database \"" + name + "\" belongs to no index of the definition");
    }
  }
}

// The stored bytes of the record at a 4-byte address: the LMDB status.
int FetchStored(const FileReader& reader, const void* address, MDB_val& record) {
  MDB_val key{4, const_cast<void*>(address)};
  return mdb_get(reader.txn(), reader.records(), &key, &record);
}

bool SameKey(const MDB_val& entry, const std::string& key) {
  return entry.mv_size == key.size() && std::memcmp(entry.mv_data, key.data(), key.size()) == 0;
}

int CompareKeys(const std::string& a, const MDB_val& b) {
  const size_t common = std::min(a.size(), b.mv_size);
  const int order = std::memcmp(a.data(), b.mv_data, common);
  if (order != 0) return order;
  return a.size() < b.mv_size ? -1 : (a.size() > b.mv_size ? 1 : 0);
}

}  // namespace

int SendCollationTables(int fd, const std::string& path) {
  FileReader reader;
  Channel channel(fd);
  const int32_t opened = reader.Open(path);
  if (opened != 0) return channel.Failure(opened, "");
  for (const IndexDefinition& index : reader.metadata().definition.indexes) {
    if (!index.hasTable) continue;
    std::string payload(1, static_cast<char>(index.number));
    payload.append(reinterpret_cast<const char*>(index.tableName.data()), index.tableName.size());
    payload.append(reinterpret_cast<const char*>(index.table.data()), index.table.size());
    SendFrame(fd, kFrameTable, payload);
  }
  return channel.Done();
}

int CopyFile(int fd, const std::string& path, int out, bool compact) {
  FileReader reader;
  Channel channel(fd);
  const int32_t opened = reader.Open(path);
  if (opened != 0) return channel.Failure(opened, "");
  // LMDB's copy says nothing while it runs: a second thread reports the
  // bytes written so far, which also tells the parent the copy is alive.
  std::atomic<bool> copying{true};
  std::thread reporter([&] {
    while (copying.load()) {
      struct stat info;
      if (::fstat(out, &info) == 0) channel.Progress(static_cast<uint64_t>(info.st_size));
      std::this_thread::sleep_for(kCopyProgressInterval);
    }
  });
  const int rc = mdb_env_copyfd2(reader.env(), out, compact ? MDB_CP_COMPACT : 0);
  copying = false;
  reporter.join();
  if (rc != 0) return channel.Failure(rc == ENOSPC ? kStatusDiskFull : kStatusInputOutput, mdb_strerror(rc));
  return channel.Done();
}

int CheckHeader(int fd, const std::string& path, const std::string& ownerName) {
  FileReader reader;
  Channel channel(fd);
  // A file cut short is said before its missing pages are touched: reading
  // them may end this process.
  uint64_t fileBytes = 0;
  uint64_t pageBytes = 0;
  if (FileReader::MeasurePages(path, fileBytes, pageBytes) == 0 && fileBytes < pageBytes) {
    channel.Finding("the file has " + std::to_string(fileBytes) + " bytes, its pages take " +
                    std::to_string(pageBytes) + ": it was cut short");
  }
  if (!OpenAdmitted(reader, channel, path, ownerName)) return 0;
  const engine::StoredMetadata& metadata = reader.metadata();
  if (metadata.formatStatus != 0) channel.Finding("the format version is missing or unknown");
  if (metadata.definitionStatus != 0) channel.Finding("the definition does not parse");
  if (metadata.nextAddressStatus != 0) channel.Finding("the next record address is missing");
  if (metadata.identifierStatus != 0) channel.Finding("the file identifier is missing or not 16 bytes");
  if (metadata.versionsStatus != 0) channel.Finding("the versions sub-database is missing");
  if (metadata.ranksStatus != 0) channel.Finding("the ranks sub-database is missing");
  // Addresses are given out from the next address up: a record at or past
  // it would be overwritten by the next insert.
  Cursor records(reader.txn(), reader.records());
  MDB_val key, value;
  if (records.get() != nullptr && metadata.nextAddressStatus == 0 &&
      mdb_cursor_get(records.get(), &key, &value, MDB_LAST) == 0 && key.mv_size == 4) {
    const uint32_t highest = engine::LoadRecordAddress(key.mv_data);
    if (highest >= metadata.nextAddress) {
      channel.Finding(Address(highest) + " lies at or past the next record address " +
                      std::to_string(metadata.nextAddress));
    }
  }
  nlohmann::json summary;
  summary["records"] = EntryCount(reader.txn(), reader.records());
  summary["definition"] = metadata.definitionStatus == 0;
  summary["owner_mode"] = reader.OwnerMode();
  const bool versions = metadata.format >= engine::kFormatWithRecordEnvelopes && metadata.versionsStatus == 0;
  summary["versions"] = versions ? EntryCount(reader.txn(), reader.versions()) : 0;
  const bool ranks = metadata.format >= engine::kFormatWithRanks && metadata.ranksStatus == 0;
  summary["ranks"] = ranks ? EntryCount(reader.txn(), reader.ranks()) : 0;
  nlohmann::json indexes = nlohmann::json::array();
  if (metadata.definitionStatus == 0) {
    for (const OpenedIndex& index : OpenIndexes(reader, &channel)) {
      indexes.push_back({{"number", index.definition->number}, {"entries", EntryCount(reader.txn(), index.dbi)}});
    }
    ReportStrayIndexes(reader, channel);
  }
  summary["indexes"] = indexes;
  channel.Summary(summary);
  return channel.Done();
}

int CheckRecords(int fd, const std::string& path, const std::string& ownerName, uint32_t start,
                 const std::set<int32_t>& leftOut) {
  FileReader reader;
  Channel channel(fd);
  if (!OpenAdmitted(reader, channel, path, ownerName)) return 0;
  const engine::FileDefinition& definition = reader.metadata().definition;
  std::vector<OpenedIndex> indexes = OpenIndexes(reader, nullptr);
  indexes.erase(std::remove_if(indexes.begin(), indexes.end(),
                               [&](const OpenedIndex& index) { return leftOut.count(index.definition->number) != 0; }),
                indexes.end());
  std::vector<std::unique_ptr<Cursor>> duplicateCursors;
  duplicateCursors.reserve(indexes.size());
  for (const OpenedIndex& index : indexes) {
    duplicateCursors.push_back(std::make_unique<Cursor>(reader.txn(), index.dbi));
  }
  Cursor cursor(reader.txn(), reader.records());
  if (cursor.get() == nullptr) return channel.Failure(kStatusInputOutput, "no cursor on the records");
  std::string record;
  std::string key;
  std::string otherKey;
  uint64_t done = 0;
  std::string stoppedAt;   // where a refused look-up ended the walk
  nlohmann::json refusal;  // the record and index of a look-up an index refused
  uint8_t startBytes[4];
  engine::StoreRecordAddress(startBytes, start);
  const int rc = ForEachEntry(
      channel, cursor.get(), MDB_SET_RANGE, MDB_val{4, startBytes}, done, [&](MDB_val& k, MDB_val& v) -> int {
        if (k.mv_size != 4) {
          channel.Finding("the records hold an entry whose address is not 4 bytes");
          return 0;
        }
        uint8_t addressBytes[4];
        std::memcpy(addressBytes, k.mv_data, 4);
        const uint32_t address = engine::LoadRecordAddress(addressBytes);
        const int32_t opened = reader.OpenRecord(address, v);
        if (opened != 0) {
          channel.Finding(DamagedRecord(address, opened));
          return 0;
        }
        // A copy: opening another record below reuses the buffer an encrypted
        // file's records are opened into.
        record.assign(static_cast<const char*>(v.mv_data), v.mv_size);
        if (record.size() < definition.recordLength ||
            (record.size() != definition.recordLength && !definition.VariableLength())) {
          channel.Finding(Address(address) + " has " + std::to_string(record.size()) + " bytes, the file's records " +
                          (definition.VariableLength() ? "at least " : "") + std::to_string(definition.recordLength));
          return 0;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
        for (size_t i = 0; i < indexes.size(); ++i) {
          const OpenedIndex& index = indexes[i];
          if (!engine::BuildRecordKey(*index.definition, bytes, key)) continue;  // null: not indexed
          const std::string name = "index " + std::to_string(index.definition->number);
          MDB_val wanted{key.size(), key.data()};
          MDB_val found{4, addressBytes};
          const int looked = index.duplicates
                                 ? mdb_cursor_get(duplicateCursors[i]->get(), &wanted, &found, MDB_GET_BOTH)
                                 : mdb_get(reader.txn(), index.dbi, &wanted, &found);
          if (looked != 0 && looked != MDB_NOTFOUND) {
            refusal = {{"address", address}, {"index", index.definition->number}};
            return looked;
          }
          if (looked == MDB_NOTFOUND || found.mv_size != 4) {
            channel.Finding(Address(address) + " is missing from " + name);
            continue;
          }
          if (index.duplicates) continue;
          const uint32_t holder = engine::LoadRecordAddress(found.mv_data);
          if (holder == address) continue;
          MDB_val other;
          const int fetched = FetchStored(reader, found.mv_data, other);
          if (fetched != 0 && fetched != MDB_NOTFOUND) {
            stoppedAt = "at " + Address(address) + ", reading " + Address(holder);
            return fetched;
          }
          if (fetched == 0 && reader.OpenRecord(holder, other) == 0 && other.mv_size >= definition.recordLength &&
              engine::BuildRecordKey(*index.definition, static_cast<const uint8_t*>(other.mv_data), otherKey) &&
              otherKey == key) {
            channel.Finding(name + " allows no duplicates, but " + Address(holder) + " and " + Address(address) +
                            " have the same key");
          } else {
            channel.Finding(Address(address) + " is missing from " + name);
          }
        }
        return 0;
      });
  channel.Progress(done);
  if (!refusal.is_null()) {
    // The transaction is unusable after a refusal: the parent starts again
    // at this record without that index.
    refusal["error"] = mdb_strerror(rc);
    SendFrame(fd, kFrameStopped, refusal.dump());
    return 0;
  }
  if (rc != MDB_NOTFOUND) {
    if (stoppedAt.empty()) stoppedAt = "after " + std::to_string(done) + " records";
    channel.Finding("the walk of the records stopped " + stoppedAt + ": " + mdb_strerror(rc));
  }
  return channel.Done();
}

int CheckIndex(int fd, const std::string& path, const std::string& ownerName, int32_t number) {
  FileReader reader;
  Channel channel(fd);
  if (!OpenAdmitted(reader, channel, path, ownerName)) return 0;
  const engine::FileDefinition& definition = reader.metadata().definition;
  const OpenedIndex* index = nullptr;
  const std::vector<OpenedIndex> indexes = OpenIndexes(reader, nullptr);
  for (const OpenedIndex& one : indexes) {
    if (one.definition->number == number) index = &one;
  }
  if (index == nullptr) return channel.Failure(kStatusInvalidIndex, "no such index");
  const std::string name = "index " + std::to_string(number);
  Cursor cursor(reader.txn(), index->dbi);
  if (cursor.get() == nullptr) return channel.Failure(kStatusInputOutput, "no cursor on the index");
  std::string previous;
  uint32_t previousAddress = 0;
  bool first = true;
  std::string key;
  uint64_t done = 0;
  std::string stoppedAt;
  const int rc = ForEachEntry(channel, cursor.get(), MDB_FIRST, MDB_val{}, done, [&](MDB_val& k, MDB_val& v) -> int {
    if (v.mv_size != 4) {
      channel.Finding(name + ": an entry holds an address that is not 4 bytes");
      return 0;
    }
    const uint32_t address = engine::LoadRecordAddress(v.mv_data);
    // memcmp order of the keys, and for duplicates the addresses rising
    // under one key: what LMDB's own order gives on a sound page.
    if (!first) {
      const int order = CompareKeys(previous, k);
      if (order > 0 || (order == 0 && (!index->duplicates || previousAddress >= address))) {
        channel.Finding(name + ": the entry of " + Address(address) + " is out of order");
      }
    }
    first = false;
    previous.assign(static_cast<const char*>(k.mv_data), k.mv_size);
    previousAddress = address;
    MDB_val record;
    const int fetched = FetchStored(reader, v.mv_data, record);
    if (fetched == MDB_NOTFOUND) {
      channel.Finding(name + ": an entry points at address " + std::to_string(address) + ", which holds no record");
      return 0;
    }
    if (fetched != 0) {
      stoppedAt = "at the entry of " + Address(address) + ", reading the record";
      return fetched;
    }
    // A record that cannot be opened or has a wrong length is the records
    // walk's finding; its key cannot be checked here.
    if (reader.OpenRecord(address, record) != 0 || record.mv_size < definition.recordLength) return 0;
    if (!engine::BuildRecordKey(*index->definition, static_cast<const uint8_t*>(record.mv_data), key)) {
      channel.Finding(name + ": an entry for " + Address(address) + ", whose null key keeps it out of the index");
    } else if (!SameKey(k, key)) {
      channel.Finding(name + ": the entry of " + Address(address) + " holds another key than the record gives");
    }
    return 0;
  });
  if (rc != MDB_NOTFOUND) {
    if (stoppedAt.empty()) stoppedAt = "after " + std::to_string(done) + " entries";
    channel.Finding(name + ": the walk stopped " + stoppedAt + ": " + mdb_strerror(rc));
  }
  channel.Progress(done);
  return channel.Done();
}

int CheckVersions(int fd, const std::string& path, const std::string& ownerName) {
  FileReader reader;
  Channel channel(fd);
  if (!OpenAdmitted(reader, channel, path, ownerName)) return 0;
  if (reader.metadata().format < engine::kFormatWithRecordEnvelopes || reader.metadata().versionsStatus != 0) {
    return channel.Failure(kStatusInputOutput, "no versions sub-database");
  }
  // Only sealed records keep a version, and each goes with its record: the
  // records walk checks the version of every record it opens.
  const bool sealed = engine::OwnerModeEncrypts(reader.OwnerMode());
  Cursor cursor(reader.txn(), reader.versions());
  if (cursor.get() == nullptr) return channel.Failure(kStatusInputOutput, "no cursor on the versions");
  uint64_t done = 0;
  std::string stoppedAt;
  const int rc = ForEachEntry(channel, cursor.get(), MDB_FIRST, MDB_val{}, done, [&](MDB_val& k, MDB_val& v) -> int {
    if (k.mv_size != 4 || v.mv_size != engine::envelope::kVersionBytes) {
      channel.Finding("versions: an entry that is not a 4-byte address with an 8-byte version");
      return 0;
    }
    const uint32_t address = engine::LoadRecordAddress(k.mv_data);
    if (!sealed) {
      channel.Finding("versions: an entry for " + Address(address) + ", in a file whose records are not sealed");
      return 0;
    }
    MDB_val record;
    const int fetched = FetchStored(reader, k.mv_data, record);
    if (fetched == MDB_NOTFOUND) {
      channel.Finding("versions: an entry for address " + std::to_string(address) + ", which holds no record");
    } else if (fetched != 0) {
      stoppedAt = "at the entry of " + Address(address) + ", reading the record";
      return fetched;
    }
    return 0;
  });
  if (rc != MDB_NOTFOUND) {
    if (stoppedAt.empty()) stoppedAt = "after " + std::to_string(done) + " entries";
    channel.Finding("versions: the walk stopped " + stoppedAt + ": " + mdb_strerror(rc));
  }
  channel.Progress(done);
  return channel.Done();
}

int CheckRanks(int fd, const std::string& path, const std::string& ownerName) {
  FileReader reader;
  Channel channel(fd);
  if (!OpenAdmitted(reader, channel, path, ownerName)) return 0;
  if (reader.metadata().format < engine::kFormatWithRanks || reader.metadata().ranksStatus != 0) {
    return channel.Failure(kStatusInputOutput, "no ranks sub-database");
  }
  // Every page of the trees is read; a damaged one stops the walk.
  Cursor cursor(reader.txn(), reader.ranks());
  if (cursor.get() == nullptr) return channel.Failure(kStatusInputOutput, "no cursor on the ranks");
  uint64_t done = 0;
  const int rc =
      ForEachEntry(channel, cursor.get(), MDB_FIRST, MDB_val{}, done, [](MDB_val&, MDB_val&) -> int { return 0; });
  if (rc != MDB_NOTFOUND) {
    channel.Finding("ranks: the walk stopped after " + std::to_string(done) + " entries: " + mdb_strerror(rc));
    channel.Progress(done);
    return channel.Done();
  }
  channel.Progress(done);
  // Each ordering's tree must count its entries and lead to its first and
  // last one. A tree that does not is never used by the engine (percentages
  // then walk the ordering, and the next write builds it again), so this is
  // a finding, not damage to the records.
  std::vector<engine::Ordering> orderings{engine::AddressOrdering(reader.records())};
  if (reader.metadata().definitionStatus == 0) {
    for (const OpenedIndex& index : OpenIndexes(reader, nullptr)) {
      engine::Ordering ordering = engine::IndexOrdering(*index.definition);
      ordering.dbi = index.dbi;
      orderings.push_back(ordering);
    }
  }
  for (const engine::Ordering& ordering : orderings) {
    const std::string name =
        ordering.id == engine::kAddressOrdering ? "address order" : "index " + std::to_string(ordering.id);
    const uint64_t entries = EntryCount(reader.txn(), ordering.dbi);
    if (entries == 0) continue;
    Cursor walk(reader.txn(), ordering.dbi);
    if (walk.get() == nullptr) return channel.Failure(kStatusInputOutput, "no cursor on " + name);
    const auto count = static_cast<uint32_t>(entries);
    engine::RankReader ranks(reader.txn(), reader.ranks(), ordering, walk.get());
    bool agrees = true;
    for (const auto& [rank, end] : {std::pair{0u, MDB_FIRST}, {count - 1, MDB_LAST}}) {
      MDB_val atRank, atRankValue, atEnd, atEndValue;
      if (!ranks.Seek(rank, count) || mdb_cursor_get(walk.get(), &atRank, &atRankValue, MDB_GET_CURRENT) != 0) {
        agrees = false;
        break;
      }
      const std::string found(static_cast<const char*>(atRank.mv_data), atRank.mv_size);
      const std::string foundValue(static_cast<const char*>(atRankValue.mv_data), atRankValue.mv_size);
      if (mdb_cursor_get(walk.get(), &atEnd, &atEndValue, end) != 0 ||
          found != std::string(static_cast<const char*>(atEnd.mv_data), atEnd.mv_size) ||
          foundValue != std::string(static_cast<const char*>(atEndValue.mv_data), atEndValue.mv_size)) {
        agrees = false;
      }
    }
    if (!agrees) {
      channel.Finding("ranks: the counted tree of " + name +
                      " does not agree with it (percentages walk it until a write builds the tree again)");
    }
  }
  return channel.Done();
}

int PrepareSalvage(int fd, const std::string& path, const std::string& ownerName, const std::string& scratch) {
  FileReader reader;
  Channel channel(fd);
  if (!OpenAdmitted(reader, channel, path, ownerName)) return 0;
  if (reader.metadata().definitionStatus != 0) {
    return channel.Failure(kStatusNotOurFile, "the definition does not parse: nothing to rebuild the file from");
  }
  const int32_t created = reader.CreateEmptyLike(scratch);
  if (created != 0) return channel.Failure(created, "cannot create the new file");
  // The walk ends at the next address; past the highest record when that
  // is missing or lies below it.
  uint64_t end = reader.metadata().nextAddressStatus == 0 ? reader.metadata().nextAddress : 0;
  Cursor records(reader.txn(), reader.records());
  MDB_val key, value;
  if (records.get() != nullptr && mdb_cursor_get(records.get(), &key, &value, MDB_LAST) == 0 && key.mv_size == 4) {
    end = std::max<uint64_t>(end, uint64_t{engine::LoadRecordAddress(key.mv_data)} + 1);
  }
  channel.Summary({{"records", EntryCount(reader.txn(), reader.records())},
                   {"end", std::min<uint64_t>(end, UINT32_MAX)},
                   {"owner_mode", reader.OwnerMode()}});
  return channel.Done();
}

int SendRecords(int fd, const std::string& path, const std::string& ownerName, uint32_t start) {
  FileReader reader;
  Channel channel(fd);
  if (!OpenAdmitted(reader, channel, path, ownerName)) return 0;
  Cursor cursor(reader.txn(), reader.records());
  if (cursor.get() == nullptr) return channel.Failure(kStatusInputOutput, "no cursor on the records");
  uint8_t startBytes[4];
  engine::StoreRecordAddress(startBytes, start);
  std::string frame;
  uint64_t done = 0;
  bool sent = true;
  const int rc = ForEachEntry(channel, cursor.get(), MDB_SET_RANGE, MDB_val{4, startBytes}, done,
                              [&](MDB_val& k, MDB_val& v) -> int {
                                if (k.mv_size != 4) return 0;
                                const uint32_t address = engine::LoadRecordAddress(k.mv_data);
                                const int32_t opened = reader.OpenRecord(address, v);
                                if (opened != 0) {
                                  channel.Finding(DamagedRecord(address, opened));
                                  return 0;
                                }
                                frame.assign(4, '\0');
                                StoreU32(frame.data(), 0, address);
                                frame.append(static_cast<const char*>(v.mv_data), v.mv_size);
                                sent = SendFrame(fd, kFrameRecord, frame);
                                return sent ? 0 : MDB_PANIC;
                              });
  if (!sent) return 1;
  // A walk the store itself stops is a damaged page like a fault: the
  // parent goes on after the last record it received.
  if (rc != MDB_NOTFOUND) {
    SendFrame(fd, kFrameStopped, nlohmann::json{{"error", mdb_strerror(rc)}}.dump());
    return 0;
  }
  return channel.Done();
}

}  // namespace corvane::tool
