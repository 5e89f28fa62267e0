// Chunk requests: reading parts of a long record (operation 23 with key
// number -2), overwriting and appending parts (operation 53) and cutting a
// record short (operation 53, truncation form).
//
// A request is parsed whole and checked against the data length before any
// byte of the record is touched, and a change that cannot be applied whole
// is not applied at all. A change is applied to a record the caller holds
// in a std::string; reads take a view, so a record is read where it lies.
// These routines know nothing of files or handles beyond the
// ChunkPlace the caller keeps for each handle.
//
// Offsets. An entry's offset 0xFFFFFFFF continues where the previous chunk
// ended: the previous entry of the same request, or for the first entry the
// last chunk operation on the same record. The next-in-record bias
// (0x40000000) makes the first entry continue so whatever its offset says.
// Continuing without an earlier chunk operation on that record gives 106.
//
// Statuses. 62 for a request whose shape lies (a header cut short, an
// unknown subfunction, both biases, more than 5,119 entries, entries or data
// reaching beyond the data length, an address form entry without an
// address); 22 where a length is the problem (a chunk longer than 61,440
// bytes, a record that would grow past 4 GiB, chunks that do not fit the
// caller's data buffer); 103 for an offset beyond the record's end.
#ifndef CORVANE_ENGINE_CHUNK_REQUEST_H
#define CORVANE_ENGINE_CHUNK_REQUEST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::engine {

struct ChunkEntry {
  uint32_t offset = 0;  // 0xFFFFFFFF: where the previous chunk ended
  uint32_t length = 0;
  uint64_t address = 0;            // the caller's bytes, or 0
  const uint8_t* bytes = nullptr;  // update: where this chunk's bytes are read
};

// Where the last chunk operation on a handle ended: kept by the caller per
// handle, reset (or left to go stale) when the handle moves to another
// record; a place of another record is never continued.
struct ChunkPlace {
  bool known = false;
  uint32_t position = 0;  // the record's cursor position
  uint32_t end = 0;       // offset just past the last chunk
};

struct ChunkRetrieval {
  uint32_t position = 0;  // the record to read
  bool nextInRecord = false;
  bool withAddresses = false;  // bytes go to the entries' addresses
  std::vector<ChunkEntry> entries;
};

enum class ChunkChange : uint8_t { kWrite, kAppend, kTruncate };

struct ChunkUpdate {
  ChunkChange change = ChunkChange::kWrite;
  bool nextInRecord = false;
  bool withAddresses = false;
  std::vector<ChunkEntry> entries;  // write and append
  uint32_t truncateOffset = 0;      // truncate without the bias
};

// The retrieval request: position, subfunction (0x80000000 or 0x80000001,
// optionally with the next-in-record bias), count, entries.
int32_t ParseChunkRetrieval(const uint8_t* data, uint32_t length, ChunkRetrieval& out);

// The update request (subfunction with at most one of the biases, count,
// entries, then the bytes) or the truncation request (0x80000004 or
// 0xC0000004, offset). The bytes follow the entries when the entries carry
// no addresses. With addresses they are read at the addresses, unless the
// request also carries them after the entries (the library copies them
// there), in which case that copy is used and nothing outside the data
// buffer is read. The entries then point into `data`, which must outlive
// their use.
int32_t ParseChunkUpdate(const uint8_t* data, uint32_t length, ChunkUpdate& out);

// One chunk of a record. Reading at the end delivers nothing; a chunk that
// runs past the end delivers what exists. Writing past the end extends the
// record; writing or truncating at an offset beyond the end gives 103.
int32_t ReadChunk(std::string_view record, uint32_t offset, uint32_t length, uint8_t* out, uint32_t& delivered);
int32_t WriteChunk(std::string& record, uint32_t offset, const uint8_t* bytes, uint32_t length);
int32_t AppendChunk(std::string& record, const uint8_t* bytes, uint32_t length);
int32_t TruncateRecord(std::string& record, uint32_t offset);

// Serves a retrieval on the record it names. Without addresses the chunks
// are placed one after another in the `room` bytes at `out` (when they do
// not all fit, what fits is delivered with 22); with addresses each goes to
// its entry's address. `delivered` is the number of bytes placed. The place
// moves to where the last chunk delivered ended.
int32_t ReadChunks(std::string_view record, const ChunkRetrieval& request, ChunkPlace& place, uint8_t* out, size_t room,
                   uint32_t& delivered);

// Applies an update or truncation to the record at `position`, whole or not
// at all; the place moves to where the last chunk ended (after an append, the
// record's end; after a truncation, the cut).
int32_t ApplyChunkUpdate(std::string& record, uint32_t position, const ChunkUpdate& request, ChunkPlace& place);

// A handle's chunk state: where its last chunk ended, and the parsed
// request and the record being changed, kept for reuse.
struct ChunkState {
  ChunkPlace place;
  ChunkRetrieval retrieval;
  ChunkUpdate update;
  std::string record;
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_CHUNK_REQUEST_H
