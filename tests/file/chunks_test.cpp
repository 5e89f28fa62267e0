/*
 * Runs chunk retrieval, update, append and truncation against a scripted engine and compares the
 * recorded requests byte for byte. Replies are queued in the order the code consumes them: a
 * retrieval at an offset first takes a position reply for operation 22, then one reply per piece
 * for operation 23, while a retrieval at -1 skips the position reply and reuses the position saved
 * in the file. Updates, appends and truncations go out as operation 53 with no position request.
 * The descriptor tests call the lower layer directly to reach limits and flag combinations that
 * the public calls do not expose.
 */
#include "file/chunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corvaneC.h"
#include "file/file_test_support.h"
#include "foundation/allocation.h"
#include "protocol/byte_order.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

// The most bytes one entry carries. Longer transfers are split at this size, so 100,000 bytes
// become 61,440 and 38,560.
constexpr uint32_t kPiece = 61440;

uint64_t Address(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

// Builds the expected single-entry request of 28 bytes: position, subfunction and entry count in
// 12 bytes, then a 16-byte entry of offset, length and 64-bit address. The address therefore sits
// 8 bytes into the entry, which is where Delivery reads it.
std::vector<uint8_t> RetrieveRequest(uint32_t position, uint32_t subfunction, uint32_t offset, uint32_t length,
                                     const void* address) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, position);
  PutU32(bytes, subfunction);
  PutU32(bytes, 1);
  PutU32(bytes, offset);
  PutU32(bytes, length);
  PutU64(bytes, Address(address));
  return bytes;
}

// An update has no leading position, so its header is 8 bytes and the 16-byte entry follows at
// once. The entry names the data's address and the data bytes are also appended after it. A null
// `data` adds none, so it belongs with a length of 0.
std::vector<uint8_t> UpdateRequest(uint32_t subfunction, uint32_t offset, uint32_t length, const uint8_t* data) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, subfunction);
  PutU32(bytes, 1);
  PutU32(bytes, offset);
  PutU32(bytes, length);
  PutU64(bytes, Address(data));
  if (data != nullptr) bytes.insert(bytes.end(), data, data + length);
  return bytes;
}

// The cursor position reply of operation 22.
Reply PositionReply(uint32_t position) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, position);
  return DataReply(0, bytes);
}

// A chunk retrieval answered as the engine does in the form with addresses:
// `count` bytes of `fill` written at the first entry's address.
Reply Delivery(uint32_t count, uint8_t fill, int32_t status = 0) {
  Reply reply;
  reply.status = status;
  // The bytes go through the address found in the request, not into the engine's data buffer. The
  // request must therefore carry an address in its first entry, with room there for `count` bytes.
  reply.action = [count, fill](const RecordedCall&, void* data, uint32_t* length, void*) {
    auto* address = static_cast<uint8_t*>(LoadPointer(data, chunk::kRetrieveEntries + 8));
    std::memset(address, fill, count);
    *length = count;
  };
  return reply;
}

class ChunkTest : public FileTest {
 protected:
  std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // The i / 251 term keeps the pattern from repeating every 256 bytes. Since 61,440 is a
    // multiple of 256, i * 7 alone would give 0 at both index 0 and index 61,440; with the term
    // the second is 244, so a second piece sent from the wrong place shows up.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
  }
};

// --- retrieval --------------------------------------------------------------

TEST_F(ChunkTest, LongRetrievalGoesInPiecesAtTheSameCursorPosition) {
  // The position is asked for once and used for both pieces. The first piece names offset 0; the
  // second sets 0x40000000 in the subfunction and sends 0xFFFFFFFF as its offset, meaning it
  // continues where the first ended. Only the target address moves on, by 61,440.
  std::vector<uint8_t> buffer(100000, 0);
  engine().Enqueue(PositionReply(0x01020304));
  engine().Enqueue(Delivery(kPiece, 0xA1));
  engine().Enqueue(Delivery(38560, 0xB2));
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 0, 100000, buffer.data(), 100000, 0), 100000);
  ASSERT_EQ(engine().CallCount(), 3u);

  const RecordedCall& position = engine().Call(0);
  EXPECT_EQ(position.operation, 22);
  EXPECT_EQ(position.keyNumber, 0);
  const RecordedCall& first = engine().Call(1);
  EXPECT_EQ(first.operation, 23);
  EXPECT_EQ(first.keyNumber, -2);
  EXPECT_EQ(first.keyBuffer, nullptr);
  EXPECT_EQ(first.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(first.dataLength, 28u);
  EXPECT_EQ(first.data, RetrieveRequest(0x01020304, 0x80000001, 0, kPiece, buffer.data()));
  const RecordedCall& second = engine().Call(2);
  EXPECT_EQ(second.data, RetrieveRequest(0x01020304, 0xC0000001, 0xFFFFFFFF, 38560, buffer.data() + kPiece));

  EXPECT_EQ(buffer[0], 0xA1);
  EXPECT_EQ(buffer[kPiece - 1], 0xA1);
  EXPECT_EQ(buffer[kPiece], 0xB2);
  EXPECT_EQ(buffer[99999], 0xB2);
  EXPECT_EQ(file_->savedChunkPosition, 0x01020304u);
  EXPECT_EQ(file_->lastStatusCode, 0);
  // Chunk requests leave the current index alone, so it still has the value of a freshly opened
  // file.
  EXPECT_EQ(file_->currentIndex, -7);
}

TEST_F(ChunkTest, ShortPieceEndsALongRetrieval) {
  // 150,000 bytes would need pieces of 61,440, 61,440 and 27,120. The second delivers only 1,000,
  // so the third is not requested: three calls are the position and two pieces, and the result is
  // 62,440.
  std::vector<uint8_t> buffer(150000);
  engine().Enqueue(PositionReply(9));
  engine().Enqueue(Delivery(kPiece, 1));
  engine().Enqueue(Delivery(1000, 2));
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 5, 150000, buffer.data(), 150000, 0),
            static_cast<int32_t>(kPiece + 1000));
  EXPECT_EQ(engine().CallCount(), 3u);
}

TEST_F(ChunkTest, FailedPieceEndsALongRetrievalWithMinusOne) {
  // The bytes of the first piece have already reached the buffer when the second fails, yet the
  // result is -1 and not a partial count. The reason is found only in lastStatusCode.
  std::vector<uint8_t> buffer(150000);
  engine().Enqueue(PositionReply(9));
  engine().Enqueue(Delivery(kPiece, 1));
  FailAllocation(3);  // after the first piece's descriptor and request buffer
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 5, 150000, buffer.data(), 150000, 0), -1);
  EXPECT_EQ(file_->lastStatusCode, CORVANE_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(engine().CallCount(), 2u);
}

TEST_F(ChunkTest, RetrievalAsksOnlyForWhatTheBufferHolds) {
  // The request is for the smaller of the length and the buffer size, here 100 of 500. The cut
  // comes before the split into pieces, which the second half shows: 200,000 cut to 61,440 needs
  // one piece, not four.
  std::vector<uint8_t> buffer(100);
  engine().Enqueue(PositionReply(77));
  engine().Enqueue(Delivery(100, 3));
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 40, 500, buffer.data(), 100, 0), 100);
  EXPECT_EQ(engine().Last().data, RetrieveRequest(77, 0x80000001, 40, 100, buffer.data()));

  // A length above one piece with a buffer of one piece is still one request.
  std::vector<uint8_t> large(kPiece);
  engine().Reset();
  engine().Enqueue(PositionReply(77));
  engine().Enqueue(Delivery(kPiece, 3));
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 0, 200000, large.data(), kPiece, 0), static_cast<int32_t>(kPiece));
  EXPECT_EQ(engine().CallCount(), 2u);
}

// Offset -1 sends no operation 22 and takes the position from savedChunkPosition. In the second
// half the call at offset 3 saves 4242, and the call at -1 after it must send that same value.
TEST_F(ChunkTest, NextInRecordUsesTheSavedPosition) {
  std::vector<uint8_t> buffer(10);
  // Before any chunk retrieval the saved position is 0.
  engine().Enqueue(Delivery(10, 1));
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, -1, 10, buffer.data(), 10, 0), 10);
  ASSERT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(engine().Last().data, RetrieveRequest(0, 0xC0000001, 0xFFFFFFFF, 10, buffer.data()));

  engine().Reset();
  engine().Enqueue(PositionReply(4242));
  engine().Enqueue(Delivery(10, 1));
  engine().Enqueue(Delivery(10, 1));
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 3, 10, buffer.data(), 10, 0), 10);
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, -1, 10, buffer.data(), 10, 0), 10);
  ASSERT_EQ(engine().CallCount(), 3u);
  EXPECT_EQ(engine().Last().data, RetrieveRequest(4242, 0xC0000001, 0xFFFFFFFF, 10, buffer.data()));
}

// Each lock mode adds 100 to operation 23, giving 23, 123, 223, 323 and 423. The position request
// before it stays at 22 in each mode.
TEST_F(ChunkTest, LockModeBiasesTheRetrievalOnly) {
  std::vector<uint8_t> buffer(8);
  for (CorvaneLockMode mode = 0; mode <= 4; ++mode) {
    engine().Reset();
    engine().Enqueue(PositionReply(1));
    engine().Enqueue(Delivery(8, 0));
    EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 0, 8, buffer.data(), 8, mode), 8);
    EXPECT_EQ(engine().Call(0).operation, 22);
    EXPECT_EQ(engine().Call(1).operation, 23 + 100 * mode);
  }
}

TEST_F(ChunkTest, CursorPositionFailureEndsTheRetrievalWithItsStatus) {
  std::vector<uint8_t> buffer(8);
  engine().EnqueueStatus(CORVANE_STATUS_POSITION_NOT_SET);
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 0, 8, buffer.data(), 8, 0), -1);
  EXPECT_EQ(file_->lastStatusCode, CORVANE_STATUS_POSITION_NOT_SET);
  EXPECT_EQ(engine().CallCount(), 1u);
  // A failed position request leaves 0xFFFFFFFF as the saved position, not the value from before
  // the call.
  EXPECT_EQ(file_->savedChunkPosition, 0xFFFFFFFFu);
}

TEST_F(ChunkTest, EngineStatusIsStoredWithTheBytesItReports) {
  std::vector<uint8_t> buffer(50);
  engine().Enqueue(PositionReply(1));
  // A status other than 0 does not turn the result into -1 when the engine answered: the 20
  // delivered bytes are returned and 103 is stored beside them. Callers have to look at both.
  engine().Enqueue(Delivery(20, 5, 103));
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 0, 50, buffer.data(), 50, 0), 20);
  EXPECT_EQ(file_->lastStatusCode, 103);

  // A length beyond the room is cut to the room.
  engine().Reset();
  // Only the length is scripted here, with nothing written. The engine claims 5,000 bytes for a
  // buffer of 50, and the result must be cut to 50 because callers use it to index their buffer.
  Reply claim;
  claim.length = 5000;
  engine().Enqueue(PositionReply(1));
  engine().Enqueue(claim);
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 0, 50, buffer.data(), 50, 0), 50);
  EXPECT_EQ(file_->lastStatusCode, 0);
}

// One refused argument combination. The call returns -1 in each case, so `stored`, the expected
// lastStatusCode, is what tells the causes apart.
struct RetrievalFailure {
  const char* name;
  int32_t length;
  bool nullBuffer;
  int32_t size;
  CorvaneLockMode lockMode;
  CorvaneStatusCode stored;
};

TEST_F(ChunkTest, RefusedRetrievalsStoreTheirStatusAndSendNoChunkRequest) {
  const RetrievalFailure cases[] = {
      {"negative length", -1, false, 8, 0, CORVANE_STATUS_INVALID_OPTION},
      {"negative size", 8, false, -1, 0, CORVANE_STATUS_INVALID_OPTION},
      {"lock mode 5", 8, false, 8, 5, CORVANE_STATUS_INVALID_OPTION},
      {"lock mode -1", 8, false, 8, -1, CORVANE_STATUS_INVALID_OPTION},
      {"null buffer with room", 8, true, 8, 0, CORVANE_STATUS_INVALID_POINTER},
      // The size and lock mode checks come before the buffer's.
      {"null buffer, negative size", 8, true, -1, 0, CORVANE_STATUS_INVALID_OPTION},
      {"null buffer, negative length", -1, true, 8, 0, CORVANE_STATUS_INVALID_OPTION},
      {"null buffer, lock mode 5", 8, true, 8, 5, CORVANE_STATUS_INVALID_OPTION},
  };
  std::vector<uint8_t> buffer(8);
  for (const RetrievalFailure& c : cases) {
    SCOPED_TRACE(c.name);
    engine().Reset();
    // Cleared for each case, so that a status left by the case before cannot pass for the one
    // expected now.
    file_->lastStatusCode = 0;
    EXPECT_EQ(
        CorvaneFileRecordRetrieveChunk(file_, 0, c.length, c.nullBuffer ? nullptr : buffer.data(), c.size, c.lockMode),
        -1);
    EXPECT_EQ(file_->lastStatusCode, c.stored);
    // Arguments are checked before anything is sent, so not even the position request goes out.
    EXPECT_EQ(engine().CallCount(), 0u);
  }
}

// With a null file there is nowhere to store a status, so -1 is the only sign. An unopened file
// also gets the invalid pointer status stored.
TEST_F(ChunkTest, RetrievalOnAMissingOrUnopenedFileFails) {
  uint8_t buffer[8] = {};
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(nullptr, 0, 8, buffer, 8, 0), -1);
  UnopenedFile unopened;
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(unopened.get(), 0, 8, buffer, 8, 0), -1);
  EXPECT_EQ(unopened.get()->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(ChunkTest, RetrievalReportsExhaustedMemory) {
  uint8_t buffer[8] = {};
  for (int failing : {1, 2}) {  // the descriptor, then the request buffer
    SCOPED_TRACE(failing);
    engine().Reset();
    // A default reply serves any position request that is made, so the test does not depend on
    // whether one is sent before the failing allocation. What it does insist on is that operation
    // 23 is never reached.
    engine().SetDefaultReply(PositionReply(1));
    FailAllocation(failing);
    EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 0, 8, buffer, 8, 0), -1);
    EXPECT_EQ(file_->lastStatusCode, CORVANE_STATUS_OUT_OF_MEMORY);
    for (const RecordedCall& call : engine().Calls()) EXPECT_NE(call.operation, 23);
  }
}

// A null buffer is accepted when its size is 0. The requested 100 bytes are cut to 0, and since
// the entry has no address the low bit of the subfunction stays clear: 0x80000000, not 0x80000001.
TEST_F(ChunkTest, NullBufferWithoutRoomAsksForNothingWithoutAddresses) {
  engine().Enqueue(PositionReply(6));
  Reply nothing;
  nothing.length = 0;
  engine().Enqueue(nothing);
  EXPECT_EQ(CorvaneFileRecordRetrieveChunk(file_, 0, 100, nullptr, 0, 0), 0);
  EXPECT_EQ(engine().Last().data, RetrieveRequest(6, 0x80000000, 0, 0, nullptr));
  EXPECT_EQ(file_->lastStatusCode, 0);
}

// --- the descriptor and the two request builders ----------------------------

class ChunkDescriptorTest : public ChunkTest {
 protected:
  // Each test starts with an empty descriptor that the fixture owns. TearDown releases it before
  // the base fixture is taken down.
  void SetUp() override {
    ChunkTest::SetUp();
    ASSERT_EQ(AllocateChunkDescriptor(&descriptor_), 0);
  }
  void TearDown() override {
    ReleaseObject(descriptor_);
    ChunkTest::TearDown();
  }
  // The descriptor's bytes begin with the subfunction at 0 and the count at 4, with entries from
  // 8. A retrieval request puts the 4-byte position in front, which moves the subfunction to 4 and
  // the entries to 12.
  uint32_t Subfunction() const { return LoadU32(descriptor_->bytes, 0); }
  uint32_t Count() const { return LoadU32(descriptor_->bytes, 4); }
  ChunkDescriptor* descriptor_ = nullptr;
};

TEST_F(ChunkDescriptorTest, EntriesAreSixteenBytesWithTheFullAddress) {
  EXPECT_EQ(Subfunction(), 0x80000000u);
  EXPECT_EQ(Count(), 0u);
  uint8_t bytes[4] = {};
  ASSERT_EQ(AddChunkToDescriptor(descriptor_, 0x0A0B0C0D, nullptr, 0), 0);
  EXPECT_EQ(Subfunction(), 0x80000000u);
  // The first entry that has an address sets the low bit of the subfunction. An offset of -1 is
  // stored as 0xFFFFFFFF but does not set 0x40000000 here; that bit appears only when the request
  // is sent as a continuation.
  ASSERT_EQ(AddChunkToDescriptor(descriptor_, -1, bytes, 61440), 0);
  EXPECT_EQ(Subfunction(), 0x80000001u);
  EXPECT_EQ(Count(), 2u);
  std::vector<uint8_t> expected;
  PutU32(expected, 0x0A0B0C0D);
  PutU32(expected, 0);
  PutU64(expected, 0);
  PutU32(expected, 0xFFFFFFFF);
  PutU32(expected, 61440);
  PutU64(expected, Address(bytes));
  EXPECT_EQ(std::vector<uint8_t>(descriptor_->bytes + 8, descriptor_->bytes + 40), expected);
  // The second entry starts at 8 + 16 = 24 and its address lies 8 bytes further, at 32.
  EXPECT_EQ(LoadPointer(descriptor_->bytes, 8 + 16 + 8), static_cast<void*>(bytes));
}

// An entry's length may be 0 to 61,440, and a refused entry leaves the count unchanged. The loop
// adds 5,118 entries to the first one, which fills the descriptor at 5,119; the next is refused as
// out of memory.
TEST_F(ChunkDescriptorTest, EntriesOutsideTheLimitsAreRefused) {
  uint8_t bytes[4] = {};
  EXPECT_EQ(AddChunkToDescriptor(nullptr, 0, bytes, 1), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(AddChunkToDescriptor(descriptor_, 0, bytes, 61441), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(AddChunkToDescriptor(descriptor_, 0, bytes, -1), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(Count(), 0u);
  ASSERT_EQ(AddChunkToDescriptor(descriptor_, 0, bytes, 1), 0);
  // Once entries carry addresses every entry needs one.
  EXPECT_EQ(AddChunkToDescriptor(descriptor_, 0, nullptr, 1), CORVANE_STATUS_INVALID_OPTION);
  for (uint32_t i = 1; i < 5119; ++i) ASSERT_EQ(AddChunkToDescriptor(descriptor_, 0, bytes, 1), 0);
  EXPECT_EQ(AddChunkToDescriptor(descriptor_, 0, bytes, 1), CORVANE_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(Count(), 5119u);
}

TEST_F(ChunkDescriptorTest, AllocationRefusesANullPlaceAndReportsExhaustedMemory) {
  EXPECT_EQ(AllocateChunkDescriptor(nullptr), CORVANE_STATUS_INVALID_POINTER);
  // A failed allocation sets the caller's pointer to null. Working on a copy keeps descriptor_
  // intact, so TearDown can still release the real object.
  ChunkDescriptor* descriptor = descriptor_;
  FailAllocation(1);
  EXPECT_EQ(AllocateChunkDescriptor(&descriptor), CORVANE_STATUS_OUT_OF_MEMORY);
  EXPECT_EQ(descriptor, nullptr);
}

// Without addresses the reply arrives in the request buffer and is copied to the caller. Six bytes
// for a buffer of four give four copied bytes, and the engine's 0 is replaced by a data length
// error so that the cut is noticed.
TEST_F(ChunkDescriptorTest, RetrievalWithoutAddressesCopiesFromTheDataBuffer) {
  ASSERT_EQ(AddChunkToDescriptor(descriptor_, 0, nullptr, 6), 0);
  uint8_t buffer[4] = {};
  engine().Enqueue(DataReply(0, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(SendChunkRetrieve(23, file_, descriptor_, buffer, 4, 0, true), 4);
  EXPECT_EQ(file_->lastStatusCode, CORVANE_STATUS_DATA_LENGTH_ERROR);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  // The final `true` marks a continuation: it sets 0x40000000 and skips the position request. The
  // low bit stays clear because the entry has no address.
  EXPECT_EQ(LoadU32(engine().Last().data.data(), 4), 0xC0000000u);

  // A reply that fits is copied whole; an engine status other than 0 is
  // kept as it is.
  uint8_t room[8] = {};
  engine().Enqueue(DataReply(0, {9, 8, 7}));
  EXPECT_EQ(SendChunkRetrieve(23, file_, descriptor_, room, 8, 0, true), 3);
  EXPECT_EQ(file_->lastStatusCode, 0);
  EXPECT_EQ(room[2], 7);
  // The same cut from six bytes to four, but the engine's own 103 must not be overwritten by the
  // data length error.
  engine().Enqueue(DataReply(103, {1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(SendChunkRetrieve(23, file_, descriptor_, buffer, 4, 0, true), 4);
  EXPECT_EQ(file_->lastStatusCode, 103);
}

// The caller's buffer is larger than the claimed 90,000 bytes, so its size gives no protection
// here. The copy must also stop at the 61,440 bytes of the request buffer, which the untouched
// 0xEE right after them shows.
TEST_F(ChunkDescriptorTest, RetrievalNeverCopiesBeyondItsRequestBuffer) {
  ASSERT_EQ(AddChunkToDescriptor(descriptor_, 0, nullptr, 0), 0);
  std::vector<uint8_t> buffer(100000, 0xEE);
  Reply claim;
  claim.length = 90000;  // more than any engine buffer holds
  engine().Enqueue(claim);
  EXPECT_EQ(SendChunkRetrieve(23, file_, descriptor_, buffer.data(), 100000, 0, true), static_cast<int32_t>(kPiece));
  EXPECT_EQ(buffer[kPiece], 0xEE);
}

TEST_F(ChunkDescriptorTest, RetrievalRequestThatOutgrowsItsFormatIsRefused) {
  uint8_t bytes[1] = {};
  // 12 + 16 * 3840 = 61,452 bytes, beyond 61,440.
  for (int i = 0; i < 3840; ++i) ASSERT_EQ(AddChunkToDescriptor(descriptor_, 0, bytes, 1), 0);
  engine().Enqueue(PositionReply(3));
  // With `false` the position is requested first, and only then is the request found to be too
  // long. That is why one call with operation 22 is recorded although the retrieval is refused.
  EXPECT_EQ(SendChunkRetrieve(23, file_, descriptor_, bytes, 1, 0, false), -1);
  EXPECT_EQ(file_->lastStatusCode, CORVANE_STATUS_INTERNAL_ERROR);
  ASSERT_EQ(engine().CallCount(), 1u);
  EXPECT_EQ(engine().Last().operation, 22);
}

TEST_F(ChunkDescriptorTest, RetrievalRefusesMissingDescriptorAndNegativeSize) {
  uint8_t bytes[1] = {};
  EXPECT_EQ(SendChunkRetrieve(23, nullptr, descriptor_, bytes, 1, 0, true), -1);
  EXPECT_EQ(SendChunkRetrieve(23, file_, nullptr, bytes, 1, 0, true), -1);
  EXPECT_EQ(file_->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(SendChunkRetrieve(23, file_, descriptor_, bytes, -1, 0, true), -1);
  EXPECT_EQ(file_->lastStatusCode, CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(ChunkDescriptorTest, UpdateRequestsThatOutgrowTheirFormatAreRefused) {
  uint8_t bytes[61440] = {};
  ASSERT_EQ(AddChunkToDescriptor(descriptor_, 0, bytes, 61440), 0);
  // One entry with 61,440 bytes fits, at 8 + 16 + 61,440 = 61,464, so this refusal comes from
  // setting both trailing flags at once.
  EXPECT_EQ(SendChunkUpdate(53, file_, descriptor_, bytes, 61440, true, true), CORVANE_STATUS_INTERNAL_ERROR);
  EXPECT_EQ(SendChunkUpdate(53, file_, descriptor_, bytes, 61441, false, false), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(SendChunkUpdate(53, file_, nullptr, bytes, 1, false, false), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(file_->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
  // The null descriptor stored its status. Clearing it here lets the last check show that the two
  // size refusals below are returned but not stored.
  file_->lastStatusCode = 0;
  // 8 + 16 * 300 + 61,440 bytes passes 65,535.
  for (int i = 1; i < 300; ++i) ASSERT_EQ(AddChunkToDescriptor(descriptor_, 0, bytes, 1), 0);
  // The sum is 66,248 bytes. Entries that fit by themselves but not together with the data give a
  // data length error, while entries that are too long alone give an internal error.
  EXPECT_EQ(SendChunkUpdate(53, file_, descriptor_, bytes, 61440, false, false), CORVANE_STATUS_DATA_LENGTH_ERROR);
  // Without data the entries alone must fit: 8 + 16 * 4096 passes 65,535.
  for (int i = 300; i < 4096; ++i) ASSERT_EQ(AddChunkToDescriptor(descriptor_, 0, bytes, 1), 0);
  EXPECT_EQ(SendChunkUpdate(53, file_, descriptor_, nullptr, 0, false, false), CORVANE_STATUS_INTERNAL_ERROR);
  EXPECT_EQ(engine().CallCount(), 0u);
  EXPECT_EQ(file_->lastStatusCode, 0);
}

// --- update, append and truncation -------------------------------------------

TEST_F(ChunkTest, UpdateOfOnePieceSendsEntryAndBytesInOneRequest) {
  // Exactly one full piece must not start a second request. The single call is operation 53 with
  // 61,464 bytes.
  std::vector<uint8_t> data = Pattern(kPiece);
  ASSERT_EQ(CorvaneFileRecordUpdateChunk(file_, 12, data.data(), kPiece), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 53);
  EXPECT_EQ(call.dataLength, 8u + 16u + kPiece);
  EXPECT_EQ(call.data, UpdateRequest(0x80000001, 12, kPiece, data.data()));
  EXPECT_EQ(call.keyBuffer, static_cast<void*>(file_->keyBuffer));
  EXPECT_EQ(call.keyNumber, -1);  // the current index is still -7
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(file_->currentIndex, -7);
}

// One byte over a piece gives a second request of length 1. It sends 0xFFFFFFFF as a continuation,
// not the offset 12 + 61,440, and its address and data start one piece further on.
TEST_F(ChunkTest, LongUpdateContinuesEachPieceWhereTheLastEnded) {
  std::vector<uint8_t> data = Pattern(kPiece + 1);
  file_->currentIndex = 3;
  ASSERT_EQ(CorvaneFileRecordUpdateChunk(file_, 12, data.data(), kPiece + 1), 0);
  ASSERT_EQ(engine().CallCount(), 2u);
  EXPECT_EQ(engine().Call(0).data, UpdateRequest(0x80000001, 12, kPiece, data.data()));
  EXPECT_EQ(engine().Call(1).data, UpdateRequest(0xC0000001, 0xFFFFFFFF, 1, data.data() + kPiece));
  for (const RecordedCall& call : engine().Calls()) EXPECT_EQ(call.keyNumber, 3);
  EXPECT_EQ(file_->currentIndex, 3);
}

// At -1 the first piece is already a continuation, so no request names an explicit offset.
TEST_F(ChunkTest, UpdateAtMinusOneContinuesFromTheFirstPiece) {
  uint8_t data[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(CorvaneFileRecordUpdateChunk(file_, -1, data, 5), 0);
  EXPECT_EQ(engine().Last().data, UpdateRequest(0xC0000001, 0xFFFFFFFF, 5, data));
}

// Append pieces do not switch to the continuation form as update pieces do. Each sends 0xA0000001
// with offset 0, and the order of the requests keeps the data in order.
TEST_F(ChunkTest, LongAppendPutsEveryPieceAtTheEnd) {
  std::vector<uint8_t> data = Pattern(kPiece + 1);
  ASSERT_EQ(CorvaneFileRecordAppendChunk(file_, data.data(), kPiece + 1), 0);
  ASSERT_EQ(engine().CallCount(), 2u);
  EXPECT_EQ(engine().Call(0).data, UpdateRequest(0xA0000001, 0, kPiece, data.data()));
  EXPECT_EQ(engine().Call(1).data, UpdateRequest(0xA0000001, 0, 1, data.data() + kPiece));
}

// The second of three pieces fails, so the third is not sent. The engine's status is returned but
// not stored, unlike in a retrieval; the first piece has been sent by then and is not taken back.
TEST_F(ChunkTest, FailedPieceEndsALongUpdate) {
  std::vector<uint8_t> data = Pattern(3 * kPiece);
  engine().EnqueueStatus(0);
  engine().EnqueueStatus(CORVANE_STATUS_FILE_NOT_OPEN);
  EXPECT_EQ(CorvaneFileRecordUpdateChunk(file_, 0, data.data(), 3 * kPiece), CORVANE_STATUS_FILE_NOT_OPEN);
  EXPECT_EQ(engine().CallCount(), 2u);
  EXPECT_EQ(file_->lastStatusCode, 0);
}

TEST_F(ChunkTest, EmptyUpdateWithoutDataSendsAnEntryOnly) {
  ASSERT_EQ(CorvaneFileRecordAppendChunk(file_, nullptr, 0), 0);
  EXPECT_EQ(engine().Last().data, UpdateRequest(0xA0000000, 0, 0, nullptr));
}

// `result` and `stored` differ because only the invalid pointer refusals are written to the file;
// the others are just returned. `failingAllocation` is 0 in the rows that are refused for their
// arguments.
struct UpdateFailure {
  const char* name;
  bool append;
  bool nullData;
  int32_t length;
  int failingAllocation;
  CorvaneStatusCode result;
  CorvaneStatusCode stored;
};

// Null data is found before the length is split: 70,000 bytes would take two pieces, yet nothing
// is sent. A negative length is found earlier still, so it wins over null data.
TEST_F(ChunkTest, RefusedUpdatesSendNothing) {
  const UpdateFailure cases[] = {
      {"negative length", false, false, -1, 0, CORVANE_STATUS_INVALID_OPTION, 0},
      {"negative append", true, false, -5, 0, CORVANE_STATUS_INVALID_OPTION, 0},
      {"null data with length", false, true, 4, 0, CORVANE_STATUS_INVALID_POINTER, CORVANE_STATUS_INVALID_POINTER},
      {"null data to append", true, true, 4, 0, CORVANE_STATUS_INVALID_POINTER, CORVANE_STATUS_INVALID_POINTER},
      // The length check comes before the data's.
      {"null data, negative length", false, true, -1, 0, CORVANE_STATUS_INVALID_OPTION, 0},
      {"null data, too long", true, true, 70000, 0, CORVANE_STATUS_INVALID_POINTER, CORVANE_STATUS_INVALID_POINTER},
      {"no descriptor", false, false, 4, 1, CORVANE_STATUS_OUT_OF_MEMORY, 0},
      {"no request buffer", true, false, 4, 2, CORVANE_STATUS_OUT_OF_MEMORY, 0},
  };
  uint8_t data[4] = {};
  for (const UpdateFailure& c : cases) {
    SCOPED_TRACE(c.name);
    engine().Reset();
    file_->lastStatusCode = 0;
    FailAllocation(c.failingAllocation);
    const void* bytes = c.nullData ? nullptr : data;
    CorvaneStatusCode status = c.append ? CorvaneFileRecordAppendChunk(file_, bytes, c.length)
                                        : CorvaneFileRecordUpdateChunk(file_, 0, bytes, c.length);
    EXPECT_EQ(status, c.result);
    EXPECT_EQ(file_->lastStatusCode, c.stored);
    EXPECT_EQ(engine().CallCount(), 0u);
  }
  EXPECT_EQ(CorvaneFileRecordUpdateChunk(nullptr, 0, data, 4), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(CorvaneFileRecordAppendChunk(nullptr, data, 4), CORVANE_STATUS_INVALID_POINTER);
  UnopenedFile unopened;
  EXPECT_EQ(CorvaneFileRecordAppendChunk(unopened.get(), data, 4), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(unopened.get()->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
}

// A truncation request is 8 bytes, the subfunction and the offset, with no count or entries. -1
// selects the continuation form 0xC0000004, while 0 is an ordinary offset and keeps 0x80000004.
TEST_F(ChunkTest, TruncationSendsItsSubfunctionAndOffset) {
  const struct {
    int32_t offset;
    uint32_t subfunction;
  } cases[] = {{-1, 0xC0000004}, {100, 0x80000004}, {0, 0x80000004}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    engine().Reset();
    ASSERT_EQ(CorvaneFileRecordTruncate(file_, c.offset), 0);
    const RecordedCall& call = engine().Last();
    std::vector<uint8_t> expected;
    PutU32(expected, c.subfunction);
    PutU32(expected, static_cast<uint32_t>(c.offset));
    EXPECT_EQ(call.operation, 53);
    EXPECT_EQ(call.data, expected);
    EXPECT_EQ(call.dataLength, 8u);
    EXPECT_EQ(call.keyBuffer, static_cast<void*>(file_->keyBuffer));
    EXPECT_EQ(call.keyNumber, -1);
  }
  // A failing status is returned without being stored, and the current index, sent here as the key
  // number, stays at 5.
  file_->currentIndex = 5;
  engine().EnqueueStatus(CORVANE_STATUS_POSITION_NOT_SET);
  EXPECT_EQ(CorvaneFileRecordTruncate(file_, 7), CORVANE_STATUS_POSITION_NOT_SET);
  EXPECT_EQ(engine().Last().keyNumber, 5);
  EXPECT_EQ(file_->currentIndex, 5);
  EXPECT_EQ(file_->lastStatusCode, 0);

  EXPECT_EQ(CorvaneFileRecordTruncate(nullptr, 0), CORVANE_STATUS_INVALID_POINTER);
  UnopenedFile unopened;
  EXPECT_EQ(CorvaneFileRecordTruncate(unopened.get(), 0), CORVANE_STATUS_INVALID_POINTER);
  EXPECT_EQ(unopened.get()->lastStatusCode, CORVANE_STATUS_INVALID_POINTER);
}

}  // namespace
}  // namespace corvane::testing
