// Client and file access functions on the embedded engine: wide-character
// names, key retrievals and what follows them, cursor positions, versions,
// transaction modes, reset and stop, status texts, and the information a
// plain handle reports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "integration/integration_fixture.h"

namespace {

using corvane::testing::NumberOf;

// Each record holds the 4-byte key followed by four bytes that Insert leaves at zero. Retrievals
// return the record length on success, so this constant is also the value the tests compare those
// results with.
constexpr int32_t kRecordLength = 8;

// Handles opened on client_ through Open() go into open_ and are closed in TearDown. Handles
// opened on other_ are not recorded, so each test that opens one closes it itself before it ends.
class ClientCoverage : public corvane::testing::TwoClientTest {
 protected:
  // InformationOfAPlainHandle expects client_ to report service agent identifier 3, also as the
  // owner of a lock, so the 3 here and the numbers in that test have to change together.
  ClientCoverage() : TwoClientTest("numbers.dat", 3, 4) {}
  void SetUp() override {
    TwoClientTest::SetUp();
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown.
    ASSERT_EQ(CorvaneFileInformationAllocate(&info_), 0);
  }
  void TearDown() override {
    // The files are closed through the client that opened them, before the base class tears down.
    // A test whose handle in open_ gets closed by other means has to take it out of the vector
    // first, or this loop would close it a second time.
    for (CorvaneFile* file : open_) CorvaneClientFileClose(client_, file);
    CorvaneFileInformationFree(info_);
    TwoClientTest::TearDown();
  }

  // A unique integer index 0 over the first four bytes.
  int32_t Create(CorvaneClient* client, const char* name, const wchar_t* wideName = nullptr) {
    // These start as null and are checked with EXPECT rather than ASSERT, because the fatal macros
    // return without a value and so do not compile in a function that returns int32_t.
    CorvaneFileAttributes* file = nullptr;
    CorvaneIndexAttributes* index = nullptr;
    CorvaneKeySegment* segment = nullptr;
    EXPECT_EQ(CorvaneFileAttributesAllocate(&file), 0);
    EXPECT_EQ(CorvaneFileAttributesSetFixedRecordLength(file, kRecordLength), 0);
    EXPECT_EQ(CorvaneIndexAttributesAllocate(&index), 0);
    EXPECT_EQ(CorvaneKeySegmentAllocate(&segment), 0);
    // Offset 0 and length 4 have to match the place where Insert copies the number and NumberOf
    // reads it back.
    EXPECT_EQ(CorvaneKeySegmentSetField(segment, 0, 4, CORVANE_DATA_TYPE_INTEGER), 0);
    EXPECT_EQ(CorvaneIndexAttributesAddKeySegment(index, segment), 0);
    // A wide name takes precedence and name is then not looked at, so callers of the wide form may
    // pass nullptr for it. The status goes back unchecked because one caller expects the create to
    // fail: the "file exists" case wants 59.
    const int32_t status = wideName != nullptr ? CorvaneClientFileCreateW(client, file, index, wideName, 1, 0)
                                               : CorvaneClientFileCreate(client, file, index, name, 1, 0);
    // The attribute objects are released whether or not the create succeeded, which is why the
    // status is kept in a variable first.
    CorvaneKeySegmentFree(segment);
    CorvaneIndexAttributesFree(index);
    CorvaneFileAttributesFree(file);
    return status;
  }
  // Returns nullptr when the open fails, so callers assert on the result before they use it. The
  // path is always the fixture's path_.
  CorvaneFile* Open(CorvaneClient* client = nullptr) {
    CorvaneFile* file = nullptr;
    if (CorvaneClientFileOpen(client != nullptr ? client : client_, &file, path_.c_str(), nullptr, 0, 0) != 0) {
      return nullptr;
    }
    // The missing argument decides this, not which client it is: Open() is closed by TearDown,
    // while Open(other_) leaves the closing to the test.
    if (client == nullptr) open_.push_back(file);
    return file;
  }
  void CloseAll() {
    for (CorvaneFile* file : open_) ASSERT_EQ(CorvaneClientFileClose(client_, file), 0);
    open_.clear();
  }
  static int32_t Insert(CorvaneFile* file, int32_t number) {
    // Zeroing the whole record keeps the four bytes after the key defined. The number is copied in
    // the machine's own byte order, and NumberOf reads it back the same way.
    uint8_t record[kRecordLength] = {};
    std::memcpy(record, &number, 4);
    return CorvaneFileRecordCreate(file, record, kRecordLength);
  }
  static int32_t NumberOf(const uint8_t* record) {
    int32_t n;
    // Copying the bytes avoids reading an int32_t through a byte pointer that may not be aligned
    // for it.
    std::memcpy(&n, record, 4);
    return n;
  }
  // A file of the numbers 10, 20, 30, 40, inserted out of order.
  CorvaneFile* Numbers() {
    // The checks here do not stop a test, so callers still assert that the returned handle is not
    // null. The handle comes from Open() without a client, so TearDown closes it.
    EXPECT_EQ(Create(client_, path_.c_str()), 0);
    CorvaneFile* file = Open();
    EXPECT_NE(file, nullptr);
    // The order matters to the tests: along the physical order the records run 30, 10, 40, 20,
    // along index 0 they run 10, 20, 30, 40. That difference shows which order a retrieval
    // followed.
    for (int32_t n : {30, 10, 40, 20}) EXPECT_EQ(Insert(file, n), 0);
    return file;
  }

  // One information object serves the whole test. Each CorvaneFileGetInformation call fills it
  // anew, so a value needed later has to be copied out before the next call.
  CorvaneFileInformation* info_ = nullptr;
  // Handles opened on client_ that TearDown still has to close.
  std::vector<CorvaneFile*> open_;
};

// Each key retrieval places the file on an index entry; the record
// retrievals that follow go on from there.
TEST_F(ClientCoverage, KeyRetrievalsPositionTheRecordRetrievalsThatFollow) {
  CorvaneFile* file = Numbers();
  ASSERT_NE(file, nullptr);
  // All cases share this buffer, so its content depends on the case that ran before. Cases that
  // search for a value set it themselves when they run.
  int32_t key = 0;
  uint8_t record[64];
  struct Case {
    const char* name;
    // Runs the key retrieval or chain of retrievals and returns the status of the last one.
    std::function<int32_t()> position;
    bool forward;   // read on with next (else previous)
    int32_t found;  // the record read on
  };
  // Builds a case that searches index 0 for a value with the given comparison.
  auto keyed = [&](CorvaneComparison comparison, int32_t value) {
    // The comparison and value are captured by copy because these parameters are gone once keyed
    // returns. File and key outlive the table and can be captured by reference.
    return [&, comparison, value] {
      key = value;
      return CorvaneFileKeyRetrieve(file, comparison, 0, &key, 4);
    };
  };
  // The last column is the neighbour of the entry found, not the entry itself. "Less" than 20
  // lands on 10, and next then reads 20. "Greater or equal" 25 lands on 30, and previous reads 20.
  // "Less or equal" 25 lands on 20, and previous reads 10.
  const std::vector<Case> cases = {
      {"first", [&] { return CorvaneFileKeyRetrieveFirst(file, 0, &key, 4); }, true, 20},
      {"last", [&] { return CorvaneFileKeyRetrieveLast(file, 0, &key, 4); }, false, 30},
      {"equal", keyed(CORVANE_COMPARISON_EQUAL, 20), true, 30},
      {"greater", keyed(CORVANE_COMPARISON_GREATER, 20), true, 40},
      {"less", keyed(CORVANE_COMPARISON_LESS, 20), true, 20},
      {"greater or equal", keyed(CORVANE_COMPARISON_GREATER_OR_EQUAL, 25), false, 20},
      {"less or equal", keyed(CORVANE_COMPARISON_LESS_OR_EQUAL, 25), false, 10},
      {"first, next, next",
       [&] {
         // The entries visited are 10, 20 and 30, so the record read on with next is 40.
         CorvaneFileKeyRetrieveFirst(file, 0, &key, 4);
         CorvaneFileKeyRetrieveNext(file, &key, 4);
         return CorvaneFileKeyRetrieveNext(file, &key, 4);
       },
       true, 40},
      {"last, previous",
       [&] {
         // From 40 back to 30, so the record read on with previous is 20.
         CorvaneFileKeyRetrieveLast(file, 0, &key, 4);
         return CorvaneFileKeyRetrievePrevious(file, &key, 4);
       },
       false, 20},
  };
  // The physical order begins with 30. If a key retrieval left the file there, next would read 10,
  // which no forward case expects, and previous would find no record before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start elsewhere, along the physical order, so a stale position shows.
    ASSERT_EQ(CorvaneFileRecordRetrieveFirst(file, CORVANE_INDEX_NONE, record, sizeof record, 0), kRecordLength);
    ASSERT_EQ(c.position(), 0);
    EXPECT_EQ(CorvaneFileGetLastStatusCode(file), 0);
    // The record retrievals return a length, or -1 on failure, while the key retrievals return a
    // status. That is why the two results are compared with different values.
    const int32_t length = c.forward ? CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0)
                                     : CorvaneFileRecordRetrievePrevious(file, record, sizeof record, 0);
    ASSERT_EQ(length, kRecordLength);
    EXPECT_EQ(NumberOf(record), c.found);
  }
  // 25 lies between 20 and 30, so an exact search finds nothing, although the inexact searches for
  // it above succeed.
  key = 25;
  EXPECT_EQ(CorvaneFileKeyRetrieve(file, CORVANE_COMPARISON_EQUAL, 0, &key, 4), CORVANE_STATUS_KEY_VALUE_NOT_FOUND);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file), CORVANE_STATUS_KEY_VALUE_NOT_FOUND);
  // Running off either end gives the same status: next after the last key and previous before the
  // first both answer end of file.
  ASSERT_EQ(CorvaneFileKeyRetrieveLast(file, 0, &key, 4), 0);
  EXPECT_EQ(CorvaneFileKeyRetrieveNext(file, &key, 4), CORVANE_STATUS_END_OF_FILE);
  ASSERT_EQ(CorvaneFileKeyRetrieveFirst(file, 0, &key, 4), 0);
  EXPECT_EQ(CorvaneFileKeyRetrievePrevious(file, &key, 4), CORVANE_STATUS_END_OF_FILE);
  // Create defines index 0 only, so index 3 does not exist.
  EXPECT_EQ(CorvaneFileKeyRetrieveFirst(file, 3, &key, 4), CORVANE_STATUS_INVALID_INDEX_NUMBER);
}

// A cursor position found by key names its record along any index, and the
// index it is read along becomes the one next and previous follow.
TEST_F(ClientCoverage, RetrievalByCursorPosition) {
  CorvaneFile* file = Numbers();
  ASSERT_NE(file, nullptr);
  int32_t key = 30;
  uint8_t record[64];
  ASSERT_EQ(CorvaneFileKeyRetrieve(file, CORVANE_COMPARISON_EQUAL, 0, &key, 4), 0);
  // The position is taken after a key retrieval alone, before any record has been read.
  const int64_t thirty = CorvaneFileGetCursorPosition(file);
  ASSERT_GE(thirty, 0);
  // Moves the file to the record 10, so the retrieval by position has to bring it back to 30
  // rather than find it already there.
  ASSERT_EQ(CorvaneFileRecordRetrieveFirst(file, 0, record, sizeof record, 0), kRecordLength);
  EXPECT_NE(CorvaneFileGetCursorPosition(file), thirty);
  ASSERT_EQ(CorvaneFileRecordRetrieveByCursorPosition(file, 0, thirty, record, sizeof record, 0), kRecordLength);
  EXPECT_EQ(NumberOf(record), 30);
  // Index 0 was given with the position, so next follows the key order from 30 to 40.
  ASSERT_EQ(CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0), kRecordLength);
  EXPECT_EQ(NumberOf(record), 40);
  // Along the physical order 30 came first, 10 after it.
  ASSERT_EQ(CorvaneFileRecordRetrieveByCursorPosition(file, CORVANE_INDEX_NONE, thirty, record, sizeof record, 0),
            kRecordLength);
  ASSERT_EQ(CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0), kRecordLength);
  EXPECT_EQ(NumberOf(record), 10);
  // A deleted record's position names nothing any more.
  ASSERT_EQ(CorvaneFileRecordRetrieveByCursorPosition(file, 0, thirty, record, sizeof record, 0), kRecordLength);
  // The delete names no record and acts on the current one, so the retrieval just before it is
  // needed to make 30 current.
  ASSERT_EQ(CorvaneFileRecordDelete(file), 0);
  // The retrieval itself only says -1; the reason is in the file's last status code.
  EXPECT_EQ(CorvaneFileRecordRetrieveByCursorPosition(file, 0, thirty, record, sizeof record, 0), -1);
  EXPECT_NE(CorvaneFileGetLastStatusCode(file), 0);
}

// Names in wide characters reach the file system as the locale's UTF-8.
TEST_F(ClientCoverage, WideNamesInAUtf8Locale) {
  // setlocale returns a pointer to storage that a later call may change, so the name is copied
  // into a string before the locale is switched.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  // A null result means the system has no such locale. Without it the wide names below could not
  // be expected to become UTF-8.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const std::wstring wideDirectory = std::wstring(directory_.begin(), directory_.end()) + L"/d\u00e9p\u00f4t";
  const std::string utf8Directory = directory_ + "/d\xc3\xa9p\xc3\xb4t";
  ASSERT_TRUE(std::filesystem::create_directory(utf8Directory));
  const std::wstring first = L"\u00fcbersicht-\u0444\u0430\u0439\u043b.dat";
  const std::wstring second = L"\u540d\u524d.dat";
  // The literal is split after \xbc because a hex escape takes in every hex digit that follows it,
  // and the "be" of "bersicht" would be read as part of the number.
  const std::string firstUtf8 =
      "\xc3\xbc"
      "bersicht-\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.dat";
  const std::string secondUtf8 = "\xe5\x90\x8d\xe5\x89\x8d.dat";

  ASSERT_EQ(CorvaneClientSetCurrentDirectoryW(client_, wideDirectory.c_str()), 0);
  wchar_t current[256] = {};
  // The size is given here as a count of wide characters, not as bytes.
  ASSERT_EQ(CorvaneClientGetCurrentDirectoryW(client_, CORVANE_DISK_DRIVE_DEFAULT, current, 256), 0);
  EXPECT_EQ(std::wstring(current), wideDirectory);

  ASSERT_EQ(Create(client_, nullptr, first.c_str()), 0);  // relative to the current directory
  EXPECT_TRUE(std::filesystem::exists(utf8Directory + "/" + firstUtf8));
  CorvaneFile* file = nullptr;
  // Opened directly rather than through Open(), which knows only path_. The handle is not in
  // open_, so the test closes it itself.
  ASSERT_EQ(CorvaneClientFileOpenW(client_, &file, first.c_str(), nullptr, 0, 0), 0);
  ASSERT_EQ(Insert(file, 7), 0);
  // Continuous operation is started by file name while a handle is open, and the open handle then
  // reports it.
  ASSERT_EQ(CorvaneClientContinuousOperationBeginW(client_, first.c_str()), 0);
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetContinuousOperation(info_), 1);
  char name[256] = {};
  // The file was opened by a relative wide name, yet its first segment is reported as the full
  // path in UTF-8.
  ASSERT_EQ(CorvaneFileInformationGetSegmentFileName(info_, 1, name, sizeof name), 0);
  EXPECT_EQ(std::string(name), utf8Directory + "/" + firstUtf8);
  ASSERT_EQ(CorvaneClientContinuousOperationEndW(client_, first.c_str()), 0);
  ASSERT_EQ(CorvaneClientFileClose(client_, file), 0);

  // The rename comes after the close, and the record 7 read back through the new name shows that
  // the content went with it.
  ASSERT_EQ(CorvaneClientFileRenameW(client_, first.c_str(), second.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(utf8Directory + "/" + firstUtf8));
  EXPECT_TRUE(std::filesystem::exists(utf8Directory + "/" + secondUtf8));
  ASSERT_EQ(CorvaneClientFileOpenW(client_, &file, second.c_str(), nullptr, 0, 0), 0);
  uint8_t record[64];
  ASSERT_EQ(CorvaneFileRecordRetrieveFirst(file, 0, record, sizeof record, 0), kRecordLength);
  EXPECT_EQ(NumberOf(record), 7);
  ASSERT_EQ(CorvaneClientFileClose(client_, file), 0);
  EXPECT_EQ(CorvaneClientFileOpenW(client_, &file, first.c_str(), nullptr, 0, 0), CORVANE_STATUS_FILE_NOT_FOUND);
  ASSERT_EQ(CorvaneClientFileDeleteW(client_, second.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(utf8Directory + "/" + secondUtf8));

  // The locator is the scheme and host followed directly by the directory, whose leading slash
  // separates the two.
  const std::wstring database = L"corvane://localhost" + wideDirectory;
  ASSERT_EQ(CorvaneClientLoginW(client_, database.c_str()), 0);
  ASSERT_EQ(CorvaneClientLogoutW(client_, database.c_str()), 0);
  // The first logout used up the login, so a second one fails. The status table further down gives
  // 174 the text "Login logout failed".
  EXPECT_EQ(CorvaneClientLogoutW(client_, database.c_str()), 174);
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  std::setlocale(LC_CTYPE, saved.c_str());
}

// Version numbers for the client alone and for one of its files; they agree
// with the engine's gateway numbers.
TEST_F(ClientCoverage, VersionNumbersAndTypes) {
  CorvaneVersion* version = nullptr;
  ASSERT_EQ(CorvaneVersionAllocate(&version), 0);
  // Without a file the version object describes the client and its local engine, and the remote
  // entries stay at none and zero.
  ASSERT_EQ(CorvaneClientGetVersion(client_, version, nullptr), 0);
  EXPECT_EQ(CorvaneVersionGetClientVersionType(version), CORVANE_VERSION_TYPE_CLIENT_REQUESTER);
  EXPECT_EQ(CorvaneVersionGetLocalVersionType(version), CORVANE_VERSION_TYPE_CORVANE_ENGINE);
  EXPECT_EQ(CorvaneVersionGetRemoteVersionType(version), CORVANE_VERSION_TYPE_NONE);  // no remote engine
  EXPECT_EQ(CorvaneVersionGetRemoteVersionNumber(version), 0);
  EXPECT_EQ(CorvaneVersionGetRemoteRevisionNumber(version), 0);
  EXPECT_EQ(CorvaneVersionGetLastStatusCode(version), 0);
  EXPECT_STREQ(CorvaneVersionTypeToString(CorvaneVersionGetLocalVersionType(version)), "Corvane Engine");
  EXPECT_STREQ(CorvaneVersionTypeToString(CorvaneVersionGetClientVersionType(version)), "Client Requester");
  // The numbers are taken from the engine instead of being written into the test, so what is
  // checked is that all sources agree, not a particular release.
  const int32_t major = CorvaneVersionGetLocalVersionNumber(version);
  const int32_t minor = CorvaneVersionGetLocalRevisionNumber(version);
  EXPECT_EQ(CorvaneVersionGetClientVersionNumber(version), major);
  EXPECT_EQ(CorvaneVersionGetClientRevisionNumber(version), minor);

  CorvaneFile* file = Numbers();
  ASSERT_NE(file, nullptr);
  CorvaneVersion* withFile = nullptr;
  ASSERT_EQ(CorvaneVersionAllocate(&withFile), 0);
  ASSERT_EQ(CorvaneClientGetVersion(client_, withFile, file), 0);
  EXPECT_EQ(CorvaneVersionGetLocalVersionNumber(withFile), major);
  EXPECT_EQ(CorvaneVersionGetLocalRevisionNumber(withFile), minor);
  EXPECT_EQ(CorvaneVersionGetLocalVersionType(withFile), CORVANE_VERSION_TYPE_CORVANE_ENGINE);
  // The file was opened by client_, so asking for its version through other_ is refused.
  EXPECT_EQ(CorvaneClientGetVersion(other_, withFile, file), CORVANE_STATUS_INVALID_OPTION);
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetGatewayMajorVersion(info_), major);
  EXPECT_EQ(CorvaneFileInformationGetGatewayMinorVersion(info_), minor);
  // The patch level has no counterpart among the version numbers read above, so only its range is
  // checked.
  EXPECT_GE(CorvaneFileInformationGetGatewayPatchLevel(info_), 0);
  CorvaneVersionFree(withFile);
  CorvaneVersionFree(version);
}

// Every transaction mode with every lock mode commits and aborts; a second
// writer's lock mode decides whether it waits for the first.
TEST_F(ClientCoverage, TransactionModesWithLockModes) {
  CorvaneFile* file = Numbers();
  ASSERT_NE(file, nullptr);
  // Index 0 is unique, so every insert takes a fresh number. Starting at 100 stays clear of the 10
  // to 40 already in the file.
  int32_t next = 100;
  for (CorvaneTransactionMode mode :
       {CORVANE_TRANSACTION_MODE_EXCLUSIVE, CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT,
        CORVANE_TRANSACTION_MODE_CONCURRENT_NO_WRITE_WAIT}) {
    // The loop counts through the lock modes and relies on their values being consecutive from
    // none to multiple no wait.
    for (CorvaneLockMode lock = CORVANE_LOCK_MODE_NONE; lock <= CORVANE_LOCK_MODE_MULTIPLE_NO_WAIT; ++lock) {
      SCOPED_TRACE(std::to_string(mode) + " " + CorvaneLockModeToString(lock));
      ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
      // In the first round the count goes 4, 5 inside the transaction, 4 after the abort, then 5
      // after the commit of a second insert. The next round therefore starts from 5, which is why
      // the count is read again each time.
      const int64_t before = CorvaneFileInformationGetRecordCount(info_);
      ASSERT_EQ(CorvaneClientTransactionBegin(client_, mode, lock), 0);
      ASSERT_EQ(Insert(file, next++), 0);
      ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
      EXPECT_EQ(CorvaneFileInformationGetClientTransactions(info_), 1);
      EXPECT_EQ(CorvaneFileInformationGetRecordCount(info_), before + 1);  // its own write
      ASSERT_EQ(CorvaneClientTransactionAbort(client_), 0);
      ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
      EXPECT_EQ(CorvaneFileInformationGetRecordCount(info_), before);
      EXPECT_EQ(CorvaneFileInformationGetClientTransactions(info_), 0);
      // The same modes again, this time committed, so both ways of ending a transaction are
      // covered for each pair.
      ASSERT_EQ(CorvaneClientTransactionBegin(client_, mode, lock), 0);
      ASSERT_EQ(Insert(file, next++), 0);
      ASSERT_EQ(CorvaneClientTransactionEnd(client_), 0);
      ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
      EXPECT_EQ(CorvaneFileInformationGetRecordCount(info_), before + 1);
    }
  }
  // Mode 3 is refused and leaves no transaction open, since the begin on the same client below has
  // to succeed.
  EXPECT_EQ(CorvaneClientTransactionBegin(client_, 3, 0), CORVANE_STATUS_INVALID_OPTION);

  CorvaneFile* theirs = Open(other_);
  ASSERT_NE(theirs, nullptr);
  ASSERT_EQ(CorvaneClientTransactionBegin(client_, 0, 0), 0);
  ASSERT_EQ(Insert(file, next++), 0);  // holds the file's writer
  struct Wait {
    CorvaneLockMode lock;
    bool waits;
  };
  for (const Wait& w : std::vector<Wait>{{CORVANE_LOCK_MODE_SINGLE_NO_WAIT, false},
                                         {CORVANE_LOCK_MODE_MULTIPLE_NO_WAIT, false},
                                         {CORVANE_LOCK_MODE_SINGLE_WAIT, true}}) {
    SCOPED_TRACE(CorvaneLockModeToString(w.lock));
    // The lock mode is given to the transaction, not to the insert, and decides how the insert
    // behaves when the writer is taken.
    ASSERT_EQ(CorvaneClientTransactionBegin(other_, 0, w.lock), 0);
    const auto start = std::chrono::steady_clock::now();
    // All three inserts end with the same status, because client_ keeps its transaction open
    // throughout. Only the time taken tells a writer that waited from one that gave up at once.
    EXPECT_EQ(Insert(theirs, next++), CORVANE_STATUS_FILE_IN_USE);
    const auto waited = std::chrono::steady_clock::now() - start;
    if (w.waits) {
      // 400 milliseconds is the dividing line for both kinds: a waiting insert must take at least
      // that long, a no-wait insert less.
      EXPECT_GE(waited, std::chrono::milliseconds(400));
    } else {
      EXPECT_LT(waited, std::chrono::milliseconds(400));
    }
    // Ends the other client's transaction so that the next round can begin one with a different
    // lock mode.
    ASSERT_EQ(CorvaneClientTransactionAbort(other_), 0);
  }
  ASSERT_EQ(CorvaneClientTransactionEnd(client_), 0);
  ASSERT_EQ(CorvaneClientFileClose(other_, theirs), 0);
}

// Reset ends the client's transaction, closes its files and releases its
// locks; stop does so for every client. A file closed that way cannot be
// closed again through the library, so the test releases the object itself.
TEST_F(ClientCoverage, ResetAndStopCloseEverything) {
  CorvaneFile* file = Numbers();
  ASSERT_NE(file, nullptr);
  // TearDown would otherwise close this handle again after the test has done so.
  open_.clear();  // closed by the reset below
  CorvaneFile* theirs = Open(other_);
  ASSERT_NE(theirs, nullptr);
  uint8_t record[64];
  int32_t key = 20;
  // This sets up what the reset has to undo: a record lock on 20, then an open transaction with 99
  // inserted, then a current directory.
  ASSERT_EQ(CorvaneFileRecordRetrieve(file, CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record,
                                      CORVANE_LOCK_MODE_SINGLE_NO_WAIT),
            kRecordLength);
  ASSERT_EQ(CorvaneClientTransactionBegin(client_, 0, 0), 0);
  ASSERT_EQ(Insert(file, 99), 0);
  ASSERT_EQ(CorvaneClientSetCurrentDirectory(client_, directory_.c_str()), 0);
  // Shows that the lock really holds before the reset, so the same retrieval succeeding afterwards
  // proves that it was released.
  ASSERT_EQ(CorvaneFileRecordRetrieve(theirs, CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record,
                                      CORVANE_LOCK_MODE_SINGLE_NO_WAIT),
            -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(theirs), CORVANE_STATUS_RECORD_IN_USE);

  ASSERT_EQ(CorvaneClientReset(client_), 0);
  // The file object outlives the engine's close and still answers, with a status that says the
  // file is not open.
  EXPECT_EQ(CorvaneFileRecordRetrieveFirst(file, 0, record, sizeof record, 0), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file), CORVANE_STATUS_FILE_NOT_OPEN);
  // The engine closed it; closing the file object releases it.
  EXPECT_EQ(CorvaneClientFileClose(client_, file), 0);
  EXPECT_EQ(CorvaneClientTransactionEnd(client_), 39);  // no transaction left to end
  EXPECT_STREQ(CorvaneStatusCodeToString(39), "End transaction error");
  ASSERT_EQ(CorvaneFileRecordRetrieve(theirs, CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record,
                                      CORVANE_LOCK_MODE_SINGLE_NO_WAIT),
            kRecordLength);  // lock released
  key = 99;
  EXPECT_EQ(CorvaneFileRecordRetrieve(theirs, CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record, 0), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(theirs), CORVANE_STATUS_KEY_VALUE_NOT_FOUND);  // aborted
  char current[256] = {};
  // With its own directory gone, the client reports the current directory of the process.
  ASSERT_EQ(CorvaneClientGetCurrentDirectory(client_, CORVANE_DISK_DRIVE_DEFAULT, current, sizeof current), 0);
  EXPECT_EQ(std::string(current), std::filesystem::current_path().string());  // forgotten

  // Gives the other client a directory as well, so the stop has something of its to clear.
  ASSERT_EQ(CorvaneClientSetCurrentDirectory(other_, directory_.c_str()), 0);
  // Called on client_, yet what is checked next is the state of other_: its file is closed and its
  // directory forgotten.
  ASSERT_EQ(CorvaneClientStop(client_), 0);
  EXPECT_EQ(CorvaneFileRecordRetrieveFirst(theirs, 0, record, sizeof record, 0), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(theirs), CORVANE_STATUS_FILE_NOT_OPEN);  // another client's file
  EXPECT_EQ(CorvaneClientFileClose(other_, theirs), 0);
  ASSERT_EQ(CorvaneClientGetCurrentDirectory(other_, CORVANE_DISK_DRIVE_DEFAULT, current, sizeof current), 0);
  EXPECT_EQ(std::string(current), std::filesystem::current_path().string());
  // The engine serves again after a stop.
  CorvaneFile* again = Open();
  // This handle was opened on client_ after the stop and is in open_, so TearDown closes it in the
  // usual way.
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Insert(again, 50), 0);
}

// The statuses the engine answers read as their texts.
TEST_F(ClientCoverage, StatusesTheEngineReturnsHaveTheirTexts) {
  CorvaneFile* file = Numbers();
  ASSERT_NE(file, nullptr);
  uint8_t record[64];
  int32_t key = 25;
  struct Case {
    const char* name;
    // Returns a status in each case. Record retrievals give a length or -1, so cases built on them
    // return the file's last status code instead.
    std::function<int32_t()> provoke;
    int32_t status;
    const char* text;
  };
  // The cases share the file and the key and run in table order. "Missing key" needs key to be
  // still 25, and "record locked" changes it to 10, so it has to come later.
  const std::vector<Case> cases = {
      {"success", [&] { return Insert(file, 50); }, 0, "No error"},
      {"missing key", [&] { return CorvaneFileKeyRetrieve(file, CORVANE_COMPARISON_EQUAL, 0, &key, 4); }, 4,
       "Key value not found"},
      {"duplicate", [&] { return Insert(file, 10); }, 5, "Duplicate key value"},
      {"no such index", [&] { return CorvaneFileIndexDrop(file, 9); }, 6, "Invalid index number"},
      {"end of file",
       [&] {
         // Places the file on its last record, so that next has nowhere to go.
         CorvaneFileRecordRetrieveLast(file, 0, record, sizeof record, 0);
         CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0);
         return CorvaneFileGetLastStatusCode(file);
       },
       9, "End of file"},
      {"missing file",
       [&] {
         CorvaneFile* none = nullptr;
         return CorvaneClientFileOpen(client_, &none, (directory_ + "/absent.dat").c_str(), nullptr, 0, 0);
       },
       12, "File not found"},
      {"small buffer",
       [&] {
         // Two bytes of room cannot hold a record of eight.
         CorvaneFileRecordRetrieveFirst(file, 0, record, 2, 0);
         return CorvaneFileGetLastStatusCode(file);
       },
       22, "Data length error"},
      {"no directory", [&] { return CorvaneClientSetCurrentDirectory(client_, (directory_ + "/absent").c_str()); }, 35,
       "Directory error"},
      {"file exists", [&] { return Create(client_, path_.c_str()); }, 59, "File already exists"},
      {"record locked",
       [&] {
         CorvaneFile* theirs = Open(other_);
         // Both clients ask for the record 10 with the same lock mode, so the second request meets
         // the first one's lock.
         key = 10;
         CorvaneFileRecordRetrieve(file, CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record, 2);
         CorvaneFileRecordRetrieve(theirs, CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record, 2);
         // The status is read before the clean-up, since closing the file gives up the object that
         // holds it.
         const int32_t status = CorvaneFileGetLastStatusCode(theirs);
         // Releases the lock on the shared handle so that it does not last into the cases that
         // follow.
         CorvaneFileRecordUnlock(file, CORVANE_UNLOCK_MODE_SINGLE);
         CorvaneClientFileClose(other_, theirs);
         return status;
       },
       84, "Record in use"},
      {"not logged in", [&] { return CorvaneClientLogout(client_, ("corvane://localhost" + directory_).c_str()); }, 174,
       "Login logout failed"},
      {"bad locator", [&] { return CorvaneClientLogin(client_, "elsewhere"); }, 175,
       "Login wrong uniform resource indicator format"},
      {"library's own", [&] { return CorvaneFileIndexDrop(file, 119); }, 2002, "Invalid option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The status that was actually returned is also the one turned into text, so a wrong number
    // shows up in both checks.
    const int32_t status = c.provoke();
    EXPECT_EQ(status, c.status);
    EXPECT_STREQ(CorvaneStatusCodeToString(status), c.text);
  }
}

// What a plain handle of this engine reports: identifiers per handle, no
// security, no integrity constraints, no system index, and after a lock
// conflict the holder's identifiers.
TEST_F(ClientCoverage, InformationOfAPlainHandle) {
  EXPECT_EQ(CorvaneClientGetServiceAgentIdentifier(client_), 3);
  EXPECT_EQ(CorvaneClientGetClientIdentifier(client_), 1);
  CorvaneFile* file = Numbers();
  ASSERT_NE(file, nullptr);
  // A second handle on the same file by the same client, which brings the handle count to 2.
  CorvaneFile* second = Open();
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(CorvaneFileGetInformation(second, info_), 0);
  // Copied out because the next call overwrites info_ with the first handle's values.
  const int32_t secondIdentifier = CorvaneFileInformationGetIdentifier(info_);
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  EXPECT_NE(CorvaneFileInformationGetIdentifier(info_), secondIdentifier);
  EXPECT_EQ(CorvaneFileInformationGetHandleCount(info_), 2);

  using Getter = int32_t (*)(const CorvaneFileInformation*);
  // These getters share one signature, so a table of function pointers can hold them. The lock
  // owner entry is zero only because no conflict has happened yet; after the one below it is
  // expected to be 3.
  const std::vector<std::pair<const char*, Getter>> zeros = {
      {"handle trusted", CorvaneFileInformationGetSecurityHandleTrusted},
      {"handle implicit", CorvaneFileInformationGetSecurityHandleImplicit},
      {"handle explicit", CorvaneFileInformationGetSecurityHandleExplicit},
      {"handle authentication", CorvaneFileInformationGetSecurityHandleAuthenticationByDatabase},
      {"handle authorization", CorvaneFileInformationGetSecurityHandleAuthorizationByDatabase},
      {"handle named pipe", CorvaneFileInformationGetSecurityHandleWindowsNamedPipe},
      {"handle workgroup", CorvaneFileInformationGetSecurityHandleWorkgroup},
      {"handle password file", CorvaneFileInformationGetSecurityHandleCvpasswd},
      {"handle PAM", CorvaneFileInformationGetSecurityHandlePAM},
      {"handle RTSS complete", CorvaneFileInformationGetSecurityHandleRTSSComplete},
      {"handle RTSS preauthorized", CorvaneFileInformationGetSecurityHandleRTSSPreauthorized},
      {"handle RTSS disabled", CorvaneFileInformationGetSecurityHandleRTSSDisabled},
      {"database trusted", CorvaneFileInformationGetSecurityCurrentDatabaseTrusted},
      {"database implicit", CorvaneFileInformationGetSecurityCurrentDatabaseImplicit},
      {"database explicit", CorvaneFileInformationGetSecurityCurrentDatabaseExplicit},
      {"database authentication", CorvaneFileInformationGetSecurityCurrentDatabaseAuthenticationByDatabase},
      {"database authorization", CorvaneFileInformationGetSecurityCurrentDatabaseAuthorizationByDatabase},
      {"database named pipe", CorvaneFileInformationGetSecurityCurrentDatabaseWindowsNamedPipe},
      {"database workgroup", CorvaneFileInformationGetSecurityCurrentDatabaseWorkgroup},
      {"database password file", CorvaneFileInformationGetSecurityCurrentDatabaseCvpasswd},
      {"database PAM", CorvaneFileInformationGetSecurityCurrentDatabasePAM},
      {"database RTSS complete", CorvaneFileInformationGetSecurityCurrentDatabaseRTSSComplete},
      {"database RTSS preauthorized", CorvaneFileInformationGetSecurityCurrentDatabaseRTSSPreauthorized},
      {"database RTSS disabled", CorvaneFileInformationGetSecurityCurrentDatabaseRTSSDisabled},
      {"execute", CorvaneFileInformationGetSecurityPermissionExecute},
      {"refer", CorvaneFileInformationGetSecurityPermissionRefer},
      {"create view", CorvaneFileInformationGetSecurityPermissionCreateView},
      {"create stored procedure", CorvaneFileInformationGetSecurityPermissionCreateStoredProcedure},
      {"no rights", CorvaneFileInformationGetSecurityPermissionNoRights},
      {"wrong owner", CorvaneFileInformationGetWrongOwner},
      {"integrity operation", CorvaneFileInformationGetReferentialIntegrityOperationCode},
      {"system index used", CorvaneFileInformationGetSystemIndexUsed},
      {"system index size", CorvaneFileInformationGetSystemIndexSize},
      {"system index version", CorvaneFileInformationGetSystemIndexVersion},
      {"lock owner service agent", CorvaneFileInformationGetLockOwnerServiceAgentIdentifier},
  };
  // The name is added to the message because the failing expression alone would not say which
  // getter it was.
  for (const auto& [name, getter] : zeros) EXPECT_EQ(getter(info_), 0) << name;
  // The permissions that a handle without security does have, in contrast to those in the table
  // above.
  for (Getter granted :
       {CorvaneFileInformationGetSecurityPermissionOpen, CorvaneFileInformationGetSecurityPermissionRead,
        CorvaneFileInformationGetSecurityPermissionCreateFile, CorvaneFileInformationGetSecurityPermissionAlter}) {
    EXPECT_EQ(granted(info_), 1);
  }
  EXPECT_EQ(CorvaneFileInformationGetReferentialIntegrityCursorPosition(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetLogIndex(info_), 0);
  // The text counts from one while the number counts from zero, so index 0 reads as "1".
  EXPECT_STREQ(CorvaneIndexToString(CorvaneFileInformationGetLogIndex(info_)), "1");
  EXPECT_EQ(CorvaneFileInformationGetOwnerMode(info_), CORVANE_OWNER_MODE_NONE);
  EXPECT_STREQ(CorvaneOwnerModeToString(CorvaneFileInformationGetOwnerMode(info_)), "None");
  using Text = int32_t (*)(CorvaneFileInformation*, char*, int32_t);
  // The text getters return a status and write the text into the caller's buffer, so they need a
  // signature of their own.
  for (Text text : {CorvaneFileInformationGetSecurityHandleTableName, CorvaneFileInformationGetSecurityHandleUserName,
                    CorvaneFileInformationGetSecurityCurrentDatabaseName, CorvaneFileInformationGetLockOwnerName}) {
    char buffer[80] = {};
    ASSERT_EQ(text(info_, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
  }
  EXPECT_EQ(CorvaneFileInformationGetLastStatusCode(info_), 0);

  // A conflict inside the holder's transaction names its identifiers.
  CorvaneFile* theirs = Open(other_);
  ASSERT_NE(theirs, nullptr);
  uint8_t record[64];
  int32_t key = 20;
  // The transaction is begun with lock mode 0, so the explicit lock reported below comes from the
  // retrieval and not from the transaction.
  ASSERT_EQ(CorvaneClientTransactionBegin(client_, 1, 0), 0);
  ASSERT_EQ(CorvaneFileRecordRetrieve(file, CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record,
                                      CORVANE_LOCK_MODE_MULTIPLE_NO_WAIT),
            kRecordLength);
  EXPECT_EQ(CorvaneFileRecordRetrieve(theirs, CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record,
                                      CORVANE_LOCK_MODE_SINGLE_NO_WAIT),
            -1);
  // The holder is described in the information of the handle that was refused, so this asks theirs
  // and not file.
  ASSERT_EQ(CorvaneFileGetInformation(theirs, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerServiceAgentIdentifier(info_), 3);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerClientIdentifier(info_), 1);
  // One transaction is open on the holder's side, without nesting.
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerTransactionLevel(info_), 1);
  // The holder's own lock mode comes back, not the single no wait mode of the request that failed.
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerExplicitLockMode(info_), CORVANE_LOCK_MODE_MULTIPLE_NO_WAIT);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerPageLockType(info_), CORVANE_PAGE_LOCK_TYPE_NONE);
  EXPECT_STREQ(CorvanePageLockTypeToString(CorvaneFileInformationGetLockOwnerPageLockType(info_)), "None");
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerImplicitLock(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerWriteNoWait(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerWriteHold(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerIndex(info_), 0);  // not tracked
  // The time depends on how fast the test runs, so only its sign is checked.
  EXPECT_GE(CorvaneFileInformationGetLockOwnerTimeInTransaction(info_), 0);
  ASSERT_EQ(CorvaneClientTransactionEnd(client_), 0);
  ASSERT_EQ(CorvaneFileRecordRetrieve(theirs, CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record,
                                      CORVANE_LOCK_MODE_SINGLE_NO_WAIT),
            kRecordLength);  // released at the end
  ASSERT_EQ(CorvaneClientFileClose(other_, theirs), 0);
}

}  // namespace
