// Group commit, the undo records of multi-file transactions, and recovery
// (see commit.h).
#include "transactions/commit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "entry/request.h"
#include "protocol/byte_order.h"
#include "protocol/statuses.h"
#include "storage/ranks.h"
#include "storage/record_envelope.h"

namespace corvane::engine {

using TransactionId = std::array<uint8_t, 16>;

// An undo record's removal, in three steps (commit.h): the coordinator
// records the outcome, every file drops its undo record, the coordinator
// drops the outcome. Each step is a write a later commit of the file carries.
struct PendingCleanup {
  enum class Step : uint8_t { kRecordOutcome, kDropUndo, kDropOutcome };
  struct Task {
    TransactionId id{};
    std::weak_ptr<Environment> coordinator;
    std::vector<std::weak_ptr<Environment>> files;  // every file, the coordinator first
    std::mutex mutex;
    size_t undoRecordsLeft = 0;  // files that still hold theirs
  };
  std::shared_ptr<Task> task;
  Step step = Step::kRecordOutcome;
};

namespace {

constexpr char kUndoPrefix[] = "txn:";
constexpr char kOutcomePrefix[] = "committed:";
constexpr uint32_t kUndoFormat = 1;

int32_t PutStatus(int rc) { return rc == MDB_MAP_FULL ? kMapFullRetry : StatusFromLmdb(rc); }

std::string MetaName(const char* prefix, const TransactionId& id) {
  std::string name(prefix);
  name.append(reinterpret_cast<const char*>(id.data()), id.size());
  return name;
}

MDB_val Slice(const std::string& bytes) { return MDB_val{bytes.size(), const_cast<char*>(bytes.data())}; }

// ---------------------------------------------------------------------------
// Undo records.
//
//   u32 format (1)
//   u16 files; per file: u64 device, u64 inode, u16 path length, path
//   u32 records; per record: u32 address, u8 was there, u32 length, bytes,
//       u8 version kept beside it (0 not touched, 1 this version, 2 none),
//       u64 the version
//   u32 entries; per entry: u8 added (1) or removed (0) by the transaction,
//       u8 index number, u16 key length, key, u32 address
// All little-endian. The files are the transaction's, its coordinator first;
// records and entries are this file's, as they were before.

struct UndoFile {
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string path;
};
struct UndoRecordImage {
  uint32_t address = 0;
  bool existed = false;
  std::string bytes;        // as the file kept them
  uint8_t versionKept = 0;  // a sealed record's version: 0 untouched, 1 `version`, 2 none
  uint64_t version = 0;
};
struct UndoEntry {
  bool added = false;
  uint8_t index = 0;
  std::string key;
  uint32_t address = 0;
};
struct Undo {
  std::vector<UndoFile> files;
  std::vector<UndoRecordImage> records;
  std::vector<UndoEntry> entries;
};

void Append16(std::string& out, uint16_t v) {
  uint8_t b[2];
  StoreU16(b, 0, v);
  out.append(reinterpret_cast<char*>(b), 2);
}
void Append32(std::string& out, uint32_t v) {
  uint8_t b[4];
  StoreU32(b, 0, v);
  out.append(reinterpret_cast<char*>(b), 4);
}
void Append64(std::string& out, uint64_t v) {
  uint8_t b[8];
  StoreU64(b, 0, v);
  out.append(reinterpret_cast<char*>(b), 8);
}

std::string SerializeUndo(const Undo& undo) {
  std::string out;
  Append32(out, kUndoFormat);
  Append16(out, static_cast<uint16_t>(undo.files.size()));
  for (const UndoFile& file : undo.files) {
    Append64(out, file.device);
    Append64(out, file.inode);
    Append16(out, static_cast<uint16_t>(file.path.size()));
    out += file.path;
  }
  Append32(out, static_cast<uint32_t>(undo.records.size()));
  for (const UndoRecordImage& record : undo.records) {
    Append32(out, record.address);
    out.push_back(record.existed ? 1 : 0);
    Append32(out, static_cast<uint32_t>(record.bytes.size()));
    out += record.bytes;
    out.push_back(static_cast<char>(record.versionKept));
    Append64(out, record.version);
  }
  Append32(out, static_cast<uint32_t>(undo.entries.size()));
  for (const UndoEntry& entry : undo.entries) {
    out.push_back(entry.added ? 1 : 0);
    out.push_back(static_cast<char>(entry.index));
    Append16(out, static_cast<uint16_t>(entry.key.size()));
    out += entry.key;
    Append32(out, entry.address);
  }
  return out;
}

// Reads within `size`, refusing anything that runs past it.
class Reader {
 public:
  Reader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(size) {}
  bool Take(size_t n, const uint8_t*& out) {
    if (size_ - at_ < n) return false;
    out = p_ + at_;
    at_ += n;
    return true;
  }
  bool U8(uint8_t& v) {
    const uint8_t* q;
    if (!Take(1, q)) return false;
    v = *q;
    return true;
  }
  bool U16(uint16_t& v) {
    const uint8_t* q;
    if (!Take(2, q)) return false;
    v = LoadU16(q, 0);
    return true;
  }
  bool U32(uint32_t& v) {
    const uint8_t* q;
    if (!Take(4, q)) return false;
    v = LoadU32(q, 0);
    return true;
  }
  bool U64(uint64_t& v) {
    const uint8_t* q;
    if (!Take(8, q)) return false;
    v = LoadU64(q, 0);
    return true;
  }
  bool Bytes(size_t n, std::string& out) {
    const uint8_t* q;
    if (!Take(n, q)) return false;
    out.assign(reinterpret_cast<const char*>(q), n);
    return true;
  }
  bool AtEnd() const { return at_ == size_; }

 private:
  const uint8_t* p_;
  size_t size_;
  size_t at_ = 0;
};

bool ParseUndo(const void* data, size_t size, Undo& undo) {
  Reader in(data, size);
  uint32_t format = 0, count = 0;
  uint16_t files = 0;
  if (!in.U32(format) || format != kUndoFormat || !in.U16(files)) return false;
  undo.files.resize(files);
  for (UndoFile& file : undo.files) {
    uint16_t length = 0;
    if (!in.U64(file.device) || !in.U64(file.inode) || !in.U16(length) || !in.Bytes(length, file.path)) return false;
  }
  if (!in.U32(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    UndoRecordImage record;
    uint8_t existed = 0;
    uint32_t length = 0;
    if (!in.U32(record.address) || !in.U8(existed) || !in.U32(length) || !in.Bytes(length, record.bytes) ||
        !in.U8(record.versionKept) || !in.U64(record.version)) {
      return false;
    }
    record.existed = existed != 0;
    undo.records.push_back(std::move(record));
  }
  if (!in.U32(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    UndoEntry entry;
    uint8_t added = 0;
    uint16_t length = 0;
    if (!in.U8(added) || !in.U8(entry.index) || !in.U16(length) || !in.Bytes(length, entry.key) ||
        !in.U32(entry.address)) {
      return false;
    }
    entry.added = added != 0;
    undo.entries.push_back(std::move(entry));
  }
  return in.AtEnd();
}

// The address a unique index's entry for `key` holds, or 0 for none.
uint32_t UniqueHolder(MDB_txn* txn, const IndexDefinition& index, MDB_val key) {
  MDB_val present;
  return !index.duplicates && mdb_get(txn, index.dbi, &key, &present) == 0 && present.mv_size == 4
             ? LoadAddress(present.mv_data)
             : 0;
}

// Takes a transaction out of a file with its undo record, and the record
// with it: entries it added go first, so that the entries it removed can
// come back even on a unique index. The ranks follow what each index and
// the records gain and lose.
int32_t ApplyUndo(MDB_txn* txn, const Environment& environment, const FileDefinition& definition, const Undo& undo,
                  const std::string& undoName, RankWriter& ranks) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const UndoEntry& entry : undo.entries) {
      if (entry.added != (pass == 0)) continue;
      const IndexDefinition* index = definition.FindIndex(entry.index);
      if (index == nullptr) continue;  // dropped since
      uint8_t addressBytes[4];
      StoreAddress(addressBytes, entry.address);
      MDB_val key = Slice(entry.key);
      MDB_val value{4, addressBytes};
      const uint32_t holder = UniqueHolder(txn, *index, key);
      const Ordering ordering = IndexOrdering(*index);
      int rc;
      int32_t ranked = 0;
      if (entry.added) {
        rc = mdb_del(txn, index->dbi, &key, index->duplicates ? &value : nullptr);
        if (rc == 0) ranked = ranks.Removed(ordering, key.mv_data, key.mv_size, holder != 0 ? holder : entry.address);
        if (rc == MDB_NOTFOUND) rc = 0;
      } else {
        rc = mdb_put(txn, index->dbi, &key, &value, index->duplicates ? MDB_NODUPDATA : 0);
        if (rc == 0 && holder != entry.address) {
          if (holder != 0) ranked = ranks.Removed(ordering, entry.key.data(), entry.key.size(), holder);
          if (ranked == 0) ranked = ranks.Added(ordering, entry.key.data(), entry.key.size(), entry.address);
        }
        if (rc == MDB_KEYEXIST) rc = 0;
      }
      if (rc != 0) return PutStatus(rc);
      if (ranked != 0) return ranked;
    }
  }
  const Ordering addressOrder = AddressOrdering(environment.records);
  for (const UndoRecordImage& record : undo.records) {
    uint8_t addressBytes[4];
    StoreAddress(addressBytes, record.address);
    MDB_val key{4, addressBytes};
    int rc;
    int32_t ranked = 0;
    if (record.existed) {
      MDB_val value = Slice(record.bytes);
      rc = mdb_put(txn, environment.records, &key, &value, MDB_NOOVERWRITE);
      if (rc == 0) ranked = ranks.Added(addressOrder, nullptr, 0, record.address);
      if (rc == MDB_KEYEXIST) {
        value = Slice(record.bytes);  // LMDB handed back the bytes there
        rc = mdb_put(txn, environment.records, &key, &value, 0);
      }
    } else {
      rc = mdb_del(txn, environment.records, &key, nullptr);
      if (rc == 0) ranked = ranks.Removed(addressOrder, nullptr, 0, record.address);
      if (rc == MDB_NOTFOUND) rc = 0;
    }
    if (rc == 0 && record.versionKept == 1)
      rc = StoreVersion(txn, environment.versions, record.address, record.version);
    if (rc == 0 && record.versionKept == 2) rc = ForgetVersion(txn, environment.versions, record.address);
    if (rc != 0) return PutStatus(rc);
    if (ranked != 0) return ranked;
  }
  MDB_val name = Slice(undoName);
  const int rc = mdb_del(txn, environment.meta, &name, nullptr);
  return rc == 0 || rc == MDB_NOTFOUND ? 0 : PutStatus(rc);
}

// ---------------------------------------------------------------------------
// Checking and writing one transaction's changes to one file.

int32_t ReadMeta(MDB_txn* txn, const Environment& environment, const std::string& name, MDB_val& value) {
  MDB_val key = Slice(name);
  const int rc = mdb_get(txn, environment.meta, &key, &value);
  if (rc == MDB_NOTFOUND) return status::kKeyNotFound;
  return StatusFromLmdb(rc);
}

int32_t PutMeta(MDB_txn* txn, const Environment& environment, const std::string& name, const void* data, size_t size) {
  MDB_val key = Slice(name);
  MDB_val value{size, const_cast<void*>(data)};
  return PutStatus(mdb_put(txn, environment.meta, &key, &value, 0));
}

int32_t DeleteMeta(MDB_txn* txn, const Environment& environment, const std::string& name) {
  MDB_val key = Slice(name);
  const int rc = mdb_del(txn, environment.meta, &key, nullptr);
  return rc == 0 || rc == MDB_NOTFOUND ? 0 : PutStatus(rc);
}

std::string OwnerStamp(MDB_txn* txn, const Environment& environment, int32_t& result) {
  MDB_val value;
  result = ReadMeta(txn, environment, "owner", value);
  if (result == status::kKeyNotFound) {
    result = 0;
    return {};
  }
  return result == 0 ? std::string(static_cast<const char*>(value.mv_data), value.mv_size) : std::string();
}

// Whether the changes can be written to the file as it is now: 0, 51 for an
// owner set or removed meanwhile, 80 for a record that is not as the change
// found it (written meanwhile by a writer the locks did not keep out: another
// thread of the same client), 5 for a new key another record holds (an index
// created since the key was taken).
int32_t CheckChanges(MDB_txn* txn, const Environment& environment, const FileDefinition& definition,
                     const FileChanges& changes) {
  int32_t result = 0;
  if (OwnerStamp(txn, environment, result) != changes.ownerStamp() && result == 0) return status::kInvalidOwner;
  if (result != 0) return result;
  // The keys were checked in the latest commit when they were taken; with no
  // commit since (a write transaction's id is one above the last commit's)
  // and the same definition, they still hold.
  const bool keysHold = changes.keysChecked() != 0 && changes.keysChecked() + 1 == mdb_txn_id(txn) &&
                        changes.keysCheckedWith() == &definition;
  std::string key, oldKey;
  for (const auto& [address, change] : changes.records()) {
    // A new record's address was given to it alone.
    if (change.existed) {
      uint8_t addressBytes[4];
      StoreAddress(addressBytes, address);
      MDB_val recordKey{4, addressBytes};
      MDB_val present;
      const int rc = mdb_get(txn, environment.records, &recordKey, &present);
      if (rc != 0 && rc != MDB_NOTFOUND) return StatusFromLmdb(rc);
      if (rc != 0 || present.mv_size != change.beforeStored.size() ||
          std::memcmp(present.mv_data, change.beforeStored.data(), present.mv_size) != 0) {
        return status::kConflict;
      }
    }
    if (!change.exists || keysHold) continue;
    for (size_t position = 0; position < definition.indexes.size(); ++position) {
      const IndexDefinition& index = definition.indexes[position];
      const std::string* newKey = nullptr;
      if (index.duplicates || !AfterKey(change, definition, position, key, newKey)) continue;
      if (change.existed && BuildRecordKey(index, reinterpret_cast<const uint8_t*>(change.before.data()), oldKey) &&
          oldKey == *newKey) {
        continue;  // the entry stays
      }
      MDB_val k = Slice(*newKey);
      MDB_val holder;
      if (mdb_get(txn, index.dbi, &k, &holder) != 0 || holder.mv_size != 4) continue;
      const uint32_t other = LoadAddress(holder.mv_data);
      // Another record of the same changes may give the key up.
      const RecordChange* otherChange = changes.Find(other);
      std::string otherKey;
      const std::string* othersKey = nullptr;
      if (otherChange != nullptr &&
          (!otherChange->exists || !AfterKey(*otherChange, definition, position, otherKey, othersKey) ||
           *othersKey != *newKey)) {
        continue;
      }
      return status::kDuplicateKey;
    }
  }
  return 0;
}

int64_t LoadSigned64(const MDB_val& value) {
  return value.mv_size == 8 ? static_cast<int64_t>(LoadU64(value.mv_data, 0)) : 0;
}

// Writes the changes (checked before) into the file: index entries given up
// first, then new entries and the records, then the next address and the
// autoincrement state. The undo record, when asked for, gets what each change
// replaced.
int32_t WriteChanges(MDB_txn* txn, const Environment& environment, const FileDefinition& definition,
                     const FileChanges& changes, Undo* undo, RankWriter& ranks) {
  const Ordering addressOrder = AddressOrdering(environment.records);
  std::string oldKey, scratch;
  uint32_t highest = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [address, change] : changes.records()) {
      uint8_t addressBytes[4];
      StoreAddress(addressBytes, address);
      const auto* before = reinterpret_cast<const uint8_t*>(change.before.data());
      for (size_t position = 0; position < definition.indexes.size(); ++position) {
        const IndexDefinition& index = definition.indexes[position];
        const std::string* keyOfNew = nullptr;
        const bool hadEntry = change.existed && BuildRecordKey(index, before, oldKey);
        const bool hasEntry = change.exists && AfterKey(change, definition, position, scratch, keyOfNew);
        if (hadEntry && hasEntry && oldKey == *keyOfNew) continue;
        const std::string& newKey = hasEntry ? *keyOfNew : scratch;
        MDB_val value{4, addressBytes};
        if (pass == 0 && hadEntry) {
          MDB_val k = Slice(oldKey);
          const int rc = mdb_del(txn, index.dbi, &k, index.duplicates ? &value : nullptr);
          if (rc != 0 && rc != MDB_NOTFOUND) return PutStatus(rc);
          if (rc == 0 && ranks.active()) {
            const int32_t ranked = ranks.Removed(IndexOrdering(index), oldKey.data(), oldKey.size(), address);
            if (ranked != 0) return ranked;
          }
          if (undo != nullptr) undo->entries.push_back(UndoEntry{false, index.number, oldKey, address});
        }
        if (pass == 1 && hasEntry) {
          MDB_val k = Slice(newKey);
          const int rc = mdb_put(txn, index.dbi, &k, &value, index.duplicates ? MDB_NODUPDATA : MDB_NOOVERWRITE);
          if (rc == MDB_KEYEXIST) return status::kDuplicateKey;
          if (rc != 0) return PutStatus(rc);
          if (ranks.active()) {
            const int32_t ranked = ranks.Added(IndexOrdering(index), newKey.data(), newKey.size(), address);
            if (ranked != 0) return ranked;
          }
          if (undo != nullptr) undo->entries.push_back(UndoEntry{true, index.number, newKey, address});
        }
      }
      if (pass == 0) continue;
      MDB_val recordKey{4, addressBytes};
      UndoRecordImage image{address, change.existed, change.beforeStored, 0, 0};
      // A sealed record's version lives beside it and moves with it.
      if (changes.sealed() && environment.versions != 0) {
        bool found = false;
        if (undo != nullptr) {
          const int loaded = LoadVersion(txn, environment.versions, address, image.version, found);
          if (loaded != 0) return PutStatus(loaded);
          image.versionKept = found ? 1 : 2;
        }
        const int rc = change.exists && change.version != 0
                           ? StoreVersion(txn, environment.versions, address, change.version)
                       : !change.exists ? ForgetVersion(txn, environment.versions, address)
                                        : 0;
        if (rc != 0) return PutStatus(rc);
      }
      if (undo != nullptr) undo->records.push_back(std::move(image));
      int rc;
      int32_t ranked = 0;
      if (change.exists) {
        MDB_val value = Slice(change.stored);
        // A new record usually comes after every other: appended, it costs no
        // search of the tree.
        rc = change.existed ? MDB_KEYEXIST : mdb_put(txn, environment.records, &recordKey, &value, MDB_APPEND);
        if (rc == MDB_KEYEXIST) rc = mdb_put(txn, environment.records, &recordKey, &value, 0);
        if (!change.existed) highest = std::max(highest, address);
        if (rc == 0 && !change.existed) ranked = ranks.Added(addressOrder, nullptr, 0, address);
      } else {
        rc = mdb_del(txn, environment.records, &recordKey, nullptr);
        if (rc == 0) ranked = ranks.Removed(addressOrder, nullptr, 0, address);
        if (rc == MDB_NOTFOUND) rc = 0;
      }
      if (rc != 0) return PutStatus(rc);
      if (ranked != 0) return ranked;
    }
  }
  if (highest != 0) {
    MDB_val value;
    int32_t result = ReadMeta(txn, environment, kMetaNextAddress, value);
    if (result != 0) return status::kInputOutput;
    const uint32_t next = value.mv_size == 4 ? LoadU32(value.mv_data, 0) : 0;
    if (highest >= next) {
      uint8_t bytes[4];
      StoreU32(bytes, 0, highest + 1);
      result = PutMeta(txn, environment, kMetaNextAddress, bytes, 4);
      if (result != 0) return result;
    }
  }
  for (const auto& [position, value] : changes.autoincrement()) {
    char name[sizeof kMetaAutoincrementPrefix + 8];
    std::snprintf(name, sizeof name, "%s%u", kMetaAutoincrementPrefix, static_cast<unsigned>(position));
    MDB_val kept;
    const int32_t found = ReadMeta(txn, environment, name, kept);
    if (found != 0 && found != status::kKeyNotFound) return found;
    if (found == 0 && LoadSigned64(kept) >= value) continue;
    uint8_t bytes[8];
    StoreU64(bytes, 0, static_cast<uint64_t>(value));
    const int32_t put = PutMeta(txn, environment, name, bytes, 8);
    if (put != 0) return put;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Threads for the files of a batch: started when every one is busy, kept for
// the life of the process.

class Pool {
 public:
  void Run(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    // Every job queued needs a thread of its own: the files of a batch wait
    // for each other.
    if (jobs_.size() > idle_) {
      std::thread([this] { Loop(); }).detach();
    } else {
      wake_.notify_one();
    }
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return !jobs_.empty(); });
      --idle_;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  size_t idle_ = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: its threads outlive exit
  return *pool;
}

std::atomic<int> failFile{0};
std::atomic<int32_t> failStatus{0};
std::atomic<void (*)(size_t, size_t)> afterFileCommit{nullptr};

// ---------------------------------------------------------------------------
// A batch.

struct Member {
  const CommitWork* work = nullptr;
  int32_t result = 0;
  bool done = false;
  bool multiFile = false;
  TransactionId id{};
  std::vector<UndoFile> undoFiles;  // the transaction's files, its coordinator first
};

struct FileTask {
  std::shared_ptr<Environment> environment;
  std::vector<std::pair<Member*, const FileChanges*>> entries;
  std::vector<int32_t> refusals;                          // per entry, found by the check
  std::vector<std::shared_ptr<PendingCleanup>> cleanups;  // carried by this commit
  std::vector<bool> written;                              // per entry: written by this file's commit
  std::vector<size_t> undoNeeded;                         // entries to take out again after another file failed
  int32_t status = 0;                                     // of beginning, writing or committing
  int32_t undoStatus = 0;
  bool committed = false;
};

// The steps every file of a batch takes together; the last file to arrive
// at a step decides for all.
//
// Before the first step each file takes its writer lock and commit byte, and
// holds them until the last: the files take them one after the other, in the
// batch's order (by identity). Another process's batch over some of the same
// files takes them in the same order, so the two never hold one each while
// waiting for the other's.
class Rendezvous {
 public:
  explicit Rendezvous(size_t files) : files_(files) {}
  void InTurn(size_t file, const std::function<void()>& take) {
    std::unique_lock<std::mutex> lock(mutex_);
    moved_.wait(lock, [&] { return turn_ == file; });
    lock.unlock();
    take();
    lock.lock();
    ++turn_;
    moved_.notify_all();
  }
  void Arrive(int step, const std::function<void()>& decide) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++arrived_[step] == files_) {
      decide();
      step_ = step + 1;
      moved_.notify_all();
      return;
    }
    moved_.wait(lock, [&] { return step_ > step; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable moved_;
  size_t files_;
  size_t arrived_[4] = {0, 0, 0, 0};
  int step_ = 0;
  size_t turn_ = 0;  // the file whose turn it is to take its locks
};

std::string UndoName(const Member& member) { return MetaName(kUndoPrefix, member.id); }

// Writes the steps of the cleanups this commit carries.
int32_t WriteCleanups(MDB_txn* txn, const Environment& environment,
                      const std::vector<std::shared_ptr<PendingCleanup>>& cleanups) {
  for (const auto& cleanup : cleanups) {
    const TransactionId& id = cleanup->task->id;
    int32_t result = 0;
    switch (cleanup->step) {
      case PendingCleanup::Step::kRecordOutcome:
        result = PutMeta(txn, environment, MetaName(kOutcomePrefix, id), "", 0);
        break;
      case PendingCleanup::Step::kDropUndo:
        result = DeleteMeta(txn, environment, MetaName(kUndoPrefix, id));
        break;
      case PendingCleanup::Step::kDropOutcome:
        result = DeleteMeta(txn, environment, MetaName(kOutcomePrefix, id));
        break;
    }
    if (result != 0) return result;
  }
  return 0;
}

void Enqueue(const std::shared_ptr<Environment>& environment, std::shared_ptr<PendingCleanup> cleanup) {
  std::lock_guard<std::mutex> lock(environment->cleanupMutex);
  environment->cleanups.push_back(std::move(cleanup));
}

// After a commit carried `done` durably: the next steps of their tasks.
void Advance(const std::vector<std::shared_ptr<PendingCleanup>>& done) {
  for (const auto& cleanup : done) {
    auto& task = *cleanup->task;
    switch (cleanup->step) {
      case PendingCleanup::Step::kRecordOutcome:
        for (const auto& weak : task.files) {
          if (auto file = weak.lock()) {
            Enqueue(file,
                    std::make_shared<PendingCleanup>(PendingCleanup{cleanup->task, PendingCleanup::Step::kDropUndo}));
          }
        }
        break;
      case PendingCleanup::Step::kDropUndo: {
        std::lock_guard<std::mutex> lock(task.mutex);
        if (--task.undoRecordsLeft == 0) {
          if (auto coordinator = task.coordinator.lock()) {
            Enqueue(coordinator, std::make_shared<PendingCleanup>(
                                     PendingCleanup{cleanup->task, PendingCleanup::Step::kDropOutcome}));
          }
        }
        break;
      }
      case PendingCleanup::Step::kDropOutcome:
        break;
    }
  }
}

// Begins a write transaction on the file (its writer lock held): 0 or a status.
int32_t BeginFile(Environment& environment, MDB_txn*& txn) {
  EnsureHeadroom(environment);
  int32_t result = BeginWrite(environment, nullptr, &txn);
  if (result == 0) result = RefreshDefinition(environment, txn);
  if (result != 0 && txn != nullptr) {
    mdb_txn_abort(txn);
    txn = nullptr;
  }
  return result;
}

struct Decisions {
  std::function<void()> afterCheck;
  std::function<void()> afterCommit;
};

void RunFile(FileTask& task, Rendezvous& rendezvous, size_t fileNumber, size_t fileCount, const Decisions& decisions) {
  Environment& environment = *task.environment;
  const uint64_t token = ProcessCommitToken();
  int local = 0;
  MDB_txn* txn = nullptr;
  bool haveByte = false;
  task.refusals.assign(task.entries.size(), 0);
  task.written.assign(task.entries.size(), false);

  // Step 0: begin and check.
  bool haveWriter = false;
  rendezvous.InTurn(fileNumber, [&] {
    task.status = AcquireWriter(environment, &local, true);
    haveWriter = task.status == 0;
    if (haveWriter && environment.shared) {
      haveByte = environment.shared->LockCommitByte();
      if (!haveByte) task.status = status::kInputOutput;
    }
  });
  std::shared_ptr<const FileDefinition> definition;
  if (task.status == 0) task.status = BeginFile(environment, txn);
  if (task.status == 0) {
    if (environment.shared) environment.shared->SetMarker(token);
    definition = environment.Definition();
    for (size_t i = 0; i < task.entries.size(); ++i) {
      task.refusals[i] = CheckChanges(txn, environment, *definition, *task.entries[i].second);
    }
  }
  rendezvous.Arrive(0, decisions.afterCheck);

  // Step 1: write and commit what every file accepted.
  if (task.status == 0) {
    {
      std::lock_guard<std::mutex> lock(environment.cleanupMutex);
      task.cleanups.swap(environment.cleanups);
    }
    for (int attempt = 0;; ++attempt) {
      RankWriter ranks(txn, environment);
      int32_t result = WriteCleanups(txn, environment, task.cleanups);
      for (size_t i = 0; i < task.entries.size() && result == 0; ++i) {
        Member& member = *task.entries[i].first;
        task.written[i] = false;
        if (member.result != 0) continue;
        Undo undo;
        result = WriteChanges(txn, environment, *definition, *task.entries[i].second,
                              member.multiFile ? &undo : nullptr, ranks);
        if (result == 0 && member.multiFile) {
          undo.files = member.undoFiles;
          const std::string bytes = SerializeUndo(undo);
          result = PutMeta(txn, environment, UndoName(member), bytes.data(), bytes.size());
        }
        task.written[i] = result == 0;
      }
      if (result == 0) result = ranks.Flush();
      if (result == 0 && static_cast<int>(fileNumber) + 1 == failFile.load()) result = failStatus.load();
      if (result == 0) {
        const int rc = mdb_txn_commit(txn);
        result = rc == MDB_MAP_FULL ? kMapFullRetry : StatusFromLmdb(rc);
      } else {
        mdb_txn_abort(txn);
      }
      txn = nullptr;
      if (result != kMapFullRetry || attempt >= 8) {
        task.status = result == kMapFullRetry ? status::kDiskFull : result;
        break;
      }
      MDB_envinfo info;
      mdb_env_info(environment.env, &info);
      GrowMap(environment, info.me_mapsize * 2);
      task.status = BeginFile(environment, txn);
      if (task.status != 0) break;
    }
    task.committed = task.status == 0;
    if (auto hook = afterFileCommit.load(); hook != nullptr && task.committed) hook(fileNumber + 1, fileCount);
    if (!task.committed) {
      // The cleanups wait for a later commit.
      task.written.assign(task.entries.size(), false);
      std::lock_guard<std::mutex> lock(environment.cleanupMutex);
      environment.cleanups.insert(environment.cleanups.end(), task.cleanups.begin(), task.cleanups.end());
      task.cleanups.clear();
    }
  } else if (txn != nullptr) {
    mdb_txn_abort(txn);
    txn = nullptr;
  }
  rendezvous.Arrive(1, decisions.afterCommit);

  // Step 2: take out again what transactions that failed in another file
  // wrote here.
  if (!task.undoNeeded.empty()) {
    task.undoStatus = BeginFile(environment, txn);
    RankWriter ranks(txn, environment);
    for (size_t i : task.undoNeeded) {
      if (task.undoStatus != 0) break;
      const std::string name = UndoName(*task.entries[i].first);
      MDB_val value;
      task.undoStatus = ReadMeta(txn, environment, name, value);
      Undo undo;
      if (task.undoStatus == 0 && !ParseUndo(value.mv_data, value.mv_size, undo)) {
        task.undoStatus = status::kInputOutput;
      }
      if (task.undoStatus == 0) {
        task.undoStatus = ApplyUndo(txn, environment, *environment.Definition(), undo, name, ranks);
      }
    }
    if (task.undoStatus == 0) task.undoStatus = ranks.Flush();
    if (txn != nullptr) {
      task.undoStatus =
          task.undoStatus == 0 ? StatusFromLmdb(mdb_txn_commit(txn)) : (mdb_txn_abort(txn), task.undoStatus);
      txn = nullptr;
    }
  }
  rendezvous.Arrive(2, [] {});

  // A failed undo leaves the marker set, so the next request recovers the
  // file once this committer has gone.
  if (environment.shared && task.undoStatus == 0) environment.shared->ClearMarker(token);
  if (haveByte) environment.shared->UnlockCommitByte();
  if (haveWriter) ReleaseWriter(environment, &local);
  if (task.committed) Advance(task.cleanups);
}

bool IdentityLess(const std::shared_ptr<Environment>& a, const std::shared_ptr<Environment>& b) {
  return std::pair(a->device, a->inode) < std::pair(b->device, b->inode);
}

void RunBatch(const std::vector<Member*>& members) {
  // The files of the batch, in the order of their identities.
  std::vector<FileTask> tasks;
  auto taskOf = [&](const std::shared_ptr<Environment>& environment) -> FileTask& {
    for (FileTask& task : tasks) {
      if (task.environment.get() == environment.get()) return task;
    }
    tasks.emplace_back();
    tasks.back().environment = environment;
    return tasks.back();
  };
  for (Member* member : members) {
    for (const auto& [environment, changes] : member->work->files) taskOf(environment);
  }
  std::sort(tasks.begin(), tasks.end(),
            [](const FileTask& a, const FileTask& b) { return IdentityLess(a.environment, b.environment); });
  static std::atomic<uint64_t> counter{0};
  bool multiFile = false;
  for (Member* member : members) {
    member->multiFile = member->work->files.size() > 1;
    multiFile = multiFile || member->multiFile;
    if (member->multiFile) {
      StoreU64(member->id.data(), 0, ProcessCommitToken());
      StoreU64(member->id.data(), 8, ++counter);
      std::vector<std::shared_ptr<Environment>> files;
      for (const auto& [environment, changes] : member->work->files) files.push_back(environment);
      std::sort(files.begin(), files.end(), IdentityLess);
      for (const auto& file : files) {
        member->undoFiles.push_back(
            UndoFile{static_cast<uint64_t>(file->device), static_cast<uint64_t>(file->inode), file->path});
      }
    }
    for (const auto& [environment, changes] : member->work->files) {
      taskOf(environment).entries.emplace_back(member, changes);
    }
  }

  if (multiFile) {
    for (FileTask& task : tasks) {
      if (task.environment->shared) task.environment->shared->LatchExclusive();
    }
  }

  Decisions decisions;
  // A transaction refused by any of its files, or one of whose files could
  // not be begun, is left out of all of them.
  decisions.afterCheck = [&] {
    for (FileTask& task : tasks) {
      for (size_t i = 0; i < task.entries.size(); ++i) {
        Member& member = *task.entries[i].first;
        const int32_t refusal = task.status != 0 ? task.status : task.refusals[i];
        if (member.result == 0 && refusal != 0) member.result = refusal;
      }
    }
  };
  // A transaction one of whose files failed to commit fails, and comes out
  // of the files that took it.
  decisions.afterCommit = [&] {
    for (FileTask& task : tasks) {
      if (task.committed) continue;
      for (auto& [member, changes] : task.entries) {
        if (member->result == 0) member->result = task.status;
      }
    }
    for (FileTask& task : tasks) {
      for (size_t i = 0; i < task.entries.size(); ++i) {
        if (task.written[i] && task.entries[i].first->result != 0) task.undoNeeded.push_back(i);
      }
    }
  };

  Rendezvous rendezvous(tasks.size());
  std::mutex finishedMutex;
  std::condition_variable finishedCv;
  size_t finished = 0;
  for (size_t n = 1; n < tasks.size(); ++n) {
    ThePool().Run([&, n] {
      RunFile(tasks[n], rendezvous, n, tasks.size(), decisions);
      std::lock_guard<std::mutex> lock(finishedMutex);
      ++finished;
      finishedCv.notify_all();
    });
  }
  RunFile(tasks[0], rendezvous, 0, tasks.size(), decisions);
  {
    std::unique_lock<std::mutex> lock(finishedMutex);
    finishedCv.wait(lock, [&] { return finished + 1 == tasks.size(); });
  }

  if (multiFile) {
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) {
      if (task->environment->shared) task->environment->shared->UnlatchExclusive();
    }
  }
  // The removal of the undo records of the transactions that committed.
  for (Member* member : members) {
    if (!member->multiFile || member->result != 0) continue;
    auto task = std::make_shared<PendingCleanup::Task>();
    task->id = member->id;
    for (const auto& [environment, changes] : member->work->files) task->files.push_back(environment);
    std::sort(task->files.begin(), task->files.end(),
              [](const auto& a, const auto& b) { return IdentityLess(a.lock(), b.lock()); });
    task->coordinator = task->files.front();
    task->undoRecordsLeft = task->files.size();
    Enqueue(task->files.front().lock(),
            std::make_shared<PendingCleanup>(PendingCleanup{task, PendingCleanup::Step::kRecordOutcome}));
  }
}

// The queue of commits; one thread at a time leads a batch.
struct Queue {
  std::mutex mutex;
  std::condition_variable moved;
  std::vector<Member*> waiting;
  bool leading = false;
};

Queue& TheQueue() {
  static Queue* queue = new Queue;  // never destroyed
  return *queue;
}

}  // namespace

void FailCommitOfFileForTesting(int n, int32_t status) {
  failStatus.store(status);
  failFile.store(n);
}

void SetAfterFileCommitHookForTesting(void (*hook)(size_t file, size_t files)) { afterFileCommit.store(hook); }

bool ParseUndoRecordForTesting(const void* data, size_t size, std::string& canonical) {
  Undo undo;
  if (!ParseUndo(data, size, undo)) return false;
  canonical = SerializeUndo(undo);
  return true;
}

int32_t CommitChanges(const CommitWork& work) {
  if (work.files.empty()) return 0;
  Member member;
  member.work = &work;
  Queue& queue = TheQueue();
  std::unique_lock<std::mutex> lock(queue.mutex);
  queue.waiting.push_back(&member);
  while (!member.done) {
    if (queue.leading) {
      queue.moved.wait(lock);
      continue;
    }
    queue.leading = true;
    std::vector<Member*> batch;
    batch.swap(queue.waiting);
    lock.unlock();
    RunBatch(batch);
    lock.lock();
    for (Member* done : batch) done->done = true;
    queue.leading = false;
    queue.moved.notify_all();
  }
  return member.result;
}

// ---------------------------------------------------------------------------
// Recovery.

namespace {

struct FoundUndo {
  TransactionId id{};
  Undo undo;
};

bool StartsWith(const MDB_val& key, const char* prefix, size_t length) {
  return key.mv_size >= length && std::memcmp(key.mv_data, prefix, length) == 0;
}

// Runs `body` in a write transaction of the file taken with the writer lock
// and the commit byte, so that no committer of any process is inside it: the
// transaction adopts whatever a dead writer committed and never published.
// The transaction commits when `body` answers 0 and `commit` is set.
template <typename Body>
int32_t WithFileWritten(Environment& environment, bool commit, Body&& body) {
  if (environment.readOnly) return status::kAccessDenied;
  int local = 0;
  int32_t result = AcquireWriter(environment, &local, true);
  if (result != 0) return result;
  const bool haveByte = environment.shared && environment.shared->LockCommitByte();
  MDB_txn* txn = nullptr;
  result = BeginFile(environment, txn);
  if (result == 0) {
    result = body(txn);
    if (result == 0 && commit) {
      result = StatusFromLmdb(mdb_txn_commit(txn));
    } else {
      mdb_txn_abort(txn);
    }
  }
  if (haveByte) environment.shared->UnlockCommitByte();
  ReleaseWriter(environment, &local);
  return result;
}

// What a file holds of a transaction: its undo record, and (the
// coordinator) its outcome. false when the file cannot be found as the one
// the undo record names.
bool Probe(const UndoFile& file, const TransactionId& id, bool& hasUndo, bool& hasOutcome) {
  std::shared_ptr<Environment> environment;
  if (AcquireEnvironment(file.path, OpenMode::kNormal, environment) != 0) return false;
  bool reachable = static_cast<uint64_t>(environment->device) == file.device &&
                   static_cast<uint64_t>(environment->inode) == file.inode;
  if (reachable) {
    const int32_t result = WithFileWritten(*environment, false, [&](MDB_txn* txn) -> int32_t {
      MDB_val value;
      hasUndo = ReadMeta(txn, *environment, MetaName(kUndoPrefix, id), value) == 0;
      hasOutcome = ReadMeta(txn, *environment, MetaName(kOutcomePrefix, id), value) == 0;
      return 0;
    });
    reachable = result == 0;
  }
  ReleaseHandleEnvironment(environment);
  return reachable;
}

int32_t RecordOutcome(const UndoFile& file, const TransactionId& id) {
  std::shared_ptr<Environment> environment;
  int32_t result = AcquireEnvironment(file.path, OpenMode::kNormal, environment);
  if (result != 0) return result;
  result = WithFileWritten(*environment, true, [&](MDB_txn* txn) {
    return PutMeta(txn, *environment, MetaName(kOutcomePrefix, id), "", 0);
  });
  ReleaseHandleEnvironment(environment);
  return result;
}

bool SameFile(const UndoFile& file, const Environment& environment) {
  return file.device == static_cast<uint64_t>(environment.device) &&
         file.inode == static_cast<uint64_t>(environment.inode);
}

}  // namespace

void Recover(Environment& environment) {
  if (environment.readOnly || !environment.shared) return;
  const uint64_t dead = environment.shared->Marker();
  // What the file holds, read with every committer of the file kept out.
  std::vector<FoundUndo> found;
  std::vector<TransactionId> outcomes;
  const int32_t read = WithFileWritten(environment, false, [&](MDB_txn* txn) -> int32_t {
    MDB_cursor* cursor = nullptr;
    if (mdb_cursor_open(txn, environment.meta, &cursor) != 0) return status::kInputOutput;
    for (const char* prefix : {kUndoPrefix, kOutcomePrefix}) {
      const size_t length = std::strlen(prefix);
      MDB_val key{length, const_cast<char*>(prefix)}, value;
      for (int rc = mdb_cursor_get(cursor, &key, &value, MDB_SET_RANGE); rc == 0 && StartsWith(key, prefix, length);
           rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
        if (key.mv_size != length + 16) continue;
        TransactionId id;
        std::memcpy(id.data(), static_cast<const char*>(key.mv_data) + length, 16);
        if (prefix == kOutcomePrefix) {
          outcomes.push_back(id);
          continue;
        }
        FoundUndo undo;
        undo.id = id;
        if (ParseUndo(value.mv_data, value.mv_size, undo.undo) && !undo.undo.files.empty()) {
          found.push_back(std::move(undo));
        }
      }
    }
    mdb_cursor_close(cursor);
    return 0;
  });
  if (read != 0) return;

  // The fate of each transaction, decided with no lock of this file held
  // (the other files' recoveries may look at this one meanwhile).
  struct Action {
    TransactionId id;
    bool undo = false;
    bool recordOutcome = false;  // the coordinator records it, with the undo record's removal
    bool dropOutcome = false;
  };
  std::vector<Action> actions;
  for (const FoundUndo& record : found) {
    const UndoFile& coordinator = record.undo.files.front();
    // A file that is none of the files the record names is a copy (or one
    // restored from a copy): its originals may have settled and cleaned up
    // the transaction since, so nothing they hold decides for it. It keeps
    // the transaction, as a file whose companions cannot be found does.
    bool named = false;
    for (const UndoFile& file : record.undo.files) named = named || SameFile(file, environment);
    if (!named) {
      actions.push_back(Action{record.id, false, false, false});
      continue;
    }
    const bool isCoordinator = SameFile(coordinator, environment);
    bool hasOutcome = isCoordinator && std::find(outcomes.begin(), outcomes.end(), record.id) != outcomes.end();
    bool coordinatorReachable = isCoordinator;
    bool someoneLacks = false, someoneHas = false;
    for (const UndoFile& file : record.undo.files) {
      if (SameFile(file, environment)) continue;
      bool hasUndo = false, outcome = false;
      const bool reachable = Probe(file, record.id, hasUndo, outcome);
      if (!reachable) continue;
      if (&file == &coordinator) {
        coordinatorReachable = true;
        hasOutcome = hasOutcome || outcome;
      }
      if (hasUndo) {
        someoneHas = true;
      } else {
        someoneLacks = true;
      }
    }
    Action action{record.id};
    if (hasOutcome || !someoneLacks) {
      // Committed: the coordinator records it before any undo record goes.
      if (!isCoordinator && !hasOutcome && coordinatorReachable && RecordOutcome(coordinator, record.id) != 0) {
        continue;  // try again at the next recovery
      }
      action.recordOutcome = isCoordinator && !hasOutcome && someoneHas;
      action.dropOutcome = isCoordinator && !someoneHas;
    } else {
      action.undo = true;
    }
    actions.push_back(action);
  }
  WithFileWritten(environment, true, [&](MDB_txn* txn) -> int32_t {
    const auto definition = environment.Definition();
    RankWriter ranks(txn, environment);
    for (const Action& action : actions) {
      const std::string undoName = MetaName(kUndoPrefix, action.id);
      MDB_val value;
      if (action.recordOutcome) {
        const int32_t result = PutMeta(txn, environment, MetaName(kOutcomePrefix, action.id), "", 0);
        if (result != 0) return result;
      }
      if (ReadMeta(txn, environment, undoName, value) == 0) {
        Undo undo;
        if (!ParseUndo(value.mv_data, value.mv_size, undo)) continue;
        const int32_t result = action.undo ? ApplyUndo(txn, environment, *definition, undo, undoName, ranks)
                                           : DeleteMeta(txn, environment, undoName);
        if (result != 0) return result;
      }
      if (action.dropOutcome) {
        const int32_t result = DeleteMeta(txn, environment, MetaName(kOutcomePrefix, action.id));
        if (result != 0) return result;
      }
    }
    const int32_t flushed = ranks.Flush();
    if (flushed != 0) return flushed;
    if (dead != 0 && dead != ProcessCommitToken()) environment.shared->ClearMarker(dead);
    return 0;
  });
}

void RecoverIfNeeded(Environment& environment) {
  if (!environment.shared) return;
  auto dead = [&] {
    const uint64_t marker = environment.shared->Marker();
    return marker != 0 && marker != ProcessCommitToken() && !environment.shared->CommitterAlive();
  };
  if (!dead()) return;
  std::lock_guard<std::mutex> lock(environment.recoveryMutex);
  if (dead()) Recover(environment);
}

}  // namespace corvane::engine
