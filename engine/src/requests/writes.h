// What every write request does around its change: the locks, the view of
// the latest commit it reads, and where the change goes.
//
// Inside a client transaction the change joins the transaction's changes to
// the file, and its locks stay until the transaction ends. Outside one, the
// request makes its own change set, commits it before it answers, and then
// gives its locks up: a single write is a transaction of one request.
//
// Locks. A write locks each record it replaces or deletes and, on every
// unique index, each key it gives up or takes, before it reads them: so it
// reads the record as committed and no other client can change the record
// or take the key until the lock goes. A lock held by another client waits
// (inside a transaction of a waiting mode, bounded as every lock wait) or is
// answered at once with 84; a wait that would close a cycle gets 78.
// Exclusive transactions (mode 0) take the file lock before their first
// change to a file instead (85 while another client holds locks there).
#ifndef CORVANE_ENGINE_WRITES_H
#define CORVANE_ENGINE_WRITES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entry/request.h"
#include "transactions/changes.h"

namespace corvane::engine {

class WriteScope {
 public:
  WriteScope(Handle& handle, Transaction* transaction);
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  // The view of the latest commit and, for mode 0, the file lock: 0 or a
  // status.
  int32_t Open();
  ReadView& view() { return view_; }
  FileChanges& changes() { return *changes_; }
  const std::shared_ptr<const FileDefinition>& definition() const { return definition_; }

  // Lock what the write changes: 0 or the refusal. After a lock that may
  // have waited the view reads the latest commit.
  int32_t LockRecord(uint32_t address);
  int32_t LockKey(const IndexDefinition& index, const std::string& key);

  // The record at `address` as committed (with the transaction's changes),
  // plain and as stored: 0, 8 when it is not there.
  int32_t Current(uint32_t address, std::string& plain, std::string& stored);
  // The record that holds `key` on a unique index other than `self`, or 0.
  uint32_t KeyHolder(const IndexDefinition& index, const std::string& key, uint32_t self);

  // A fresh address: 0, 132 when addresses have run out.
  int32_t ReserveAddress(uint32_t& address);
  // Gives the record's autoincrement fields that hold zero their next value
  // (`assign`) and raises the fields' state to the values written: 0, or 5
  // when a field has no next value left. The values given count once the
  // record is accepted; a refused record gives them back.
  int32_t Autoincrement(uint8_t* record, bool assign);
  void AcceptAutoincrement();
  void GiveBackAutoincrement();

  // The bytes the file keeps for a record (its envelope: checksummed, or
  // sealed for an encrypted file) and, sealed, the version it carries.
  int32_t Stored(uint32_t address, const uint8_t* plain, size_t length, std::string& stored, uint64_t& version);

  // Ends the request: outside a transaction commits the change set when
  // `result` is 0; answers the request's status.
  int32_t Finish(int32_t result);

 private:
  template <typename Lock>
  int32_t Locked(Lock&& lock);
  Handle& handle_;
  Transaction* transaction_;
  ReadView view_;
  FileChanges own_;  // outside a transaction
  FileChanges* changes_ = nullptr;
  std::shared_ptr<const FileDefinition> definition_;
  std::vector<std::pair<uint16_t, int64_t>> given_;  // autoincrement values given to the record at hand
  bool finished_ = false;
};

// Inserts a record (autoincrement values filled in, its unique keys locked
// and checked, an address reserved, sealed for an encrypted file) into the
// scope's changes: 0, or 5 (the conflict kept in the handle), 132, a lock's
// refusal, or another status; a refusal changes nothing.
int32_t InsertOne(WriteScope& scope, Handle& handle, std::vector<uint8_t>& record, uint32_t& address);

// Replaces the record at `address` (committed bytes `old`, stored as
// `oldStored`) with `length` bytes at `record` in the scope's changes: 10 for
// a changed key that may not change, 5 for a new key another record holds
// (the conflict kept in the handle), a lock's refusal; a refusal changes
// nothing.
int32_t ReplaceOne(WriteScope& scope, Handle& handle, uint32_t address, const std::string& old,
                   const std::string& oldStored, const uint8_t* record, size_t length);

// The length of a record a write request carries, checked against the
// definition: 0, or 22 for a length the file does not take.
int32_t CheckRecordLength(const FileDefinition& definition, const Request& request);

// The autoincrement fields of a definition, each once (a field two indexes
// share keeps one state), and the signed values such a field holds: loaded,
// stored, and the largest one it can hold.
std::vector<const SegmentSpec*> AutoincrementFields(const FileDefinition& definition);
int64_t LoadFieldValue(const uint8_t* field, uint16_t length);
void StoreFieldValue(uint8_t* field, uint16_t length, int64_t value);
int64_t LargestFieldValue(uint16_t length);

// The keys of a record on every index of a definition, and whether its null
// values keep it out of each.
struct IndexKeys {
  std::vector<std::string> keys;
  std::vector<bool> included;
  void Build(const FileDefinition& definition, const uint8_t* record);
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_WRITES_H
