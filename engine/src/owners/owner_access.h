// What a handle may do with a file that has an owner, and the record bytes
// as the handle sees them (opened) and as the file keeps them (sealed).
//
// The file keeps its owner in the metadata under "owner" (the form of
// owner_protection.h: a verifier, never the name). A handle learns the owner
// at open and remembers the exact metadata it saw (its stamp). Every record
// read and write compares the stamp with the file's: when another process
// set or removed the owner since, the handle answers 51 until it is opened
// again, so it never reads sealed bytes as records nor writes plain bytes
// into an encrypted file.
#ifndef CORVANE_ENGINE_OWNER_ACCESS_H
#define CORVANE_ENGINE_OWNER_ACCESS_H

#include <lmdb.h>

#include <cstdint>
#include <string>

#include "owners/owner_protection.h"
#include "storage/file_definition.h"

namespace corvane::engine {

struct Environment;
struct Handle;
struct Request;
class Transaction;

// A handle's view of the file's owner.
struct OwnerView {
  uint8_t mode = owner_mode::kNone;  // the owner mode the handle saw
  bool wrongOwner = false;           // opened without the right name: read-only
  bool hasKey = false;               // an encryption mode with its record key
  RecordKey key;
  std::string stamp;             // the owner metadata the handle saw; empty: none
  uint64_t checkedSnapshot = 0;  // read snapshot whose stamp matched (0: none)
  std::string plain;             // reused buffers for opened and sealed records
  std::string sealed;
  std::string indexKey;  // reused for the key a record gives an index
};

// At open: reads the file's owner and checks the owner name the open sent
// (data buffer, up to its first zero byte or its data length). 0 with the
// view filled; 51 when the name is not the owner's and the mode forbids
// reading; 2 when the owner metadata is damaged. A file without an owner
// ignores any name. When the file has an owner the verifier's work is done
// for every open, name or none, so its time tells nothing about a guess.
int32_t AdmitOwner(Environment& environment, const Request& request, OwnerView& view);

// The same admission for a file whose owner metadata is `stamp` (empty:
// no owner), wherever the file keeps it.
int32_t AdmitStamp(const std::string& stamp, const Request& request, OwnerView& view);

// Whether the handle's view of the owner still matches the file's owner in
// `txn`: 0 or 51 (2 for damaged metadata). The handle's own snapshot, once
// it matched, is not looked at again (OwnerView::checkedSnapshot).
int32_t CheckOwnerCurrent(Handle& handle, MDB_txn* txn);

// The record at `address` as the handle sees it: `record` (its stored
// bytes, as read from the file in `txn`) is replaced by the record itself,
// checked (record_envelope.h): the bytes of a plain envelope, or a sealed
// record opened into the handle's buffer. 0; 51 when the handle's view of
// the owner is stale; 2 when the stored bytes are damaged, shorter than the
// fixed record length, sealed for another address, file or version, or do
// not open.
int32_t PlainRecord(Handle& handle, MDB_txn* txn, uint32_t address, MDB_val& record);

// The bytes to store for a record written at `address`: `record` (the
// record itself) is replaced by its envelope in the handle's buffer (a
// format 1 or 2 file without encryption stores the record as it is). A
// sealed record's version is raised in `txn`; given `version`, it is only
// set there (0 for a file that keeps no versions) and nothing is written:
// the caller writes it with the record (a read snapshot then suffices as
// `txn`). 0; 51 when the view is stale; 101 when memory runs out; an LMDB
// status.
int32_t StoredRecord(Handle& handle, MDB_txn* txn, uint32_t address, MDB_val& record, uint64_t* version = nullptr);

// Along an index: whether `record` (opened by PlainRecord) carries the key
// of the index entry that led to it, `entryKey`. 0, or 2 when it does not
// (an index entry pointed at another record, or bytes damaged), so a
// retrieval never returns a record for a key it does not hold.
int32_t CheckIndexedRecord(Handle& handle, const IndexDefinition& index, const MDB_val& entryKey,
                           const MDB_val& record);

// After a delete of the record at `address` in `txn`: what the file keeps
// about the record beside it (a sealed record's version) goes too. 0 or an
// LMDB status.
int32_t ForgetStoredRecord(Handle& handle, MDB_txn* txn, uint32_t address);

// A new owner as a set-owner request asks for it: its mode, the metadata
// to keep (a verifier, never the name) and, for an encrypting mode, the
// record key.
struct NewOwner {
  uint8_t mode = owner_mode::kNone;
  bool encrypts = false;
  std::string stamp;
  RecordKey key;
};
// The checks every file makes before it changes its owner (41 inside a
// client transaction, 51 for a handle without the right name or an empty
// name, 46 read-only, 1 a mode outside 1..4, 22 a short-form name longer
// than 8 bytes, 50 an owner already set), then the protection built from
// the name: 0 or the status.
int32_t PrepareNewOwner(const Handle& handle, bool inTransaction, const Request& request, NewOwner& owner);
// Once the file keeps the new owner: the handle's view, and the client's
// proof of the name.
void AdoptNewOwner(Handle& handle, NewOwner& owner);
// The checks before an owner is removed: 0, 41, 51 or 46.
int32_t CheckOwnerRemoval(const Handle& handle, bool inTransaction);

// Set owner (29, long-name form 17029; key number = mode - 1) and remove
// owner (30).
int32_t SetOwner(Handle& handle, Transaction* transaction, Request& request);
int32_t ClearOwner(Handle& handle, Transaction* transaction, Request& request);

// For the extended stat's handle reply: the owner mode (0..4) the handle
// sees, and its handle-flag bits (owner mode in 0x0020/0x0040/0x0100,
// 0x0080 for an open without the right name).
uint8_t OwnerModeOfHandle(const Handle& handle);
uint32_t OwnerHandleFlags(const Handle& handle);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_OWNER_ACCESS_H
