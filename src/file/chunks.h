// Chunk descriptors and the two chunk requests built from them.
//
// A descriptor is a working block laid out as the descriptor part of the
// engine's chunk requests: subfunction, entry count, then entries of
// (offset, length, address). The exported chunk functions always send one
// entry of at most 61,440 bytes; a longer chunk goes in several pieces.
#ifndef CORVANE_FILE_CHUNKS_H
#define CORVANE_FILE_CHUNKS_H

#include <cstdint>

#include "corvaneC.h"
#include "file/file.h"
#include "protocol/engine_formats.h"

namespace corvane {

struct ChunkDescriptor {
  uint8_t bytes[chunk::kDescriptorSize];
};

// Allocates an empty descriptor (subfunction 0x80000000, no entries) into
// *place: 2007 for a null place, 101 (place set to null) when memory is
// exhausted. Released with ReleaseObject.
CorvaneStatusCode AllocateChunkDescriptor(ChunkDescriptor** place);

// Adds one entry. 2007 for a null descriptor; 2002 for a length above
// 61,440 or negative; 101 when the descriptor is full; 2002 for a null
// address once the entries carry addresses. The first address switches the
// descriptor to the form with addresses.
CorvaneStatusCode AddChunkToDescriptor(ChunkDescriptor* descriptor, int32_t offset, const void* address,
                                       int32_t length);

// Sends a chunk retrieval (operation plus lock bias, key number -2) for the
// descriptor's entries and answers the bytes delivered, at most `size`, or
// -1. With `nextInRecord` the saved chunk position of the file is used with
// the next-in-record bias; otherwise the current record's cursor position is
// fetched and saved first. A null buffer with a non-zero size is refused
// (2007) after the size and lock mode checks. The status is always stored in
// the file once the file is known.
int32_t SendChunkRetrieve(int32_t operation, CorvaneFile* file, const ChunkDescriptor* descriptor, void* buffer,
                          int32_t size, CorvaneLockMode lockMode, bool nextInRecord);

// Sends a chunk update (operation 53 along the file's current index) for the
// descriptor's entries followed by `length` bytes of `data` (none when data
// is null). The next-in-record and append biases exclude each other (2000).
// The status is returned; only a file without client or a null descriptor
// stores one (2007).
CorvaneStatusCode SendChunkUpdate(int32_t operation, CorvaneFile* file, const ChunkDescriptor* descriptor,
                                  const void* data, int32_t length, bool nextInRecord, bool append);

}  // namespace corvane

#endif  // CORVANE_FILE_CHUNKS_H
