// Record chunks on a file: reading parts of a record (operation 23 with key
// number -2), overwriting and appending parts and cutting a record short
// (operation 53). The request forms and the changes themselves are the chunk
// request module's; this file finds the record, keeps the handle's chunk
// place, and stores a changed record with its index entries in one write.
#include <string_view>

#include "entry/operations.h"
#include "protocol/statuses.h"
#include "requests/chunk_request.h"
#include "requests/writes.h"

namespace corvane::engine {

namespace {

std::string_view View(const MDB_val& value) {
  return std::string_view(static_cast<const char*>(value.mv_data), value.mv_size);
}

// A change may grow or shrink a record only where records vary in length,
// and never below the fixed part that every index reads its keys from.
int32_t CheckChangedLength(const FileDefinition& definition, size_t oldLength, size_t newLength) {
  if (newLength != oldLength && !definition.VariableLength()) return status::kChunkIncompatibleFile;
  if (newLength < definition.recordLength) return status::kChunkIncompatibleFile;
  return 0;
}

int32_t RetrieveChunksInto(Handle& handle, Transaction* transaction, Request& request) {
  ChunkRetrieval& parsed = handle.Chunk().retrieval;
  const uint32_t room = request.DataRoom();
  int32_t result = ParseChunkRetrieval(request.data, room, parsed);
  if (result != 0) return result;
  ReadView view(handle, transaction, request.lockBias != 0);
  result = view.Open();
  if (result != 0) return result;
  MDB_val record;
  result = view.Record(parsed.position, record);
  if (result != 0) return result;
  // Without addresses the chunks go over the request, whose entries were
  // copied by the parse, and never beyond the data length given.
  uint32_t delivered = 0;
  result = ReadChunks(View(record), parsed, handle.Chunk().place, request.data, room, delivered);
  if (result != 0 && result != status::kDataLength) return result;
  *request.dataLength = delivered;
  if (!handle.position.current || handle.position.address != parsed.position) {
    const auto& definition = handle.Definition();
    PositionOn(handle, *definition, handle.position.index, parsed.position, static_cast<const uint8_t*>(record.mv_data),
               request);
  }
  return result;
}

}  // namespace

int32_t RetrieveChunks(Handle& handle, Transaction* transaction, Request& request) {
  // The data length tells how many chunk bytes were delivered, so a refused
  // request reports none.
  const int32_t result = RetrieveChunksInto(handle, transaction, request);
  if (result != 0 && result != status::kDataLength) *request.dataLength = 0;
  return result;
}

int32_t UpdateChunks(Handle& handle, Transaction* transaction, Request& request) {
  if (handle.readOnly) return status::kAccessDenied;
  ChunkUpdate& parsed = handle.Chunk().update;
  int32_t result = ParseChunkUpdate(request.data, request.DataRoom(), parsed);
  if (result != 0) return result;
  if (!handle.position.current) return status::kPositionNotSet;
  WriteScope scope(handle, transaction);
  result = scope.Open();
  if (result == 0) result = scope.LockRecord(handle.position.address);
  if (result != 0) return result;
  std::string old, oldStored;
  result = scope.Current(handle.position.address, old, oldStored);
  if (result != 0) return result;
  // The change is made on a copy, so a refused one leaves the record and
  // the handle's chunk place as they were.
  handle.Chunk().record = old;
  ChunkPlace place = handle.Chunk().place;
  result = ApplyChunkUpdate(handle.Chunk().record, handle.position.address, parsed, place);
  if (result == 0) result = CheckChangedLength(*scope.definition(), old.size(), handle.Chunk().record.size());
  if (result == 0) {
    result = ReplaceOne(scope, handle, handle.position.address, old, oldStored,
                        reinterpret_cast<const uint8_t*>(handle.Chunk().record.data()), handle.Chunk().record.size());
  }
  result = scope.Finish(result);
  if (result != 0) return result;
  handle.Chunk().place = place;
  // The key on the current index may have changed with the bytes.
  PositionOn(handle, *scope.definition(), handle.position.index, handle.position.address,
             reinterpret_cast<const uint8_t*>(handle.Chunk().record.data()), request);
  return 0;
}

}  // namespace corvane::engine
