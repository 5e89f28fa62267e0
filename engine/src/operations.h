// The engine's request handlers, one family per file.
#ifndef CORVANE_ENGINE_OPERATIONS_H
#define CORVANE_ENGINE_OPERATIONS_H

#include <cstdint>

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

// Index creation and removal (index_requests.cpp).
int32_t CreateIndex(Handle& handle, Transaction* transaction, Request& request);
int32_t DropIndex(Handle& handle, Transaction* transaction, Request& request);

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

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_OPERATIONS_H
