// Chunk requests: parsing against the data length, and reading, writing,
// appending and truncating records by them.
#include "requests/chunk_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "request_bytes.h"

namespace corvane::engine::test {
namespace {

namespace st = status;
namespace ch = corvane::chunk;

// As an offset, this value (-1 as unsigned) asks for the place where the previous chunk ended
// instead of naming a byte.
constexpr uint32_t kContinue = ch::kOffsetContinue;
constexpr uint32_t kRead = ch::kSubfunctionDataInBuffer;
constexpr uint32_t kReadAt = ch::kSubfunctionWithAddresses;
// The two biases are added to kRead, kReadAt or kTruncate. Retrievals take just kNext; updates
// take either one, but not both at once, and truncation refuses kAppend.
constexpr uint32_t kNext = ch::kNextInRecordBias;
constexpr uint32_t kAppend = ch::kAppendBias;
constexpr uint32_t kTruncate = ch::kSubfunctionTruncate;

// One chunk descriptor as the tests spell it. The address defaults to 0, so entries for the
// data-in-buffer form can be written as {offset, length}.
struct Entry {
  uint32_t offset;
  uint32_t length;
  uint64_t address = 0;
};

// Each entry takes 4 + 4 + 8 = 16 bytes. The literal positions 24 and 40 in the update tests below
// rest on this size.
ByteWriter& PutEntries(ByteWriter& w, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) w.U32(e.offset).U32(e.length).U64(e.address);
  return w;
}

// Operation 23, key number -2: position, subfunction, count, entries.
ByteVector RetrievalRequest(uint32_t position, uint32_t subfunction, const std::vector<Entry>& entries) {
  // The header is 12 bytes and its count comes from the vector, so it is truthful. Tests that need
  // a false count overwrite it afterwards with StoreU32.
  ByteWriter w;
  w.U32(position).U32(subfunction).U32(static_cast<uint32_t>(entries.size()));
  return PutEntries(w, entries).bytes();
}

// Operation 53: subfunction, count, entries, then the bytes.
ByteVector UpdateRequest(uint32_t subfunction, const std::vector<Entry>& entries, const std::string& bytes = "") {
  // The header is 8 bytes, so with n entries the chunk bytes begin at 8 + 16 * n.
  ByteWriter w;
  w.U32(subfunction).U32(static_cast<uint32_t>(entries.size()));
  return PutEntries(w, entries).Text(bytes).bytes();
}

// Truncation has a layout of its own: the offset stands where the other updates keep their count,
// and neither entries nor bytes follow.
ByteVector TruncateRequest(uint32_t subfunction, uint32_t offset) {
  return ByteWriter().U32(subfunction).U32(offset).bytes();
}

int32_t Parse(const ByteVector& request, ChunkRetrieval& out) {
  return ParseChunkRetrieval(request.data(), static_cast<uint32_t>(request.size()), out);
}

// The parsed entries point into `request` when the bytes were sent with it, so the request has to
// outlive every use of `out`.
int32_t Parse(const ByteVector& request, ChunkUpdate& out) {
  return ParseChunkUpdate(request.data(), static_cast<uint32_t>(request.size()), out);
}

// Stepping by 7 alone would repeat every 26 bytes, and a piece misplaced by a multiple of 26 would
// look right. The extra step after each 251 bytes stretches the period to 3,263, because 7 * 3,263
// + 13 is a multiple of 26. Neither 100 nor 61,440, where the tests split their records, is a
// multiple of that.
std::string Pattern(size_t length) {
  std::string out(length, '\0');
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return out;
}

TEST(ParseChunkRetrieval, ReadsBothFormsAndTheNextInRecordBias) {
  // Eight bytes are enough although the entry promises 61,440: the test parses the address and
  // compares it, but reads no chunk through it.
  uint8_t target[8] = {};
  ChunkRetrieval parsed;
  ASSERT_EQ(Parse(RetrievalRequest(77, kReadAt, {{0, 61440, AddressOf(target)}}), parsed), st::kSuccess);
  EXPECT_EQ(parsed.position, 77u);
  EXPECT_TRUE(parsed.withAddresses);
  EXPECT_FALSE(parsed.nextInRecord);
  ASSERT_EQ(parsed.entries.size(), 1u);
  EXPECT_EQ(parsed.entries[0].length, 61440u);
  EXPECT_EQ(parsed.entries[0].address, AddressOf(target));

  // Parsed into the same object on purpose: withAddresses has to fall back to false and the list
  // has to be replaced, giving two entries rather than three.
  ASSERT_EQ(Parse(RetrievalRequest(5, kRead + kNext, {{kContinue, 10}, {3, 0}}), parsed), st::kSuccess);
  EXPECT_FALSE(parsed.withAddresses);
  EXPECT_TRUE(parsed.nextInRecord);
  ASSERT_EQ(parsed.entries.size(), 2u);  // a reused request forgets earlier entries
  EXPECT_EQ(parsed.entries[0].offset, kContinue);
  EXPECT_EQ(parsed.entries[1].offset, 3u);
}

TEST(ParseChunkRetrieval, RefusesRequestsWhoseCountsAndLengthsLie) {
  uint8_t target[4] = {};
  const ByteVector request =
      RetrievalRequest(1, kReadAt, {{0, 4, AddressOf(target)}, {kContinue, 4, AddressOf(target)}});
  // The full request is 12 + 2 * 16 = 44 bytes, so lengths 0 to 43 are tried. Each cuts into the
  // header or into an entry that the count promises.
  for (size_t length = 0; length < request.size(); ++length) {
    ChunkRetrieval parsed;
    ASSERT_EQ(Parse(Prefix(request, length), parsed), st::kInvalidGetExpression) << length;
  }
  struct Case {
    const char* what;
    ByteVector request;
    int32_t status;
  };
  // The count says 2, which needs 44 bytes, but 28 are there.
  ByteVector moreThanSent = RetrievalRequest(1, kRead, {{0, 4}});
  StoreU32(moreThanSent.data(), ch::kRetrieveCount, 2);
  ByteVector tooMany = RetrievalRequest(1, kRead, {});
  StoreU32(tooMany.data(), ch::kRetrieveCount, ch::kMaximumEntries + 1);
  // The claimed entries are really supplied, as zeros, so the refusal can come from the limit on
  // the count and not from a short request.
  tooMany.resize(ch::kRetrieveEntries + (ch::kMaximumEntries + 1) * ch::kEntrySize, 0);
  // The accepted side of the same limit. Zeroed entries have length 0, so they ask for no data and
  // stay clear of the chunk length limit.
  ByteVector mostEntries(ch::kRetrieveEntries + ch::kMaximumEntries * ch::kEntrySize, 0);
  StoreU32(mostEntries.data(), ch::kRetrieveSubfunction, kRead);
  StoreU32(mostEntries.data(), ch::kRetrieveCount, ch::kMaximumEntries);
  // The cases come in pairs around a limit where there is one: 61,440 bytes pass and 61,441 answer
  // kDataLength, while a malformed request answers kInvalidGetExpression. A zero address is
  // refused for a chunk of length 1 but accepted for length 0, since nothing would be stored
  // there.
  const Case cases[] = {
      {"the most entries", mostEntries, st::kSuccess},
      {"one entry more than there may be", tooMany, st::kInvalidGetExpression},
      {"one entry more than sent", moreThanSent, st::kInvalidGetExpression},
      {"the longest chunk", RetrievalRequest(1, kRead, {{0, 61440}}), st::kSuccess},
      {"a chunk too long", RetrievalRequest(1, kRead, {{0, 61441}}), st::kDataLength},
      {"an address missing", RetrievalRequest(1, kReadAt, {{0, 4, AddressOf(target)}, {0, 1}}),
       st::kInvalidGetExpression},
      {"no address needed for nothing", RetrievalRequest(1, kReadAt, {{0, 0}}), st::kSuccess},
      {"truncation", RetrievalRequest(1, kTruncate, {}), st::kInvalidGetExpression},
      {"append bias", RetrievalRequest(1, kReadAt + kAppend, {}), st::kInvalidGetExpression},
      {"no form bit", RetrievalRequest(1, ch::kSubfunctionAddressBit, {}), st::kInvalidGetExpression},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkRetrieval parsed;
    EXPECT_EQ(Parse(c.request, parsed), c.status);
  }
}

TEST(ParseChunkUpdate, FindsTheBytesAfterTheEntriesOrAtTheAddresses) {
  const std::string bytes = "0123456789";
  ChunkUpdate parsed;
  // Kept in a variable because the expectations compare pointers into this very buffer.
  ByteVector inBuffer = UpdateRequest(kRead, {{0, 4}, {kContinue, 6}}, bytes);
  ASSERT_EQ(Parse(inBuffer, parsed), st::kSuccess);
  EXPECT_EQ(parsed.change, ChunkChange::kWrite);
  ASSERT_EQ(parsed.entries.size(), 2u);
  // The bytes start at 8 + 2 * 16 = 40, and the second chunk follows the 4 bytes of the first, at
  // 44. Offsets in the record play no part in where the bytes lie in the request.
  EXPECT_EQ(parsed.entries[0].bytes, inBuffer.data() + 40);
  EXPECT_EQ(parsed.entries[1].bytes, inBuffer.data() + 44);

  // The library sends the address form with the bytes copied after the
  // entries too: the copy within the data buffer is used.
  ByteVector copied = UpdateRequest(kReadAt + kAppend, {{0, 10, AddressOf(bytes.data())}}, bytes);
  ASSERT_EQ(Parse(copied, parsed), st::kSuccess);
  EXPECT_EQ(parsed.change, ChunkChange::kAppend);
  // With one entry the copy starts at 8 + 16 = 24. The pointer shows that the copy is preferred to
  // the address, which is valid as well.
  EXPECT_EQ(parsed.entries[0].bytes, copied.data() + 24);

  // No bytes follow the entries here, so the parser falls back to the address in the entry.
  ByteVector atAddress = UpdateRequest(kReadAt + kNext, {{kContinue, 10, AddressOf(bytes.data())}});
  ASSERT_EQ(Parse(atAddress, parsed), st::kSuccess);
  EXPECT_TRUE(parsed.nextInRecord);
  EXPECT_EQ(parsed.entries[0].bytes, reinterpret_cast<const uint8_t*>(bytes.data()));

  // `parsed` still holds nextInRecord from the request before, so this also checks that the flag
  // is cleared.
  ASSERT_EQ(Parse(TruncateRequest(kTruncate, 12), parsed), st::kSuccess);
  EXPECT_EQ(parsed.change, ChunkChange::kTruncate);
  EXPECT_FALSE(parsed.nextInRecord);
  EXPECT_EQ(parsed.truncateOffset, 12u);
  ASSERT_EQ(Parse(TruncateRequest(kTruncate + kNext, kContinue), parsed), st::kSuccess);
  EXPECT_TRUE(parsed.nextInRecord);
}

TEST(ParseChunkUpdate, RefusesRequestsWhoseCountsAndLengthsLie) {
  const std::string bytes = "abcdefgh";
  const ByteVector request = UpdateRequest(kRead, {{0, 3}, {kContinue, 5}}, bytes);
  // Cut in the header, in the entries, or in the bytes they promise.
  for (size_t length = 0; length < request.size(); ++length) {
    ChunkUpdate parsed;
    // The request is 8 + 2 * 16 + 3 + 5 = 48 bytes, and each of the 48 shorter lengths has to be
    // refused.
    ASSERT_EQ(Parse(Prefix(request, length), parsed), st::kInvalidGetExpression) << length;
  }
  struct Case {
    const char* what;
    ByteVector request;
    int32_t status;
  };
  const uint64_t address = AddressOf(bytes.data());
  ByteVector tooMany = UpdateRequest(kRead, {});
  StoreU32(tooMany.data(), ch::kUpdateCount, ch::kMaximumEntries + 1);
  tooMany.resize(ch::kUpdateEntries + (ch::kMaximumEntries + 1) * ch::kEntrySize, 0);
  // Spare bytes after the chunks are allowed, but a partial copy is not: 3 bytes sent for a chunk
  // of 8 are refused even though the entry has an address to fall back on. The chunk of 61,441
  // bytes answers kDataLength although just 8 bytes were sent, so the length limit is reported
  // ahead of the missing bytes.
  const Case cases[] = {
      {"bytes to spare", UpdateRequest(kRead, {{0, 3}}, bytes), st::kSuccess},
      {"one entry more than there may be", tooMany, st::kInvalidGetExpression},
      {"a chunk too long", UpdateRequest(kRead, {{0, 61441}}, bytes), st::kDataLength},
      {"part of the copy", UpdateRequest(kReadAt, {{0, 8, address}}, "abc"), st::kInvalidGetExpression},
      {"no copy and no address", UpdateRequest(kReadAt, {{0, 8, address}, {0, 2}}), st::kInvalidGetExpression},
      {"both biases", UpdateRequest(kRead + kNext + kAppend, {{0, 1}}, "x"), st::kInvalidGetExpression},
      {"appended truncation", TruncateRequest(kTruncate + kAppend, 0), st::kInvalidGetExpression},
      {"unknown subfunction", UpdateRequest(0x80000002u, {}), st::kInvalidGetExpression},
      {"no form bit", UpdateRequest(0, {}), st::kInvalidGetExpression},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkUpdate parsed;
    EXPECT_EQ(Parse(c.request, parsed), c.status);
  }
}

TEST(Chunks, SingleChunksKeepToTheRecordsEnd) {
  const std::string digits = "0123456789";
  struct ReadCase {
    uint32_t offset;
    uint32_t length;
    int32_t status;
    std::string delivered;
  };
  // An offset equal to the record's length, 10, is still valid and delivers nothing; 11 is the
  // first offset refused.
  const ReadCase reads[] = {
      {0, 4, st::kSuccess, "0123"},
      {8, 5, st::kSuccess, "89"},  // runs past the end: what exists
      {10, 3, st::kSuccess, ""},   // at the end: nothing
      {11, 1, st::kChunkOffsetTooLong, ""},
  };
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(c.offset);
    char out[16] = {};
    // Preset to a wrong value, so the call has to store the count itself. That includes 0 for the
    // refused read, since the next comparison uses it as a length.
    uint32_t delivered = 99;
    EXPECT_EQ(ReadChunk(digits, c.offset, c.length, reinterpret_cast<uint8_t*>(out), delivered), c.status);
    EXPECT_EQ(std::string(out, delivered), c.delivered);
  }

  struct WriteCase {
    uint32_t offset;
    std::string bytes;
    int32_t status;
    std::string record;
  };
  // Writing "abcd" at 8 replaces 2 bytes and adds 2, for a length of 12. A write at 11 would leave
  // a gap after byte 9, so it is refused and the record stays as it was.
  const WriteCase writes[] = {
      {3, "ab", st::kSuccess, "012ab56789"},
      {8, "abcd", st::kSuccess, "01234567abcd"},  // extends the record
      {10, "xy", st::kSuccess, "0123456789xy"},
      {0, "", st::kSuccess, "0123456789"},
      {11, "x", st::kChunkOffsetTooLong, "0123456789"},
  };
  for (const WriteCase& c : writes) {
    SCOPED_TRACE(c.offset);
    std::string record = digits;
    EXPECT_EQ(WriteChunk(record, c.offset, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                         static_cast<uint32_t>(c.bytes.size())),
              c.status);
    EXPECT_EQ(record, c.record);
  }

  std::string record = digits;
  EXPECT_EQ(AppendChunk(record, reinterpret_cast<const uint8_t*>("ab"), 2), st::kSuccess);
  // A null pointer is accepted along with length 0.
  EXPECT_EQ(AppendChunk(record, nullptr, 0), st::kSuccess);
  EXPECT_EQ(record, "0123456789ab");
  // The record is 12 bytes long by now. Truncating can't lengthen it, so 13 is refused, while 12
  // succeeds and changes nothing.
  EXPECT_EQ(TruncateRecord(record, 13), st::kChunkOffsetTooLong);
  EXPECT_EQ(TruncateRecord(record, 12), st::kSuccess);
  EXPECT_EQ(record, "0123456789ab");
  EXPECT_EQ(TruncateRecord(record, 4), st::kSuccess);
  EXPECT_EQ(record, "0123");
  EXPECT_EQ(TruncateRecord(record, 0), st::kSuccess);
  EXPECT_EQ(record, "");
}

TEST(ReadChunks, PlacesChunksInTheDataBufferOneAfterAnother) {
  const std::string record = "0123456789";
  ChunkRetrieval request;
  // Against the ten digits, {2, 3} gives "234" and ends at 5, the continuation gives "56" and ends
  // at 7, and {8, 5} gives the 2 bytes that exist, "89". That makes 3 + 2 + 2 = 7 bytes, packed
  // without gaps.
  ASSERT_EQ(Parse(RetrievalRequest(40, kRead, {{2, 3}, {kContinue, 2}, {8, 5}}), request), st::kSuccess);
  ChunkPlace place;
  char out[32] = {};
  uint32_t delivered = 0;
  ASSERT_EQ(ReadChunks(record, request, place, reinterpret_cast<uint8_t*>(out), sizeof out, delivered), st::kSuccess);
  EXPECT_EQ(std::string(out, delivered), "2345689");
  EXPECT_TRUE(place.known);
  EXPECT_EQ(place.position, 40u);
  EXPECT_EQ(place.end, 10u);  // where the short last chunk really ended

  // Too little room: what fits, with 22, and the place where it stopped.
  ChunkPlace cramped;
  // "234" takes 3 of the 4 bytes, which leaves room for one byte of the second chunk, "5" at
  // offset 5. The place therefore ends at 6, between the chunk's start and its requested end.
  ASSERT_EQ(ReadChunks(record, request, cramped, reinterpret_cast<uint8_t*>(out), 4, delivered), st::kDataLength);
  EXPECT_EQ(std::string(out, delivered), "2345");
  EXPECT_EQ(cramped.end, 6u);
}

TEST(ReadChunks, PlacesChunksAtTheirAddresses) {
  const std::string record = Pattern(300);
  std::string first(100, '.');
  std::string second(50, '.');
  ChunkRetrieval request;
  // The request holds raw addresses of both strings, so they must not be resized or moved before
  // ReadChunks has filled them.
  ASSERT_EQ(Parse(RetrievalRequest(9, kReadAt,
                                   {{0, 100, AddressOf(first.data())}, {kContinue, 50, AddressOf(second.data())}}),
                  request),
            st::kSuccess);
  ChunkPlace place;
  uint32_t delivered = 0;
  uint8_t untouched = 0xEE;
  // A data buffer of one byte does not limit chunks that go to addresses. The marker value shows
  // that nothing is written to it, though `delivered` still counts all 150 bytes.
  ASSERT_EQ(ReadChunks(record, request, place, &untouched, 1, delivered), st::kSuccess);
  EXPECT_EQ(delivered, 150u);
  EXPECT_EQ(first, record.substr(0, 100));
  EXPECT_EQ(second, record.substr(100, 50));
  EXPECT_EQ(untouched, 0xEE);
  EXPECT_EQ(place.end, 150u);
}

TEST(ReadChunks, RefusesAnOffsetBeyondTheEndWithoutDeliveringAnything) {
  const std::string record = "0123456789";
  ChunkRetrieval request;
  // The first chunk is valid alone and the second starts one byte past the end. Delivering chunk
  // by chunk without checking ahead would leave the digit '0' in out[0] and move the place to 4.
  ASSERT_EQ(Parse(RetrievalRequest(3, kRead, {{0, 4}, {11, 1}}), request), st::kSuccess);
  ChunkPlace place{true, 3, 5};
  char out[16] = {};
  uint32_t delivered = 99;
  EXPECT_EQ(ReadChunks(record, request, place, reinterpret_cast<uint8_t*>(out), sizeof out, delivered),
            st::kChunkOffsetTooLong);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(place.end, 5u);
}

TEST(ReadChunks, ContinuesOnlyWhereAChunkOfTheSameRecordEnded) {
  const std::string record = "0123456789";
  ChunkRetrieval next;
  ASSERT_EQ(Parse(RetrievalRequest(3, kRead + kNext, {{0, 2}}), next), st::kSuccess);
  char out[16] = {};
  uint32_t delivered = 0;
  auto* buffer = reinterpret_cast<uint8_t*>(out);

  // A default place knows no earlier chunk, so there is nowhere to continue from.
  ChunkPlace none;
  EXPECT_EQ(ReadChunks(record, next, none, buffer, sizeof out, delivered), st::kChunkCannotGetNext);
  // The request names position 3 but the place belongs to position 4. An end offset from one
  // record means nothing in another, and the refusal leaves the place alone.
  ChunkPlace otherRecord{true, 4, 6};
  EXPECT_EQ(ReadChunks(record, next, otherRecord, buffer, sizeof out, delivered), st::kChunkCannotGetNext);
  EXPECT_EQ(otherRecord.position, 4u);

  // The bias ignores the entry's offset; -1 without the bias continues too.
  ChunkPlace place{true, 3, 6};
  // Reading starts at the place's end, 6, and moves it to 8. The continuation below then takes the
  // 2 bytes left, out of 5 wanted, and moves it to 10.
  ASSERT_EQ(ReadChunks(record, next, place, buffer, sizeof out, delivered), st::kSuccess);
  EXPECT_EQ(std::string(out, delivered), "67");
  ChunkRetrieval continued;
  ASSERT_EQ(Parse(RetrievalRequest(3, kRead, {{kContinue, 5}}), continued), st::kSuccess);
  ASSERT_EQ(ReadChunks(record, continued, place, buffer, sizeof out, delivered), st::kSuccess);
  EXPECT_EQ(std::string(out, delivered), "89");
  // Continuing at the very end succeeds with nothing delivered, as a read at offset 10 does, so a
  // caller has to look at the count and not the status to see that it is done.
  ASSERT_EQ(ReadChunks(record, continued, place, buffer, sizeof out, delivered), st::kSuccess);
  EXPECT_EQ(delivered, 0u);  // at the end
}

TEST(Chunks, ALongRecordTravelsInPiecesOfTheLargestChunk) {
  // Retrieval of 100,000 bytes: 61,440 at offset 0, then the rest continuing.
  const std::string record = Pattern(100000);
  std::string out(100000, '.');
  ChunkPlace place;
  ChunkRetrieval piece;
  uint32_t delivered = 0;
  ASSERT_EQ(Parse(RetrievalRequest(12, kReadAt, {{0, 61440, AddressOf(out.data())}}), piece), st::kSuccess);
  // The address form works with no data buffer at all: null and size 0.
  ASSERT_EQ(ReadChunks(record, piece, place, nullptr, 0, delivered), st::kSuccess);
  EXPECT_EQ(delivered, 61440u);
  // 100,000 - 61,440 = 38,560 bytes remain, and their target starts just as far into `out`.
  ASSERT_EQ(Parse(RetrievalRequest(12, kReadAt + kNext, {{kContinue, 38560, AddressOf(out.data() + 61440)}}), piece),
            st::kSuccess);
  ASSERT_EQ(ReadChunks(record, piece, place, nullptr, 0, delivered), st::kSuccess);
  EXPECT_EQ(delivered, 38560u);
  EXPECT_EQ(out, record);

  // Update of the same bytes into an empty record, then an append of 61,441
  // bytes as the library sends them: 61,440 and then 1, both at the end.
  std::string written;
  // Unknown at first, which is fine because the first update names offset 0. That update sets the
  // place the second one continues from.
  ChunkPlace writePlace;
  ChunkUpdate update;
  const std::string head = record.substr(0, 61440);
  const std::string tail = record.substr(61440);
  // The request stays alive while it is applied: its copy of the bytes is used.
  const ByteVector first = UpdateRequest(kReadAt, {{0, 61440, AddressOf(head.data())}}, head);
  ASSERT_EQ(Parse(first, update), st::kSuccess);
  ASSERT_EQ(ApplyChunkUpdate(written, 12, update, writePlace), st::kSuccess);
  // A temporary request will do here: no copy is sent, so the parsed chunk points into `tail`,
  // which outlives the call.
  ASSERT_EQ(Parse(UpdateRequest(kReadAt + kNext, {{kContinue, 38560, AddressOf(tail.data())}}), update), st::kSuccess);
  ASSERT_EQ(ApplyChunkUpdate(written, 12, update, writePlace), st::kSuccess);
  EXPECT_EQ(written, record);
  EXPECT_EQ(writePlace.end, 100000u);

  const std::string more = Pattern(61441);
  for (const std::string& part : {more.substr(0, 61440), more.substr(61440)}) {
    const ByteVector appended =
        UpdateRequest(kReadAt + kAppend, {{0, static_cast<uint32_t>(part.size()), AddressOf(part.data())}}, part);
    // The entry's offset of 0 is ignored under the append bias; both parts land at the end of the
    // record, whose final length is 100,000 + 61,441 = 161,441.
    ASSERT_EQ(Parse(appended, update), st::kSuccess);
    ASSERT_EQ(ApplyChunkUpdate(written, 12, update, writePlace), st::kSuccess);
  }
  EXPECT_EQ(written, record + more);
  EXPECT_EQ(writePlace.end, written.size());
}

TEST(ApplyChunkUpdate, AppliesAWholeRequestOrNothing) {
  struct Case {
    const char* what;
    ByteVector request;
    int32_t status;
    std::string record;
    uint32_t end;  // of the place afterwards
  };
  const std::string digits = "0123456789";
  // Every case starts from the ten digits and a place ending at 4. In "overwrite and continue",
  // "ab" fills 1 and 2 and "cd" goes on at 3, ending at 5. Offset 12 is valid in the third case
  // because the chunk before it has already grown the record from 10 to 12. Refused requests leave
  // both the digits and the 4, even when their first chunk was valid.
  const Case cases[] = {
      {"overwrite and continue", UpdateRequest(kRead, {{1, 2}, {kContinue, 2}}, "abcd"), st::kSuccess, "0abcd56789", 5},
      {"continue past the end", UpdateRequest(kRead, {{8, 2}, {kContinue, 3}}, "abcde"), st::kSuccess, "01234567abcde",
       13},
      {"write where an earlier chunk of the request extended the record",
       UpdateRequest(kRead, {{10, 2}, {12, 1}}, "abc"), st::kSuccess, "0123456789abc", 13},
      {"second chunk beyond the end", UpdateRequest(kRead, {{0, 2}, {11, 1}}, "abc"), st::kChunkOffsetTooLong, digits,
       4},
      {"append in two chunks", UpdateRequest(kRead + kAppend, {{0, 1}, {0, 2}}, "xyz"), st::kSuccess, "0123456789xyz",
       13},
      {"continue from the place", UpdateRequest(kRead + kNext, {{0, 2}}, "ab"), st::kSuccess, "0123ab6789", 6},
      {"truncate at an offset", TruncateRequest(kTruncate, 7), st::kSuccess, "0123456", 7},
      {"truncate at the end", TruncateRequest(kTruncate, 10), st::kSuccess, digits, 10},
      {"truncate beyond the end", TruncateRequest(kTruncate, 11), st::kChunkOffsetTooLong, digits, 4},
      {"truncate where the last chunk ended", TruncateRequest(kTruncate + kNext, kContinue), st::kSuccess, "0123", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkUpdate update;
    ASSERT_EQ(Parse(c.request, update), st::kSuccess);
    std::string record = digits;
    // The position matches the 21 passed to ApplyChunkUpdate; without that match the cases that
    // continue from the place would be refused.
    ChunkPlace place{true, 21, 4};
    EXPECT_EQ(ApplyChunkUpdate(record, 21, update, place), c.status);
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(place.end, c.end);
  }

  // Continuing needs an earlier chunk operation on this very record.
  for (const ByteVector& request :
       {UpdateRequest(kRead + kNext, {{0, 1}}, "x"), UpdateRequest(kRead, {{kContinue, 1}}, "x"),
        TruncateRequest(kTruncate + kNext, kContinue)}) {
    ChunkUpdate update;
    ASSERT_EQ(Parse(request, update), st::kSuccess);
    std::string record = digits;
    // Known, but left by record 22 while the update is for 21. Each of the three ways to continue,
    // by bias, by offset or by truncation, has to notice this and leave the record alone.
    ChunkPlace stale{true, 22, 4};
    EXPECT_EQ(ApplyChunkUpdate(record, 21, update, stale), st::kChunkCannotGetNext);
    EXPECT_EQ(record, digits);
  }
}

}  // namespace
}  // namespace corvane::engine::test
