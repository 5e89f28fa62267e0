// The engine's request handlers, one family per file.
#ifndef CORVANE_ENGINE_OPERATIONS_H
#define CORVANE_ENGINE_OPERATIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "handles.h"
#include "request.h"
#include "transactions.h"

namespace corvane::engine {

// Files as wholes (file_requests.cpp).
int32_t OpenFile(Request& request);
int32_t CloseFile(Handle& handle);
int32_t CreateDeleteOrRename(Request& request);
int32_t StatFile(Handle& handle, Transaction* transaction, Request& request);
int32_t Version(Request& request);

// Record writing (record_writing.cpp).
int32_t InsertRecord(Handle& handle, Transaction* transaction, Request& request);
int32_t UpdateRecord(Handle& handle, Transaction* transaction, Request& request);
int32_t DeleteRecord(Handle& handle, Transaction* transaction, Request& request);

// Retrieval (retrieval.cpp).
int32_t RetrieveAlongIndex(Handle& handle, Transaction* transaction, Request& request);
int32_t StepWithoutIndex(Handle& handle, Transaction* transaction, Request& request);
int32_t GetPosition(Handle& handle, Request& request);
int32_t GetDirect(Handle& handle, Transaction* transaction, Request& request);

// Record chunks: retrieval (23 with key number -2), update, append and
// truncation (53) (chunk_requests.cpp).
int32_t RetrieveChunks(Handle& handle, Transaction* transaction, Request& request);
int32_t UpdateChunks(Handle& handle, Transaction* transaction, Request& request);

// Bulk retrieve (36 to 39) and bulk create (40) (bulk_requests.cpp).
int32_t BulkRetrieve(Handle& handle, Transaction* transaction, Request& request);
int32_t BulkCreate(Handle& handle, Transaction* transaction, Request& request);

// Percentages and fractions: the record at one (44), the one of a record (45)
// (percentage_requests.cpp).
int32_t GetByPercentage(Handle& handle, Transaction* transaction, Request& request);
int32_t FindPercentage(Handle& handle, Transaction* transaction, Request& request);

// Index creation and removal (index_requests.cpp).
int32_t CreateIndex(Handle& handle, Transaction* transaction, Request& request);
int32_t DropIndex(Handle& handle, Transaction* transaction, Request& request);

// Shared by the retrievals. Moves an index cursor to the first entry at or
// after (key, address): false when there is none.
bool SeekAtOrAfter(MDB_cursor* cursor, bool duplicates, const std::string& key, uint32_t address,
                   MDB_val& foundKey, MDB_val& foundValue);
// Whether an index entry is the one of (key, address).
bool IsEntry(const MDB_val& key, const MDB_val& value, const std::string& wantedKey, uint32_t address);
// Places a record into the data buffer: 22 with its first bytes when it does not fit.
int32_t ReturnRecord(const MDB_val& record, Request& request);
// The record at an address: 0, or 43 when there is none.
int32_t FetchRecord(MDB_txn* txn, const Environment& environment, uint32_t address, MDB_val& record);
// File facts: the extended stat (extended_stat.cpp).
int32_t ExtendedStat(Handle& handle, Transaction* transaction, Request& request);

// Client-level requests: current directory (directory_requests.cpp), login
// and logout (login_requests.cpp), continuous operation (continuous_operation.cpp).
int32_t SetDirectory(Request& request);
int32_t GetDirectory(Request& request);
int32_t LoginOrLogout(Request& request);
int32_t ContinuousOperation(Request& request);

// Shared by writing and retrieval: positions the handle on a record along
// an index (-1: in address order) and writes the record's key into the key
// buffer.
void PositionOn(Handle& handle, const FileDefinition& definition, int32_t index, uint32_t address,
                const uint8_t* record, Request& request);

// The keys of a record on every index of a definition, and whether its null
// values keep it out of each.
struct IndexKeys {
  std::vector<std::string> keys;
  std::vector<bool> included;
  void Build(const FileDefinition& definition, const uint8_t* record);
};

// The next record address of a file, as the metadata keeps it.
int32_t LoadNextAddress(MDB_txn* txn, const Environment& environment, uint32_t& next);
int32_t StoreNextAddress(MDB_txn* txn, const Environment& environment, uint32_t next);

// Inserts a record (autoincrement values filled in, the autoincrement state
// advanced, the record sealed for an encrypted file) at address `next` and
// advances it. Refusals (5 with the conflict kept in the handle, 132) come
// before any write; a later failure is an LMDB failure that leaves the write
// transaction to be aborted.
int32_t InsertInTransaction(MDB_txn* txn, Handle& handle, const FileDefinition& definition,
                            std::vector<uint8_t>& record, IndexKeys& keys, uint32_t& next, uint32_t& address);

// Replaces the record at `address` (whose old bytes, opened, are `old`) with
// `length` bytes at `record`, moving its index entries, raising the
// autoincrement state and sealing the record for an encrypted file: 10 for a
// changed key that may not change, 5 for a new key another record holds (the
// conflict kept in the handle), both before any write.
int32_t ReplaceInTransaction(MDB_txn* txn, Handle& handle, const FileDefinition& definition, uint32_t address,
                             const uint8_t* old, uint8_t* record, size_t length, IndexKeys& oldKeys,
                             IndexKeys& newKeys);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_OPERATIONS_H
