// Record chunks: reading, overwriting and appending parts of the current
// record, and cutting it short.
//
// Each piece of at most 61,440 bytes gets its own descriptor with one entry
// pointing at the caller's bytes; a longer chunk is sent as several pieces,
// every piece after the first continuing where the previous one ended.
#include "file/chunks.h"

#include <algorithm>
#include <cstring>

#include "foundation/allocation.h"
#include "foundation/engine_call.h"
#include "protocol/byte_order.h"

using namespace corvane;

namespace {

uint32_t Subfunction(const ChunkDescriptor* descriptor) {
  return LoadU32(descriptor->bytes, chunk::kDescriptorSubfunction);
}

uint32_t EntryCount(const ChunkDescriptor* descriptor) { return LoadU32(descriptor->bytes, chunk::kDescriptorCount); }

bool CarriesAddresses(const ChunkDescriptor* descriptor) {
  return (Subfunction(descriptor) & chunk::kSubfunctionAddressBit) != 0;
}

// The bytes of the descriptor's entries, as the requests carry them.
size_t EntryBytes(const ChunkDescriptor* descriptor) {
  return static_cast<size_t>(EntryCount(descriptor)) * chunk::kEntrySize;
}

void CopyEntries(const ChunkDescriptor* descriptor, uint8_t* destination) {
  std::memcpy(destination, descriptor->bytes + chunk::kDescriptorEntries, EntryBytes(descriptor));
}

bool IsNextInRecord(int32_t offset) { return static_cast<uint32_t>(offset) == chunk::kOffsetContinue; }

// Stores a failure of a retrieval and gives its result, -1.
int32_t RetrievalFails(CorvaneFile* file, CorvaneStatusCode status) {
  file->lastStatusCode = status;
  return -1;
}

// One piece of a retrieval: at most `size` bytes at `offset` into `buffer`.
int32_t RetrievePiece(CorvaneFile* file, int32_t offset, int32_t length, uint8_t* buffer, int32_t size,
                      CorvaneLockMode lockMode) {
  ChunkDescriptor* descriptor = nullptr;
  CorvaneStatusCode status = AllocateChunkDescriptor(&descriptor);
  if (status == CORVANE_STATUS_SUCCESS) {
    status = AddChunkToDescriptor(descriptor, offset, buffer, std::min(size, length));
  }
  if (status != CORVANE_STATUS_SUCCESS) {
    ReleaseObject(descriptor);
    return RetrievalFails(file, status);
  }
  int32_t delivered =
      SendChunkRetrieve(op::kGetDirect, file, descriptor, buffer, size, lockMode, IsNextInRecord(offset));
  ReleaseObject(descriptor);
  return delivered;
}

// One piece of an update or an append: `length` bytes of `data` at `offset`.
CorvaneStatusCode UpdatePiece(CorvaneFile* file, int32_t offset, const uint8_t* data, int32_t length, bool append) {
  ChunkDescriptor* descriptor = nullptr;
  CorvaneStatusCode status = AllocateChunkDescriptor(&descriptor);
  if (status == CORVANE_STATUS_SUCCESS) {
    status = AddChunkToDescriptor(descriptor, offset, data, length);
  }
  // Bytes said to be there must be: a null pointer with a length is
  // refused (and stored) once the piece itself has passed its checks.
  if (status == CORVANE_STATUS_SUCCESS && data == nullptr && length != 0) {
    status = CORVANE_STATUS_INVALID_POINTER;
    file->lastStatusCode = status;
  }
  if (status == CORVANE_STATUS_SUCCESS) {
    status = SendChunkUpdate(op::kChunkUpdate, file, descriptor, data, length, IsNextInRecord(offset), append);
  }
  ReleaseObject(descriptor);
  return status;
}

// Sends an update or an append in pieces of 61,440 bytes. An append puts
// every piece at the record's end (entry offset 0); an update continues
// each piece after the first where the previous one ended. The first
// failure ends the call; the pieces already sent stay applied.
CorvaneStatusCode UpdateInPieces(CorvaneFile* file, int32_t offset, const void* data, int32_t length, bool append) {
  // Each piece checks the rest in turn: its descriptor, its entry, its
  // bytes, then the file's client.
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  constexpr int32_t kPiece = static_cast<int32_t>(chunk::kMaximumChunkLength);
  const auto* position = static_cast<const uint8_t*>(data);
  while (length > kPiece) {
    CorvaneStatusCode status = UpdatePiece(file, offset, position, kPiece, append);
    if (status != CORVANE_STATUS_SUCCESS) return status;
    length -= kPiece;
    position += kPiece;
    if (!append) offset = -1;
  }
  return UpdatePiece(file, offset, position, length, append);
}

}  // namespace

namespace corvane {

CorvaneStatusCode AllocateChunkDescriptor(ChunkDescriptor** place) {
  CorvaneStatusCode status = AllocateObject(place);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  StoreU32((*place)->bytes, chunk::kDescriptorSubfunction, chunk::kSubfunctionDataInBuffer);
  return CORVANE_STATUS_SUCCESS;
}

CorvaneStatusCode AddChunkToDescriptor(ChunkDescriptor* descriptor, int32_t offset, const void* address,
                                       int32_t length) {
  if (descriptor == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (static_cast<uint32_t>(length) > chunk::kMaximumChunkLength) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  uint32_t count = EntryCount(descriptor);
  if (count + 1 > chunk::kMaximumEntries) return CORVANE_STATUS_OUT_OF_MEMORY;
  // Once the entries carry addresses every entry needs one: the engine
  // reads all of them in the same form.
  if (CarriesAddresses(descriptor) && address == nullptr) return CORVANE_STATUS_INVALID_OPTION;
  size_t entry = chunk::kDescriptorEntries + count * chunk::kEntrySize;
  StoreU32(descriptor->bytes, entry + chunk::kEntryOffset, static_cast<uint32_t>(offset));
  StoreU32(descriptor->bytes, entry + chunk::kEntryLength, static_cast<uint32_t>(length));
  StorePointer(descriptor->bytes, entry + chunk::kEntryAddress, address);
  StoreU32(descriptor->bytes, chunk::kDescriptorCount, count + 1);
  if (address != nullptr) {
    StoreU32(descriptor->bytes, chunk::kDescriptorSubfunction, Subfunction(descriptor) | chunk::kSubfunctionAddressBit);
  }
  return CORVANE_STATUS_SUCCESS;
}

int32_t SendChunkRetrieve(int32_t operation, CorvaneFile* file, const ChunkDescriptor* descriptor, void* buffer,
                          int32_t size, CorvaneLockMode lockMode, bool nextInRecord) {
  if (file == nullptr) return -1;
  if (file->client == nullptr || descriptor == nullptr) {
    return RetrievalFails(file, CORVANE_STATUS_INVALID_POINTER);
  }
  if (size < 0) return RetrievalFails(file, CORVANE_STATUS_INVALID_OPTION);
  CorvaneStatusCode status = ApplyLockMode(&operation, lockMode);
  if (status != CORVANE_STATUS_SUCCESS) return RetrievalFails(file, status);
  // A buffer said to have room must be there; this comes after the checks
  // of the arguments, so a refused size or lock mode reports itself. A null
  // buffer of size 0 asks for nothing and is sent in the form without
  // addresses.
  if (buffer == nullptr && size != 0) {
    return RetrievalFails(file, CORVANE_STATUS_INVALID_POINTER);
  }

  // A chunk read at an explicit offset starts a new run on the current
  // record: its cursor position is fetched and saved for the pieces and
  // calls that continue it. The cursor request stores its own status.
  if (!nextInRecord) {
    file->savedChunkPosition = static_cast<uint32_t>(CorvaneFileGetCursorPosition(file));
    if (file->savedChunkPosition == chunk::kOffsetContinue) return -1;
  }

  size_t requestLength = chunk::kRetrieveEntries + EntryBytes(descriptor);
  if (requestLength > chunk::kRetrieveMaximumLength) {
    return RetrievalFails(file, CORVANE_STATUS_INTERNAL_ERROR);
  }
  // The request buffer is a whole engine buffer: in the form without
  // addresses the chunk's bytes come back in it.
  auto* request = static_cast<uint8_t*>(AllocateZeroed(chunk::kRetrieveMaximumLength));
  if (request == nullptr) return RetrievalFails(file, CORVANE_STATUS_OUT_OF_MEMORY);
  uint32_t subfunction = Subfunction(descriptor) + (nextInRecord ? chunk::kNextInRecordBias : 0);
  StoreU32(request, chunk::kRetrievePosition, file->savedChunkPosition);
  StoreU32(request, chunk::kRetrieveSubfunction, subfunction);
  StoreU32(request, chunk::kRetrieveCount, EntryCount(descriptor));
  CopyEntries(descriptor, request + chunk::kRetrieveEntries);

  uint32_t dataLength = static_cast<uint32_t>(requestLength);
  status = InvokeEngineOnFile(file, operation, request, &dataLength, nullptr, op::kChunkKeyNumber);
  // Whatever the status, the count is the engine's length, bounded by the
  // caller's room.
  uint32_t room = static_cast<uint32_t>(size);
  uint32_t delivered = std::min(dataLength, room);
  if (!CarriesAddresses(descriptor) && buffer != nullptr) {
    if (dataLength > room && status == CORVANE_STATUS_SUCCESS) {
      status = CORVANE_STATUS_DATA_LENGTH_ERROR;
    }
    // Never copy more than the request buffer holds, whatever length the
    // engine claims.
    delivered = std::min(delivered, chunk::kRetrieveMaximumLength);
    std::memcpy(buffer, request, delivered);
  }
  ReleaseBlock(request);
  file->lastStatusCode = status;
  return static_cast<int32_t>(delivered);
}

CorvaneStatusCode SendChunkUpdate(int32_t operation, CorvaneFile* file, const ChunkDescriptor* descriptor,
                                  const void* data, int32_t length, bool nextInRecord, bool append) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (file->client == nullptr || descriptor == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  if (static_cast<uint32_t>(length) > chunk::kMaximumChunkLength) {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  if (nextInRecord && append) return CORVANE_STATUS_INTERNAL_ERROR;
  uint32_t subfunction =
      Subfunction(descriptor) + (nextInRecord ? chunk::kNextInRecordBias : 0) + (append ? chunk::kAppendBias : 0);

  size_t requestLength = chunk::kUpdateEntries + EntryBytes(descriptor);
  if (requestLength > chunk::kUpdateMaximumLength) return CORVANE_STATUS_INTERNAL_ERROR;
  size_t dataBytes = data != nullptr ? static_cast<size_t>(length) : 0;
  if (requestLength + dataBytes > chunk::kUpdateMaximumLength) {
    return CORVANE_STATUS_DATA_LENGTH_ERROR;
  }
  auto* request = static_cast<uint8_t*>(AllocateZeroed(requestLength + dataBytes));
  if (request == nullptr) return CORVANE_STATUS_OUT_OF_MEMORY;
  StoreU32(request, chunk::kUpdateSubfunction, subfunction);
  StoreU32(request, chunk::kUpdateCount, EntryCount(descriptor));
  CopyEntries(descriptor, request + chunk::kUpdateEntries);
  if (dataBytes != 0) std::memcpy(request + requestLength, data, dataBytes);

  // The keyed call with no key: the file's key buffer goes along unchanged
  // and the current index stays what it is.
  uint32_t dataLength = static_cast<uint32_t>(requestLength + dataBytes);
  CorvaneStatusCode status = InvokeFileEngine(file, operation, request, &dataLength, nullptr, 0, file->currentIndex);
  ReleaseBlock(request);
  return status;
}

}  // namespace corvane

extern "C" {

int32_t CorvaneFileRecordRetrieveChunk(CorvaneFile* file, int32_t offset, int32_t length, void* buffer, int32_t size,
                                       CorvaneLockMode lockMode) {
  // Each piece checks the rest in turn: its descriptor, its entry, the
  // file's client, the size, the lock mode and the buffer.
  if (file == nullptr) return -1;
  constexpr int32_t kPiece = static_cast<int32_t>(chunk::kMaximumChunkLength);
  auto* position = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;
  while (length > kPiece && size > kPiece) {
    int32_t piece = RetrievePiece(file, offset, kPiece, position, kPiece, lockMode);
    if (piece != kPiece) return piece == -1 ? -1 : delivered + piece;
    length -= kPiece;
    size -= kPiece;
    delivered += kPiece;
    position += kPiece;
    offset = -1;
  }
  int32_t piece = RetrievePiece(file, offset, length, position, size, lockMode);
  return piece == -1 ? -1 : delivered + piece;
}

CorvaneStatusCode CorvaneFileRecordUpdateChunk(CorvaneFile* file, int32_t offset, const void* data, int32_t length) {
  return UpdateInPieces(file, offset, data, length, false);
}

CorvaneStatusCode CorvaneFileRecordAppendChunk(CorvaneFile* file, const void* data, int32_t length) {
  return UpdateInPieces(file, 0, data, length, true);
}

CorvaneStatusCode CorvaneFileRecordTruncate(CorvaneFile* file, int32_t offset) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (file->client == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  uint8_t request[chunk::kTruncateSize];
  uint32_t subfunction = chunk::kSubfunctionTruncate + (IsNextInRecord(offset) ? chunk::kNextInRecordBias : 0);
  StoreU32(request, chunk::kTruncateSubfunction, subfunction);
  StoreI32(request, chunk::kTruncateOffset, offset);
  // Sent along the current index with the file's key buffer; the current
  // index is the key number and so stays as it is.
  uint32_t dataLength = chunk::kTruncateSize;
  return InvokeEngineOnFile(file, op::kChunkUpdate, request, &dataLength, file->keyBuffer,
                            KeyNumberForIndex(file->currentIndex));
}

}  // extern "C"
