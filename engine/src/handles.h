// Open-file handles: the engine's per-open state, referenced from the
// 128-byte position block by slot, generation and a check value.
#ifndef CORVANE_ENGINE_HANDLES_H
#define CORVANE_ENGINE_HANDLES_H

#include <lmdb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chunk_request.h"
#include "environment.h"
#include "extended_get.h"

namespace corvane::engine {

using ClientKey = std::array<uint8_t, 16>;

struct Handle {
  std::mutex mutex;  // one request on a handle at a time
  uint32_t slot = 0;
  uint32_t generation = 0;
  bool closed = false;
  ClientKey client{};
  std::shared_ptr<Environment> environment;
  bool readOnly = false;

  // The read transaction every retrieval reuses (reset between requests),
  // and a cursor per sub-database, renewed with it.
  MDB_txn* readTxn = nullptr;
  std::vector<MDB_cursor*> cursors;  // indexed by database handle

  // The position: the index it runs along (-1 none), the record it is on,
  // that record's key on the index, and whether the record is still there.
  bool positioned = false;
  bool current = false;
  int32_t index = -1;
  uint32_t address = 0;
  std::string key;

  std::string scratch;          // reused key buffers
  std::string scratchOther;
  std::vector<uint8_t> record;  // reused record buffer

  // Chunk requests: where the last chunk ended, the parsed request and the
  // record being changed, kept for reuse.
  ChunkPlace chunkPlace;
  ChunkRetrieval chunkRetrieval;
  ChunkUpdate chunkUpdate;
  std::string chunkRecord;
  // Bulk requests: the parsed descriptor and the addresses inserted.
  ExtendedGetDescriptor bulkDescriptor;
  std::vector<uint32_t> insertedAddresses;

  ~Handle();
};

// Registers a new handle and writes its reference into the position block.
std::shared_ptr<Handle> RegisterHandle(uint8_t* positionBlock, const ClientKey& client,
                                       std::shared_ptr<Environment> environment, bool readOnly);
// The handle a position block refers to, or null (garbage, never filled, closed).
std::shared_ptr<Handle> FindHandle(const uint8_t* positionBlock);
// Closes a handle (its mutex held by the caller) and frees its slot.
void CloseHandle(Handle& handle);
// Every open handle, or those of one client.
std::vector<std::shared_ptr<Handle>> OpenHandles(const ClientKey* client);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_HANDLES_H
