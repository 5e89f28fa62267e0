// Chunk requests: the retrieval of parts of a record and the update,
// append and truncation of parts, parsed and then served on a record.
//
// Input: a mode byte (bit 0: an update, else a retrieval; bit 1: an earlier
// chunk operation on the record is known), a 32-bit offset where it ended,
// a 16-bit record length and the record's bytes, a 16-bit room for the
// bytes a retrieval delivers, then the data buffer of the request, placed in
// a buffer of exactly its length.
//
// Entries that carry addresses name the caller's memory; here they are all
// pointed at one scratch buffer of the longest chunk, so that what the
// engine reads or writes through them stays in memory the target owns.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/engine_formats.h"
#include "requests/chunk_request.h"
#include "support/fuzz_input.h"

namespace {

using namespace corvane;
using namespace corvane::fuzz;

constexpr uint32_t kPosition = 77;
// An update is applied only while the record it makes stays this small.
constexpr uint64_t kLargestAppliedGrowth = 1 << 22;

uint64_t ScratchAddress(ExactBuffer& scratch) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(scratch.data()));
}

void Retrieve(const ExactBuffer& request, const std::string& record, engine::ChunkPlace place, uint16_t room) {
  engine::ChunkRetrieval retrieval;
  if (engine::ParseChunkRetrieval(request.data(), static_cast<uint32_t>(request.size()), retrieval) != 0) {
    return;
  }
  Check(retrieval.entries.size() <= chunk::kMaximumEntries, "a retrieval of too many entries was accepted");
  ExactBuffer scratch(chunk::kMaximumChunkLength);
  for (engine::ChunkEntry& entry : retrieval.entries) {
    Check(entry.length <= chunk::kMaximumChunkLength, "a chunk above the longest was accepted");
    if (retrieval.withAddresses) entry.address = ScratchAddress(scratch);
  }
  ExactBuffer out(room);
  uint32_t delivered = 0;
  engine::ReadChunks(record, retrieval, place, out.data(), out.size(), delivered);
  if (!retrieval.withAddresses) Check(delivered <= room, "a retrieval delivered more than its room");
  if (place.known) Check(place.end <= record.size(), "a retrieval ended past the record");
}

void Update(const ExactBuffer& request, std::string record, engine::ChunkPlace place) {
  engine::ChunkUpdate update;
  if (engine::ParseChunkUpdate(request.data(), static_cast<uint32_t>(request.size()), update) != 0) return;
  ExactBuffer scratch(chunk::kMaximumChunkLength);
  const uint8_t* begin = request.data();
  const uint8_t* end = begin + request.size();
  uint64_t growth = 0;
  for (engine::ChunkEntry& entry : update.entries) {
    growth += entry.length;
    const bool inRequest = entry.bytes >= begin && entry.bytes <= end;
    if (inRequest) {
      Check(entry.length <= static_cast<size_t>(end - entry.bytes), "a chunk's bytes run past its request");
    } else {
      Check(update.withAddresses, "a chunk's bytes lie outside a request that carries no addresses");
      entry.bytes = scratch.data();
    }
  }
  if (growth > kLargestAppliedGrowth) return;
  const std::string before = record;
  const engine::ChunkPlace placeBefore = place;
  if (engine::ApplyChunkUpdate(record, kPosition, update, place) != 0) {
    Check(record == before, "a change refused was applied in part");
    Check(place.known == placeBefore.known && place.end == placeBefore.end, "a change refused moved the place");
    return;
  }
  Check(record.size() < chunk::kOffsetContinue, "a record grew past the largest a chunk may make");
  Check(!place.known || place.end <= record.size(), "a change ended past the record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t mode = input.U8();
  engine::ChunkPlace place;
  place.known = (mode & 2) != 0;
  place.position = kPosition;
  place.end = input.U32();
  const std::vector<uint8_t> recordBytes = input.Run16();
  const uint16_t room = input.U16();
  const std::vector<uint8_t> requestBytes = input.Rest();
  const ExactBuffer request(requestBytes.data(), requestBytes.size());
  std::string record(recordBytes.begin(), recordBytes.end());
  // A place is never past the end of the record it was taken on.
  if (place.end > record.size()) place.end = static_cast<uint32_t>(record.size());
  if ((mode & 1) != 0) {
    Update(request, std::move(record), place);
  } else {
    Retrieve(request, record, place, room);
  }
  return 0;
}
