// Chunk requests: parsing them against the data length and applying them to
// a record.
#include "requests/chunk_request.h"

#include <algorithm>
#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"

namespace corvane::engine {
namespace {

namespace layout = corvane::chunk;

// The largest record a chunk may make: offsets are 32-bit and 0xFFFFFFFF
// stands for "continue", so the end of a record must stay below it.
constexpr uint64_t kLargestRecord = layout::kOffsetContinue - 1;

// Both modifier bits at once: the update parser strips them to find the base subfunction, then
// tests each bit on its own because a request may carry only one.
constexpr uint32_t kBiases = layout::kNextInRecordBias | layout::kAppendBias;

// The caller must already have checked that `length` reaches `entriesAt`, or the unsigned
// subtraction would wrap. The product is taken in 64 bits so a large count cannot wrap into a
// small size. A count of 0 fits.
bool EntriesFit(uint32_t length, size_t entriesAt, uint32_t count) {
  return count <= layout::kMaximumEntries && length - entriesAt >= uint64_t{count} * layout::kEntrySize;
}

// Reads `count` entries at `entriesAt`; 22 for a chunk above 61,440 bytes.
int32_t ReadEntries(const uint8_t* data, size_t entriesAt, uint32_t count, std::vector<ChunkEntry>& entries) {
  entries.clear();
  // Callers run EntriesFit first, so `count` is bounded here and a false count cannot force a huge
  // reservation.
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = entriesAt + size_t{i} * layout::kEntrySize;
    ChunkEntry entry;
    entry.offset = LoadU32(data, at + layout::kEntryOffset);
    entry.length = LoadU32(data, at + layout::kEntryLength);
    entry.address = LoadU64(data, at + layout::kEntryAddress);
    // Entries read before the refused one stay in the vector, so callers must not use it unless
    // the status is success.
    if (entry.length > layout::kMaximumChunkLength) return status::kDataLength;
    entries.push_back(entry);
  }
  return status::kSuccess;
}

// An entry of length 0 moves no bytes and may therefore leave its address 0.
bool MissingAddress(const std::vector<ChunkEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const ChunkEntry& e) { return e.length != 0 && e.address == 0; });
}

// An entry of the address form carries the caller's pointer as a 64-bit number.
uint8_t* AddressOf(uint64_t address) {
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));  // NOLINT(performance-no-int-to-ptr)
}

// Where the first entry continues from: the end of the last chunk operation
// on this record, if there was one.
int32_t ContinuedEnd(const ChunkPlace& place, uint32_t position, uint64_t& end) {
  // The position test is what keeps a place left over from another record from being continued
  // here. `end` is written only on success.
  if (!place.known || place.position != position) return status::kChunkCannotGetNext;
  end = place.end;
  return status::kSuccess;
}

// The offset entry i starts at, given where the previous chunk ended.
int32_t EntryStart(const ChunkEntry& entry, bool continues, const ChunkPlace& place, uint32_t position, bool first,
                   uint64_t previousEnd, uint64_t& start) {
  // `continues` overrides an explicit offset. For entries (offset 100, length 50) and (0xFFFFFFFF,
  // length 20) the second starts at 150, taken from `previousEnd`; only a first entry looks at the
  // handle's place.
  if (!continues && entry.offset != layout::kOffsetContinue) {
    start = entry.offset;
    return status::kSuccess;
  }
  if (first) return ContinuedEnd(place, position, start);
  start = previousEnd;
  return status::kSuccess;
}

}  // namespace

// Fills `out` step by step, so its contents count only when success is returned. The record itself
// is not consulted: offsets are checked later, by ReadChunks.
int32_t ParseChunkRetrieval(const uint8_t* data, uint32_t length, ChunkRetrieval& out) {
  if (data == nullptr || length < layout::kRetrieveEntries) {
    return status::kInvalidGetExpression;
  }
  const uint32_t subfunction = LoadU32(data, layout::kRetrieveSubfunction);
  // Only the next-in-record bit is removed. An append bit stays in `base` and fails the comparison
  // below, since a retrieval has nothing to append.
  const uint32_t base = subfunction & ~layout::kNextInRecordBias;
  if (base != layout::kSubfunctionDataInBuffer && base != layout::kSubfunctionWithAddresses) {
    return status::kInvalidGetExpression;
  }
  const uint32_t count = LoadU32(data, layout::kRetrieveCount);
  if (!EntriesFit(length, layout::kRetrieveEntries, count)) {
    return status::kInvalidGetExpression;
  }
  out.position = LoadU32(data, layout::kRetrievePosition);
  out.nextInRecord = (subfunction & layout::kNextInRecordBias) != 0;
  out.withAddresses = base == layout::kSubfunctionWithAddresses;
  const int32_t status = ReadEntries(data, layout::kRetrieveEntries, count, out.entries);
  if (status != status::kSuccess) return status;
  // Without the address form the entries' address fields are ignored, whatever they hold.
  if (out.withAddresses && MissingAddress(out.entries)) {
    return status::kInvalidGetExpression;
  }
  return status::kSuccess;
}

// Sorts the request into truncate, append or write and settles where each entry's bytes come from,
// so that ApplyChunkUpdate only has to copy from `entry.bytes`.
int32_t ParseChunkUpdate(const uint8_t* data, uint32_t length, ChunkUpdate& out) {
  if (data == nullptr || length < layout::kUpdateEntries) {
    return status::kInvalidGetExpression;
  }
  const uint32_t subfunction = LoadU32(data, layout::kUpdateSubfunction);
  const uint32_t base = subfunction & ~kBiases;
  const bool next = (subfunction & layout::kNextInRecordBias) != 0;
  const bool append = (subfunction & layout::kAppendBias) != 0;
  // One bias places the chunk at the last chunk's end, the other at the record's end; a request
  // cannot ask for both.
  if (next && append) return status::kInvalidGetExpression;

  if (base == layout::kSubfunctionTruncate) {
    if (append) return status::kInvalidGetExpression;
    out.change = ChunkChange::kTruncate;
    out.nextInRecord = next;
    out.withAddresses = false;
    out.entries.clear();
    // Stored even with the next-in-record bias, in which case ApplyChunkUpdate replaces it with
    // the end of the last chunk.
    out.truncateOffset = LoadU32(data, layout::kTruncateOffset);
    return status::kSuccess;
  }
  if (base != layout::kSubfunctionDataInBuffer && base != layout::kSubfunctionWithAddresses) {
    return status::kInvalidGetExpression;
  }
  const uint32_t count = LoadU32(data, layout::kUpdateCount);
  if (!EntriesFit(length, layout::kUpdateEntries, count)) {
    return status::kInvalidGetExpression;
  }
  const int32_t status = ReadEntries(data, layout::kUpdateEntries, count, out.entries);
  if (status != status::kSuccess) return status;

  // Where the bytes are: after the entries, or at the addresses.
  const size_t bytesAt = layout::kUpdateEntries + size_t{count} * layout::kEntrySize;
  // Cannot wrap: EntriesFit has shown that the entries end within `length`.
  const size_t carried = length - bytesAt;
  uint64_t wanted = 0;
  for (const ChunkEntry& entry : out.entries) wanted += entry.length;
  const bool withAddresses = base == layout::kSubfunctionWithAddresses;
  const bool inBuffer = carried >= wanted;
  // The address form may carry all of its bytes or none. With entries of 100 and 50 bytes, 150 or
  // more carried bytes are used from the buffer, 0 means reading at the addresses, and 80 is
  // refused. Addresses are only required when nothing is carried.
  if (!inBuffer && (!withAddresses || carried != 0 || MissingAddress(out.entries))) {
    return status::kInvalidGetExpression;
  }
  size_t at = bytesAt;
  for (ChunkEntry& entry : out.entries) {
    // Carried chunks lie back to back in entry order, so `at` advances by each length; a 100-byte
    // first entry puts the second at `bytesAt` + 100.
    entry.bytes = inBuffer ? data + at : AddressOf(entry.address);
    at += entry.length;
  }
  out.change = append ? ChunkChange::kAppend : ChunkChange::kWrite;
  out.nextInRecord = next;
  out.withAddresses = withAddresses;
  out.truncateOffset = 0;
  return status::kSuccess;
}

int32_t ReadChunk(std::string_view record, uint32_t offset, uint32_t length, uint8_t* out, uint32_t& delivered) {
  delivered = 0;
  // An offset equal to the size is allowed and delivers 0 bytes; the check also keeps the
  // subtraction below from wrapping. With 100 bytes in the record, offset 90 and length 50 deliver
  // 10.
  if (offset > record.size()) return status::kChunkOffsetTooLong;
  const size_t available = std::min<size_t>(length, record.size() - offset);
  // The test matters because `out` may be null when there is nothing to copy.
  if (available != 0) std::memcpy(out, record.data() + offset, available);
  delivered = static_cast<uint32_t>(available);
  return status::kSuccess;
}

int32_t WriteChunk(std::string& record, uint32_t offset, const uint8_t* bytes, uint32_t length) {
  // Starting exactly at the end is allowed, starting beyond it is not, so a write never leaves a
  // gap of unset bytes.
  if (offset > record.size()) return status::kChunkOffsetTooLong;
  // Added in 64 bits: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass.
  if (uint64_t{offset} + length > kLargestRecord) return status::kDataLength;
  // Only ever grows the record; a write that ends inside it keeps the tail.
  if (offset + size_t{length} > record.size()) record.resize(offset + size_t{length});
  if (length != 0) std::memcpy(record.data() + offset, bytes, length);
  return status::kSuccess;
}

int32_t AppendChunk(std::string& record, const uint8_t* bytes, uint32_t length) {
  if (uint64_t{record.size()} + length > kLargestRecord) return status::kDataLength;
  if (length != 0) record.append(reinterpret_cast<const char*>(bytes), length);
  return status::kSuccess;
}

// Cutting at the current size succeeds and changes nothing. The check keeps resize from
// lengthening the record.
int32_t TruncateRecord(std::string& record, uint32_t offset) {
  if (offset > record.size()) return status::kChunkOffsetTooLong;
  record.resize(offset);
  return status::kSuccess;
}

// Works in two passes over the entries: the first finds every start and refuses bad ones, the
// second copies. `place` changes only after both, so a refused request leaves it as it was.
int32_t ReadChunks(std::string_view record, const ChunkRetrieval& request, ChunkPlace& place, uint8_t* out, size_t room,
                   uint32_t& delivered) {
  delivered = 0;
  if (out == nullptr) room = 0;
  // Every entry's start is known before anything is delivered: a chunk that
  // runs short moves the next continuing one, and an offset beyond the end
  // refuses the request whole.
  uint64_t end = 0;
  for (size_t i = 0; i < request.entries.size(); ++i) {
    const ChunkEntry& entry = request.entries[i];
    uint64_t start = 0;
    const int32_t status =
        EntryStart(entry, request.nextInRecord && i == 0, place, request.position, i == 0, end, start);
    if (status != status::kSuccess) return status;
    if (start > record.size()) return status::kChunkOffsetTooLong;
    // The end is where the existing bytes stop, not where the entry asked to stop. In a 100-byte
    // record, offset 80 with length 50 ends at 100, so a continuing entry starts at 100 and
    // delivers nothing.
    end = start + std::min<uint64_t>(entry.length, record.size() - start);
  }

  int32_t status = status::kSuccess;
  size_t total = 0;
  end = 0;
  for (size_t i = 0; i < request.entries.size(); ++i) {
    const ChunkEntry& entry = request.entries[i];
    uint64_t start = 0;
    // The status can be dropped: the first pass accepted the same inputs, and `place` has not
    // moved since.
    EntryStart(entry, request.nextInRecord && i == 0, place, request.position, i == 0, end, start);
    // What exists of the chunk; only that has to fit the room.
    uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(entry.length, record.size() - start));
    uint8_t* target = AddressOf(entry.address);
    if (!request.withAddresses) {
      // With room for 100 bytes and two chunks of 60, the second is trimmed to 40 and the status
      // becomes 22. `total` never exceeds `room` here, so the subtraction cannot wrap.
      if (length > room - total) {
        length = static_cast<uint32_t>(room - total);
        status = status::kDataLength;
      }
      target = out + total;
    }
    uint32_t placed = 0;
    ReadChunk(record, static_cast<uint32_t>(start), length, target, placed);
    total += placed;
    end = start + placed;
    // Later chunks are not tried once one was trimmed, so the delivered bytes have no hole and
    // `end` marks the last byte placed.
    if (status != status::kSuccess) break;
  }
  // After a trimmed delivery the place is just past what was delivered, so a continuing request
  // picks up the remainder. A request without entries leaves the place alone.
  if (!request.entries.empty()) place = ChunkPlace{true, request.position, static_cast<uint32_t>(end)};
  delivered = static_cast<uint32_t>(total);
  return status;
}

int32_t ApplyChunkUpdate(std::string& record, uint32_t position, const ChunkUpdate& request, ChunkPlace& place) {
  if (request.change == ChunkChange::kTruncate) {
    uint64_t cut = request.truncateOffset;
    if (request.nextInRecord) {
      const int32_t status = ContinuedEnd(place, position, cut);
      if (status != status::kSuccess) return status;
    }
    // Tested again here because a continued cut comes from the handle's place, and the record may
    // have become shorter since that was noted.
    if (cut > record.size()) return status::kChunkOffsetTooLong;
    TruncateRecord(record, static_cast<uint32_t>(cut));
    place = ChunkPlace{true, position, static_cast<uint32_t>(cut)};
    return status::kSuccess;
  }

  // Check the whole change against the record's size as it grows, then apply.
  uint64_t size = record.size();
  uint64_t end = 0;
  for (size_t i = 0; i < request.entries.size(); ++i) {
    const ChunkEntry& entry = request.entries[i];
    // Appends start at the running size, so several entries in one request follow one another.
    uint64_t start = size;
    if (request.change == ChunkChange::kWrite) {
      const int32_t status = EntryStart(entry, request.nextInRecord && i == 0, place, position, i == 0, end, start);
      if (status != status::kSuccess) return status;
      // Compared with the size as earlier entries leave it: on a 100-byte record, (100, 50) then
      // (150, 20) is accepted, the size going 100, 150, 170.
      if (start > size) return status::kChunkOffsetTooLong;
    }
    end = start + entry.length;
    if (end > kLargestRecord) return status::kDataLength;
    // The maximum, because overwriting inside the record does not shorten it.
    size = std::max(size, end);
  }

  // The second pass must compute the same starts as the first, so `end` begins at 0 again and
  // `place` is still unchanged. That is why the statuses below are not looked at.
  end = 0;
  for (size_t i = 0; i < request.entries.size(); ++i) {
    const ChunkEntry& entry = request.entries[i];
    if (request.change == ChunkChange::kAppend) {
      AppendChunk(record, entry.bytes, entry.length);
      end = record.size();
      continue;
    }
    uint64_t start = 0;
    EntryStart(entry, request.nextInRecord && i == 0, place, position, i == 0, end, start);
    WriteChunk(record, static_cast<uint32_t>(start), entry.bytes, entry.length);
    end = start + entry.length;
  }
  // `end` fits 32 bits because the first pass held every chunk's end to kLargestRecord.
  if (!request.entries.empty()) place = ChunkPlace{true, position, static_cast<uint32_t>(end)};
  return status::kSuccess;
}

}  // namespace corvane::engine
