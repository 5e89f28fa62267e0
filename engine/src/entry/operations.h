// The engine's request handlers, one family per file.
#ifndef CORVANE_ENGINE_OPERATIONS_H
#define CORVANE_ENGINE_OPERATIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "entry/request.h"
#include "handles/handles.h"
#include "requests/extended_get.h"
#include "transactions/transactions.h"

namespace corvane::engine {

// Files as wholes (file_requests.cpp).
int32_t OpenFile(Request& request);
int32_t CloseFile(Handle& handle);
int32_t CreateDeleteOrRename(Request& request);
int32_t StatFile(Handle& handle, Transaction* transaction, Request& request);
// The stat reply (15) of a file of `definition` holding `records` records,
// with the number of distinct keys of each index (in the definition's
// order): 0, or 22 when it does not fit the data buffer.
int32_t WriteStatReply(const FileDefinition& definition, uint32_t records, const std::vector<uint32_t>& uniqueValues,
                       Request& request);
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

// The collations a filter of a file may name (bulk_requests.cpp): a file's
// default is the first alternate collating sequence one of its indexes
// carries; a user-defined one is found by its name among them.
CollationLookup FileCollations(const FileDefinition& definition);

// Index creation and removal (index_requests.cpp).
int32_t CreateIndex(Handle& handle, Transaction* transaction, Request& request);
int32_t DropIndex(Handle& handle, Transaction* transaction, Request& request);
// The index a create-index request (31) describes, numbered as it asks (the
// number in the key number, or the lowest free one) for a file of
// `definition`: 0, or 6 for a number taken or out of range, 26 for a file
// with every index number in use, or the definition's parse status.
int32_t ParseNewIndex(const FileDefinition& definition, const Request& request, IndexDefinition& index);

// Shared by the retrievals. Whether an index entry is the one of (key, address).
bool IsEntry(const MDB_val& key, uint32_t address, const std::string& wantedKey, uint32_t wantedAddress);
// Places a record into the data buffer: 22 with its first bytes when it does not fit.
int32_t ReturnRecord(const MDB_val& record, Request& request);
// Readies the handle's position for a move along `index`: positioned along
// another index or none, the current record's key on this one. 0, or 8
// without a current record.
int32_t ContinueAlongIndex(Handle& handle, const IndexDefinition& index, ReadView& view);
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
// `entryKey`, when given, is the record's encoded key on that index (the
// entry a retrieval landed on), taken as it is instead of encoded again.
void PositionOn(Handle& handle, const FileDefinition& definition, int32_t index, uint32_t address,
                const uint8_t* record, Request& request, const MDB_val* entryKey = nullptr);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_OPERATIONS_H
