// Opening, closing, deleting and renaming files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "file/file.h"
#include "file/file_test_support.h"
#include "support/failing_allocation.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

using FileOpenTest = ClientTest;

// A made-up address that is only compared, never dereferenced. A place that still holds it after a
// call was not written.
CorvaneFile* const kUntouched = reinterpret_cast<CorvaneFile*>(0x1234);

TEST_F(FileOpenTest, OpenModeAndLocationModeGiveTheKeyNumber) {
  // With n being 0, 1, 2 or 4 for the four open modes, the columns are -n, 6 + n and 99 + n. Open
  // mode 3 with location mode 2 thus gives 99 + 4 = 103.
  const int32_t expected[4][3] = {{0, 6, 99}, {-1, 7, 100}, {-2, 8, 101}, {-4, 10, 103}};
  for (int32_t open = 0; open < 4; ++open) {
    for (int32_t location = 0; location < 3; ++location) {
      engine().Reset();
      CorvaneFile* file = nullptr;
      ASSERT_EQ(CorvaneClientFileOpen(client_, &file, "a.dat", nullptr, open, location), 0);
      // Read before the file is closed, because the close is itself an engine call and becomes the
      // last one.
      EXPECT_EQ(engine().Last().keyNumber, expected[open][location]) << open << "," << location;
      EXPECT_EQ(CorvaneClientFileClose(client_, file), 0);
    }
  }
}

TEST_F(FileOpenTest, ModesOutsideTheTableAreRefusedAndThePlaceKept) {
  const struct {
    CorvaneOpenMode open;
    CorvaneLocationMode location;
  } cases[] = {{4, 0}, {-1, 0}, {0, 3}, {0, -1}, {INT32_MIN, 1}};
  for (const auto& c : cases) {
    CorvaneFile* file = kUntouched;
    EXPECT_EQ(CorvaneClientFileOpen(client_, &file, "a.dat", nullptr, c.open, c.location), 2002);
    EXPECT_EQ(file, kUntouched);
  }
  // The modes are checked before the engine is called, and the refusal is not kept in the client
  // either.
  EXPECT_EQ(engine().CallCount(), 0u);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(FileOpenTest, SendsTheNameInTheKeyBufferAndFillsTheNewFile) {
  CorvaneFile* file = nullptr;
  ASSERT_EQ(CorvaneClientFileOpen(client_, &file, "orders.dat", nullptr, 0, 0), 0);
  ASSERT_NE(file, nullptr);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 0);
  // The file's own address is passed as the position block, so the block has to stay at the very
  // start of the file structure.
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file));
  EXPECT_EQ(call.dataBuffer, nullptr);
  EXPECT_EQ(call.dataLength, 0u);
  EXPECT_EQ(call.keyText, "orders.dat");
  // The key length is the fixed 255 and not the 10 characters of the name.
  EXPECT_EQ(call.keyLength, 255);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
  EXPECT_EQ(file->client, client_);
  EXPECT_EQ(file->currentIndex, kNoCurrentIndex);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file), 0);
  // The close comes last because the checks above read the recorded open and the file, which the
  // close releases.
  EXPECT_EQ(CorvaneClientFileClose(client_, file), 0);
}

TEST_F(FileOpenTest, OwnerNameGoesInTheDataBufferWithItsZeroByte) {
  CorvaneFile* file = nullptr;
  ASSERT_EQ(CorvaneClientFileOpen(client_, &file, "a.dat", "abc", 0, 0), 0);
  // The terminator is part of the data, so three characters are sent with a length of 4.
  EXPECT_EQ(engine().Last().data, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  EXPECT_EQ(engine().Last().dataLength, 4u);
  EXPECT_EQ(CorvaneClientFileClose(client_, file), 0);
}

// Both limits leave room for the zero byte: 254 + 1 is the key length 255, and 61439 + 1 is the
// data length 61440.
TEST_F(FileOpenTest, NameAndOwnerLengthLimits) {
  const std::string name254(254, 'n'), name255(255, 'n');
  const std::string owner61439(61439, 'o'), owner61440(61440, 'o');
  const struct {
    const std::string* name;
    const std::string* owner;
    CorvaneStatusCode status;
  } cases[] = {
      {&name254, nullptr, 0}, {&name255, nullptr, 2002}, {&name254, &owner61439, 0}, {&name254, &owner61440, 2002}};
  for (const auto& c : cases) {
    engine().Reset();
    // Set afresh for each case, so that a refusal can be shown to leave the place as it was.
    CorvaneFile* file = kUntouched;
    const char* owner = c.owner != nullptr ? c.owner->c_str() : nullptr;
    EXPECT_EQ(CorvaneClientFileOpen(client_, &file, c.name->c_str(), owner, 0, 0), c.status);
    if (c.status == 0) {
      EXPECT_EQ(engine().Last().keyText, *c.name);
      if (owner != nullptr) {
        EXPECT_EQ(engine().Last().dataLength, 61440u);
      }
      EXPECT_EQ(CorvaneClientFileClose(client_, file), 0);
    } else {
      EXPECT_EQ(file, kUntouched);
      EXPECT_EQ(engine().CallCount(), 0u);
    }
  }
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(FileOpenTest, RefusedOpenReleasesTheFileAndLeavesNull) {
  // The engine refuses the open here, after the file was allocated. The place therefore ends up
  // null, where a refusal of the arguments would have kept its old content.
  engine().EnqueueStatus(12);
  CorvaneFile* file = kUntouched;
  EXPECT_EQ(CorvaneClientFileOpen(client_, &file, "missing.dat", nullptr, 0, 0), 12);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(FileOpenTest, FailedAllocationGives101AndNull) {
  FailAllocation(1);
  CorvaneFile* file = kUntouched;
  EXPECT_EQ(CorvaneClientFileOpen(client_, &file, "a.dat", nullptr, 0, 0), 101);
  EXPECT_EQ(file, nullptr);
  // The file is allocated before the engine is asked, so a failure leaves nothing open on the
  // engine's side.
  EXPECT_EQ(engine().CallCount(), 0u);
}

TEST_F(FileOpenTest, NullArgumentsGive2007StoredInTheClient) {
  CorvaneFile* file = kUntouched;
  EXPECT_EQ(CorvaneClientFileOpen(nullptr, &file, "a.dat", nullptr, 0, 0), 2007);
  // Modes 9 and 9 are out of range too, so getting 2007 rather than 2002 shows that null arguments
  // are checked first.
  EXPECT_EQ(CorvaneClientFileOpen(client_, &file, nullptr, nullptr, 9, 9), 2007);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007);
  // Cleared by hand so that the 2007 read below can only come from the next call.
  client_->lastStatusCode = 0;
  // The name of 300 characters would be refused with 2002, but the null place takes precedence.
  EXPECT_EQ(CorvaneClientFileOpen(client_, nullptr, std::string(300, 'x').c_str(), nullptr, 0, 0), 2007);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007);
  EXPECT_EQ(file, kUntouched);
  EXPECT_EQ(engine().CallCount(), 0u);
}

using FileCloseTest = FileTest;

TEST_F(FileCloseTest, SendsOperationOneOnTheFilesBlock) {
  EXPECT_EQ(CorvaneClientFileClose(client_, file_), 0);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 1);
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(call.dataBuffer, nullptr);
  EXPECT_EQ(call.keyBuffer, nullptr);
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
  file_ = nullptr;  // released by the close
}

TEST_F(FileCloseTest, AnotherClientCannotCloseTheFile) {
  CorvaneClient* other = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&other, 1, 2), 0);
  // A file can be closed only through the client that opened it. A null client fails the same
  // comparison, which is why it gives 2002 here and not 2007.
  EXPECT_EQ(CorvaneClientFileClose(other, file_), 2002);
  EXPECT_EQ(CorvaneClientFileClose(nullptr, file_), 2002);
  EXPECT_EQ(engine().CallCount(), 0u);
  // Neither the file nor the other client keeps the refusal.
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(other), 0);
  CorvaneClientFree(other);
  EXPECT_EQ(CorvaneClientFileClose(client_, file_), 0);
  // The fixture closes a file it still holds, so the pointer is cleared to keep it from closing
  // this one a second time.
  file_ = nullptr;
}

TEST_F(FileCloseTest, RefusedCloseLeavesTheFileOpenAndUsable) {
  // Only an accepted close releases the file. If it were released on a refusal too, the retrieve
  // below would use freed memory.
  engine().EnqueueStatus(3);
  EXPECT_EQ(CorvaneClientFileClose(client_, file_), 3);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file_), 0);
  EXPECT_EQ(CorvaneFileKeyRetrieveFirst(file_, 0, "k", 1), 0);
  // The fixture closes it.
}

TEST_F(FileCloseTest, NullFileAndFileWithoutClient) {
  EXPECT_EQ(CorvaneClientFileClose(client_, nullptr), 2007);
  // This file belongs to no client, which gives 2007 and not the 2002 of a wrong client. The
  // status is stored in the file.
  UnopenedFile unopened;
  EXPECT_EQ(CorvaneClientFileClose(client_, unopened.get()), 2007);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(unopened.get()), 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
}

using FileDeleteRenameTest = ClientTest;

TEST_F(FileDeleteRenameTest, DeleteSendsTheNameWithKeyNumberMinus128) {
  // The engine's 12 reaches the caller but does not end up in the client, as the last check shows.
  engine().EnqueueStatus(12);
  EXPECT_EQ(CorvaneClientFileDelete(client_, "old.dat"), 12);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 14);
  // Delete and rename share operation 14, and the key number tells them apart: -128 deletes, -127
  // renames.
  EXPECT_EQ(call.keyNumber, -128);
  EXPECT_EQ(call.keyText, "old.dat");
  EXPECT_EQ(call.positionBlock, nullptr);
  EXPECT_EQ(call.dataBuffer, nullptr);
  EXPECT_EQ(call.dataLength, 0u);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(FileDeleteRenameTest, RenameSendsFirstNameAsDataAndSecondAsKey) {
  EXPECT_EQ(CorvaneClientFileRename(client_, "from.dat", "to.dat"), 0);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.operation, 14);
  EXPECT_EQ(call.keyNumber, -127);
  // The old name travels as data with its zero byte, 8 + 1 = 9 bytes, while the new name takes the
  // key buffer.
  EXPECT_EQ(call.data, (std::vector<uint8_t>{'f', 'r', 'o', 'm', '.', 'd', 'a', 't', 0}));
  EXPECT_EQ(call.dataLength, 9u);
  EXPECT_EQ(call.keyText, "to.dat");
  EXPECT_EQ(call.positionBlock, nullptr);
  EXPECT_EQ(call.clientBlock, static_cast<void*>(client_));
}

TEST_F(FileDeleteRenameTest, LengthLimitsAreReturnedNotStored) {
  const std::string s254(254, 'a'), s255(255, 'a'), s61439(61439, 'a'), s61440(61440, 'a');
  // The limit follows the buffer a name travels in: 254 characters in the key buffer, 61439 in the
  // data buffer. The first name of a rename may therefore be far longer than the second.
  const struct {
    const char* name;
    std::function<CorvaneStatusCode(CorvaneClient*)> call;
    CorvaneStatusCode status;
  } cases[] = {
      {"Delete254", [&](CorvaneClient* c) { return CorvaneClientFileDelete(c, s254.c_str()); }, 0},
      {"Delete255", [&](CorvaneClient* c) { return CorvaneClientFileDelete(c, s255.c_str()); }, 2002},
      {"RenameFirst61439", [&](CorvaneClient* c) { return CorvaneClientFileRename(c, s61439.c_str(), "b"); }, 0},
      {"RenameFirst61440", [&](CorvaneClient* c) { return CorvaneClientFileRename(c, s61440.c_str(), "b"); }, 2002},
      {"RenameSecond254", [&](CorvaneClient* c) { return CorvaneClientFileRename(c, "a", s254.c_str()); }, 0},
      {"RenameSecond255", [&](CorvaneClient* c) { return CorvaneClientFileRename(c, "a", s255.c_str()); }, 2002},
  };
  for (const auto& c : cases) {
    engine().Reset();
    EXPECT_EQ(c.call(client_), c.status) << c.name;
    // A name that is too long never reaches the engine; an accepted one takes exactly one call.
    EXPECT_EQ(engine().CallCount(), c.status == 0 ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

TEST_F(FileDeleteRenameTest, NullTextsGive2007StoredInTheClient) {
  // The list mixes narrow and wide functions because both must treat a null text alike.
  const std::function<CorvaneStatusCode(CorvaneClient*)> calls[] = {
      [](CorvaneClient* c) { return CorvaneClientFileDelete(c, nullptr); },
      [](CorvaneClient* c) { return CorvaneClientFileRename(c, nullptr, "b"); },
      [](CorvaneClient* c) { return CorvaneClientFileRename(c, "a", nullptr); },
      [](CorvaneClient* c) { return CorvaneClientFileDeleteW(c, nullptr); },
      [](CorvaneClient* c) { return CorvaneClientFileRenameW(c, nullptr, L"b"); },
      [](CorvaneClient* c) { return CorvaneClientFileRenameW(c, L"a", nullptr); },
      [](CorvaneClient* c) {
        CorvaneFile* file = kUntouched;
        return CorvaneClientFileOpenW(c, &file, nullptr, nullptr, 0, 0);
      },
  };
  for (const auto& call : calls) {
    // Without this reset, a status stored by the previous call would hide one that was not stored.
    client_->lastStatusCode = 0;
    EXPECT_EQ(call(client_), 2007);
    EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 2007);
    // With both the client and the text null the answer is still 2007, only there is no client to
    // store it in.
    EXPECT_EQ(call(nullptr), 2007);
  }
  EXPECT_EQ(CorvaneClientFileDelete(nullptr, "a"), 2007);
  EXPECT_EQ(CorvaneClientFileRename(nullptr, "a", "b"), 2007);
  EXPECT_EQ(engine().CallCount(), 0u);
}

using WideFileTest = ClientTest;

TEST_F(WideFileTest, WideNamesAreConvertedAndPassedOn) {
  CorvaneFile* file = nullptr;
  // Open mode 1 with location mode 2 must give 99 + 1 = 100, as in the narrow open. The owner name
  // stays narrow in the wide function: "own" and its zero byte make the 4 data bytes.
  ASSERT_EQ(CorvaneClientFileOpenW(client_, &file, L"wide.dat", "own", 1, 2), 0);
  EXPECT_EQ(engine().Last().keyText, "wide.dat");
  EXPECT_EQ(engine().Last().keyNumber, 100);
  EXPECT_EQ(engine().Last().dataLength, 4u);
  EXPECT_EQ(CorvaneClientFileClose(client_, file), 0);
  EXPECT_EQ(CorvaneClientFileDeleteW(client_, L"gone.dat"), 0);
  EXPECT_EQ(engine().Last().keyText, "gone.dat");
  EXPECT_EQ(engine().Last().keyNumber, -128);
  EXPECT_EQ(CorvaneClientFileRenameW(client_, L"x.dat", L"y.dat"), 0);
  // The first name is converted before it becomes data, so it arrives with one byte per character
  // and a zero byte.
  EXPECT_EQ(engine().Last().data, (std::vector<uint8_t>{'x', '.', 'd', 'a', 't', 0}));
  EXPECT_EQ(engine().Last().keyText, "y.dat");
}

TEST_F(WideFileTest, WideTextsOf255BytesAreRefusedUnstored) {
  const std::wstring w254(254, L'w'), w255(255, L'w');
  // Wide names are held to 254 bytes after conversion in both places of a rename, although the
  // narrow rename takes 61439 for its first name. The last case has a null client as well: 2002
  // shows that the length is checked before the client is.
  const struct {
    const char* name;
    std::function<CorvaneStatusCode()> call;
    CorvaneStatusCode status;
  } cases[] = {
      {"Open254",
       [&] {
         CorvaneFile* f = nullptr;
         CorvaneStatusCode s = CorvaneClientFileOpenW(client_, &f, w254.c_str(), nullptr, 0, 0);
         // The open succeeds in this case, so the file is closed here, while its pointer is still
         // in scope.
         CorvaneClientFileClose(client_, f);
         return s;
       },
       0},
      {"Open255",
       [&] {
         CorvaneFile* f = kUntouched;
         return CorvaneClientFileOpenW(client_, &f, w255.c_str(), nullptr, 0, 0);
       },
       2002},
      {"Delete255", [&] { return CorvaneClientFileDeleteW(client_, w255.c_str()); }, 2002},
      {"RenameFirst255", [&] { return CorvaneClientFileRenameW(client_, w255.c_str(), L"b"); }, 2002},
      {"RenameSecond255", [&] { return CorvaneClientFileRenameW(client_, L"a", w255.c_str()); }, 2002},
      {"TooLongBeforeNullClient", [&] { return CorvaneClientFileDeleteW(nullptr, w255.c_str()); }, 2002},
  };
  for (const auto& c : cases) {
    engine().Reset();
    EXPECT_EQ(c.call(), c.status) << c.name;
    // The accepted open also records its close, so the call count is checked only for refusals,
    // where it must be 0.
    if (c.status != 0) {
      EXPECT_EQ(engine().CallCount(), 0u) << c.name;
    }
  }
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
}

}  // namespace
}  // namespace corvane::testing
