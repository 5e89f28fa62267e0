// Record locks as requests use them: the lock biases of retrievals, the
// checks before writes, unlock (27), and the release of a handle's locks at
// close, reset and the end of a transaction. The locks themselves live in
// the process's one LockManager (lock_manager.h).
//
// What is served:
//  - A retrieval with lock bias 100/200 (single, wait / no wait) or 300/400
//    (multiple, wait / no wait) locks the record it lands on for the handle.
//    When the lock is refused (84 another handle holds the record, 78 the wait
//    would close a cycle, 93 single and multiple mixed) the handle keeps the
//    position it had and the reply holds no record. A wait mode waits up to
//    one second for the holder.
//  - Bulk retrieve with a lock bias locks the records it returns: a single
//    lock ends on the last of them, multiple locks hold every one. A record
//    whose lock is refused is not returned and ends the scan with the
//    refusal (84 when another handle holds it) and the records before it.
//  - Update and delete of a record that another client holds locked give 84;
//    a write to a file that another client holds locked gives 85. Reads
//    without a lock bias are never stopped by a lock.
//  - Unlock: key number 0 releases the single lock, -2 every multiple lock,
//    -1 the lock on the record whose 4-byte address (little-endian) is the
//    data buffer (22 when the data length is below 4). Nothing held is no
//    fault: 0.
//  - Closing a handle, resetting its client and stopping release its locks;
//    locks taken inside a client transaction go at its end or abort.
#ifndef CORVANE_ENGINE_RECORD_LOCKS_H
#define CORVANE_ENGINE_RECORD_LOCKS_H

#include <cstdint>
#include <string>

#include "locks/lock_manager.h"

namespace corvane::engine {

struct Handle;
struct HandlePosition;
struct Request;

// The process's lock manager (never destroyed).
LockManager& TheLockManager();

// At open: the lock table of the data file. 0, or the manager's status. A
// read-only handle gets none: its lock requests give 46, since a lock
// requires the right to write the record.
int32_t AttachLocks(const std::string& path, bool readOnly, uint64_t& lockFile);
// At close: every lock of the handle goes, and its use of the lock table.
void DetachLocks(Handle& handle);

// Before an insert runs: 85 when another client holds the file locked (after
// waiting for it, up to the lock wait bound, when `wait`), else 0. The writes
// of records lock what they change instead.
int32_t CheckInsertLocks(Handle& handle, bool wait);

// Puts back the handle's position saved (a copy of handle.position) before
// a retrieval that locks, when its lock is refused.
void RestorePosition(Handle& handle, const HandlePosition& saved);

// Takes the lock a lock bias (100 to 400) asks for on one record for the
// handle: 0, or the refusal (84, 85, 78, 93; 46 for a read-only handle; 81
// without a lock table).
// `waited` (optional) tells whether the lock had to wait. Bulk retrieve locks
// the records it returns through this, one by one.
int32_t LockRecordForBias(Handle& handle, int32_t lockBias, uint32_t address, bool* waited = nullptr);
// Whether the handle holds an explicit lock on the record.
bool HoldsRecordLock(const Handle& handle, uint32_t address);
// Releases the handle's explicit lock on one record.
void UnlockRecordOf(Handle& handle, uint32_t address);

// Write locks (lock_manager.h): the client's lock on a record it changes,
// and on a key of a unique index it takes or gives up (named by the index
// number and the encoded key), waiting when `wait`: 0, 84, 85, 78 or 81.
int32_t LockRecordForWrite(Handle& handle, uint32_t address, bool wait);
int32_t LockKeyForWrite(Handle& handle, uint8_t index, const std::string& key, bool wait);
// Whether a key of a unique index is free of other clients' write locks (a
// single write outside a transaction checks, and takes nothing): 0 or 84.
int32_t CheckKeyForWrite(Handle& handle, uint8_t index, const std::string& key);
// Releases every write lock of the client (after a single write's commit).
void ReleaseWriteLocks(const ClientKey& client);
// The file lock of an exclusive transaction: 0, 85, 78 or 81.
int32_t LockFileForTransaction(Handle& handle, bool wait);

// After a delete that succeeded: the handle's lock on the deleted record goes.
void ForgetDeletedRecord(Handle& handle, uint32_t address);

// Unlock (27).
int32_t Unlock(Handle& handle, Request& request);

// Transactions and reset.
void LocksBeginTransaction(const ClientKey& client);
void LocksEndTransaction(const ClientKey& client);
void LocksResetClient(const ClientKey& client);

// For the extended stat's lock owner reply: the holder of the lock that the
// handle's last refused lock or write (84, 85, 78) ran into, and the reply's
// lock flags for it. false when the handle has met no conflict since its
// last granted lock.
bool LockOwnerOfLastConflict(const Handle& handle, LockOwnerInfo& owner);
uint32_t LockOwnerFlags(const LockOwnerInfo& owner);

// Whether the handle holds explicit locks (the handle flag of the extended stat).
bool HandleHoldsAnyLock(const Handle& handle);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_RECORD_LOCKS_H
