// File information, current directories, login and continuous operation
// through the exported functions, on real files of the embedded engine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "corvaneC.h"
#include "integration/integration_fixture.h"

namespace {

constexpr int32_t kRecordLength = 16;

class ClientFacts : public corvane::testing::TwoClientTest {
 protected:
  ClientFacts() : TwoClientTest("facts.dat") {}
  void SetUp() override {
    TwoClientTest::SetUp();
    ASSERT_EQ(CorvaneFileInformationAllocate(&info_), 0);
  }
  void TearDown() override {
    for (CorvaneFile* file : open_) CorvaneClientFileClose(client_, file);
    CorvaneFileInformationFree(info_);
    TwoClientTest::TearDown();
  }

  // A unique integer index 0 over bytes 0..3, and index 1 of two text
  // segments (bytes 4..7 and 8..11) that allows duplicates.
  void CreateFile(const std::string& name) {
    CorvaneFileAttributes* file = nullptr;
    CorvaneIndexAttributes* index = nullptr;
    CorvaneKeySegment* segment = nullptr;
    ASSERT_EQ(CorvaneFileAttributesAllocate(&file), 0);
    ASSERT_EQ(CorvaneFileAttributesSetFixedRecordLength(file, kRecordLength), 0);
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index), 0);
    ASSERT_EQ(CorvaneKeySegmentAllocate(&segment), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment, 0, 4, CORVANE_DATA_TYPE_INTEGER), 0);
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index, segment), 0);
    ASSERT_EQ(CorvaneClientFileCreate(client_, file, index, name.c_str(), 1, 0), 0);
    CorvaneIndexAttributesFree(index);
    CorvaneFile* opened = Open(name);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(CorvaneIndexAttributesAllocate(&index), 0);
    ASSERT_EQ(CorvaneIndexAttributesSetDuplicateMode(index, CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment, 4, 4, CORVANE_DATA_TYPE_CHAR), 0);
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index, segment), 0);
    ASSERT_EQ(CorvaneKeySegmentSetField(segment, 8, 4, CORVANE_DATA_TYPE_CHAR), 0);
    ASSERT_EQ(CorvaneIndexAttributesAddKeySegment(index, segment), 0);
    ASSERT_EQ(CorvaneFileIndexCreate(opened, index), 0);
    CorvaneIndexAttributesFree(index);
    CorvaneKeySegmentFree(segment);
    CorvaneFileAttributesFree(file);
    Close(opened);
  }
  CorvaneFile* Open(const std::string& name, CorvaneClient* client = nullptr,
                    CorvaneOpenMode mode = CORVANE_OPEN_MODE_NORMAL) {
    CorvaneFile* file = nullptr;
    if (CorvaneClientFileOpen(client != nullptr ? client : client_, &file, name.c_str(), nullptr, mode, 0) != 0) {
      return nullptr;
    }
    if (client == nullptr || client == client_) open_.push_back(file);
    return file;
  }
  void Close(CorvaneFile* file) {
    ASSERT_EQ(CorvaneClientFileClose(client_, file), 0);
    open_.erase(std::find(open_.begin(), open_.end(), file));
  }
  int32_t Insert(CorvaneFile* file, int32_t number, const char* text) {
    std::vector<uint8_t> record(kRecordLength, 0);
    std::memcpy(record.data(), &number, 4);
    std::memcpy(record.data() + 4, text, std::strlen(text));
    return CorvaneFileRecordCreate(file, record.data(), kRecordLength);
  }
  std::string Directory(CorvaneDiskDrive drive = CORVANE_DISK_DRIVE_DEFAULT) {
    char buffer[255];
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(CorvaneClientGetCurrentDirectory(client_, drive, buffer, sizeof buffer), 0);
    return buffer;
  }

  CorvaneFileInformation* info_ = nullptr;
  std::vector<CorvaneFile*> open_;
};

TEST_F(ClientFacts, FileInformationOfARealFile) {
  CreateFile(path_);
  CorvaneFile* file = Open(path_);
  ASSERT_NE(file, nullptr);
  for (auto [n, t] : std::vector<std::pair<int32_t, const char*>>{{1, "aaaabbbb"}, {2, "aaaabbbb"}, {3, "aaaacccc"}}) {
    ASSERT_EQ(Insert(file, n, t), 0);
  }
  const uint32_t opened = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);

  // Statistics and the index segments with their unique value counts.
  EXPECT_EQ(CorvaneFileInformationGetRecordCount(info_), 3);
  EXPECT_EQ(CorvaneFileInformationGetFixedRecordLength(info_), kRecordLength);
  EXPECT_EQ(CorvaneFileInformationGetIndexCount(info_), 2);
  EXPECT_EQ(CorvaneFileInformationGetSegmented(info_), 0);
  CorvaneKeySegment* segment = nullptr;
  ASSERT_EQ(CorvaneKeySegmentAllocate(&segment), 0);
  struct Expected {
    int32_t offset;
    int32_t index;
    int64_t unique;
    int32_t continues;
  };
  const Expected segments[] = {{0, 0, 3, 0}, {4, 1, 2, 1}, {8, 1, 2, 0}};
  for (int32_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(CorvaneFileInformationGetKeySegment(info_, segment, n), 0) << n;
    const Expected& e = segments[n - 1];
    EXPECT_EQ(CorvaneKeySegmentGetOffset(segment), e.offset) << n;
    EXPECT_EQ(CorvaneKeySegmentGetIndex(segment), e.index) << n;
    EXPECT_EQ(CorvaneKeySegmentGetUniqueValueCount(segment), e.unique) << n;
    EXPECT_EQ(CorvaneKeySegmentGetKeyContinues(segment), e.continues) << n;
  }
  EXPECT_EQ(CorvaneFileInformationGetKeySegment(info_, segment, 4), 2002);
  CorvaneKeySegmentFree(segment);

  // One segment: the file itself, by the name it was opened with.
  EXPECT_EQ(CorvaneFileInformationGetSegmentCount(info_), 0);
  char name[512] = {};
  ASSERT_EQ(CorvaneFileInformationGetSegmentFileName(info_, 1, name, sizeof name), 0);
  EXPECT_EQ(std::string(name), path_);
  EXPECT_EQ(CorvaneFileInformationGetSegmentFileName(info_, 2, name, sizeof name), 2002);
  EXPECT_EQ(CorvaneFileInformationGetSystemIndexPresent(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetLoggable(info_), 1);

  // The handle.
  EXPECT_EQ(CorvaneFileInformationGetHandleCount(info_), 1);
  EXPECT_LE(static_cast<uint32_t>(CorvaneFileInformationGetOpenTimestamp(info_)), opened);
  EXPECT_GE(static_cast<uint32_t>(CorvaneFileInformationGetOpenTimestamp(info_)), opened - 60);
  const int32_t usage = CorvaneFileInformationGetUsageCount(info_);
  EXPECT_GE(usage, 5);  // three inserts, the stat and extended stats
  for (auto flag : {CorvaneFileInformationGetExplicitLocks, CorvaneFileInformationGetClientTransactions,
                    CorvaneFileInformationGetReadOnly, CorvaneFileInformationGetContinuousOperation,
                    CorvaneFileInformationGetReferentialIntegrityConstraints, CorvaneFileInformationGetWrongOwner}) {
    EXPECT_EQ(flag(info_), 0);
  }
  EXPECT_EQ(CorvaneFileInformationGetOwnerMode(info_), CORVANE_OWNER_MODE_NONE);

  // The gateway: this engine, with the numbers of the version reply.
  char gateway[64];
  ASSERT_EQ(CorvaneFileInformationGetGatewayName(info_, gateway, sizeof gateway), 0);
  EXPECT_STREQ(gateway, "Corvane embedded engine");
  CorvaneVersion* version = nullptr;
  ASSERT_EQ(CorvaneVersionAllocate(&version), 0);
  ASSERT_EQ(CorvaneClientGetVersion(client_, version, file), 0);
  EXPECT_EQ(CorvaneFileInformationGetGatewayMajorVersion(info_), CorvaneVersionGetLocalVersionNumber(version));
  EXPECT_EQ(CorvaneFileInformationGetGatewayMinorVersion(info_), CorvaneVersionGetLocalRevisionNumber(version));
  EXPECT_EQ(CorvaneFileInformationGetGatewayPlatform(info_), 1);
  CorvaneVersionFree(version);

  // No lock conflict, no referential integrity.
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerClientIdentifier(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerExplicitLockMode(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetLockOwnerPageLockType(info_), 0);
  char integrity[255];
  ASSERT_EQ(CorvaneFileInformationGetReferentialIntegrityFileName(info_, integrity, sizeof integrity), 0);
  EXPECT_STREQ(integrity, "");

  // Security: no database security, the permissions of a normal open.
  for (auto granted :
       {CorvaneFileInformationGetSecurityPermissionOpen, CorvaneFileInformationGetSecurityPermissionRead,
        CorvaneFileInformationGetSecurityPermissionCreateRecord, CorvaneFileInformationGetSecurityPermissionUpdate,
        CorvaneFileInformationGetSecurityPermissionDelete, CorvaneFileInformationGetSecurityPermissionCreateFile,
        CorvaneFileInformationGetSecurityPermissionAlter}) {
    EXPECT_EQ(granted(info_), 1);
  }
  EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionExecute(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionNoRights(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetSecurityHandleTrusted(info_), 0);
  char user[1];  // no names: a buffer of one byte takes any of them
  EXPECT_EQ(CorvaneFileInformationGetSecurityCurrentUserName(info_, user, sizeof user), 0);
  EXPECT_EQ(CorvaneFileInformationGetSecurityHandleDatabaseName(info_, user, sizeof user), 0);

  // The usage count goes on; a second handle counts.
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetUsageCount(info_), usage + 9);
  CorvaneFile* second = Open(path_);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetHandleCount(info_), 2);
}

TEST_F(ClientFacts, ConflictReadOnlyAndTransactionShowInTheInformation) {
  CreateFile(path_);
  CorvaneFile* file = Open(path_);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Insert(file, 1, "one"), 0);
  ASSERT_EQ(Insert(file, 2, "two"), 0);
  const int64_t holder = CorvaneFileGetCursorPosition(file);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(Insert(file, 3, "three"), 0);
  EXPECT_EQ(Insert(file, 2, "again"), 5);
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetDuplicateRecordConflictCursorPosition(info_), holder);
  EXPECT_EQ(CorvaneFileInformationGetDuplicateRecordConflictIndex(info_), 0);

  ASSERT_EQ(CorvaneClientTransactionBegin(client_, CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT, 0), 0);
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetClientTransactions(info_), 1);
  ASSERT_EQ(CorvaneClientTransactionEnd(client_), 0);

  CorvaneFile* reader = Open(path_, nullptr, CORVANE_OPEN_MODE_READ_ONLY);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(CorvaneFileGetInformation(reader, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetReadOnly(info_), 1);
  EXPECT_EQ(CorvaneFileInformationGetClientTransactions(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetDuplicateRecordConflictCursorPosition(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionRead(info_), 1);
  EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionCreateRecord(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionUpdate(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetSecurityPermissionDelete(info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetHandleCount(info_), 2);
}

TEST_F(ClientFacts, CurrentDirectorySetReadBackAndUsedByRelativeNames) {
  const std::string working = std::filesystem::current_path().string();
  EXPECT_EQ(Directory(), working);
  ASSERT_EQ(CorvaneClientSetCurrentDirectory(client_, directory_.c_str()), 0);
  EXPECT_EQ(Directory(), directory_);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);
  wchar_t wide[300] = {};
  ASSERT_EQ(CorvaneClientGetCurrentDirectoryW(client_, CORVANE_DISK_DRIVE_DEFAULT, wide, 300), 0);
  EXPECT_EQ(std::wstring(wide), std::wstring(directory_.begin(), directory_.end()));

  CreateFile("relative.dat");  // created, opened and indexed by its relative name
  EXPECT_TRUE(std::filesystem::exists(directory_ + "/relative.dat"));
  CorvaneFile* file = Open("relative.dat");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Insert(file, 7, "seven"), 0);
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  char name[512] = {};
  ASSERT_EQ(CorvaneFileInformationGetSegmentFileName(info_, 1, name, sizeof name), 0);
  EXPECT_EQ(std::string(name), directory_ + "/relative.dat");
  EXPECT_EQ(Open("relative.dat", other_), nullptr);  // the other client has no such directory

  std::filesystem::create_directory(directory_ + "/inner");
  ASSERT_EQ(CorvaneClientSetCurrentDirectoryW(client_, L"inner"), 0);
  EXPECT_EQ(Directory(), directory_ + "/inner");
  EXPECT_EQ(CorvaneClientSetCurrentDirectory(client_, "nowhere"), 35);
  char buffer[255];
  EXPECT_EQ(CorvaneClientGetCurrentDirectory(client_, CORVANE_DISK_DRIVE_A, buffer, sizeof buffer), 35);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 35);
  EXPECT_EQ(Directory(), directory_ + "/inner");
}

TEST_F(ClientFacts, LoginAndLogout) {
  const std::string database = "corvane://localhost" + directory_;
  EXPECT_EQ(CorvaneClientLogout(client_, database.c_str()), 174);
  ASSERT_EQ(CorvaneClientLogin(client_, ("corvane://reader:secret@localhost" + directory_).c_str()), 0);
  EXPECT_EQ(CorvaneClientLogin(client_, database.c_str()), 173);
  EXPECT_EQ(CorvaneClientLoginW(other_, std::wstring(database.begin(), database.end()).c_str()), 0);
  EXPECT_EQ(CorvaneClientLogin(client_, "not a locator"), 175);
  EXPECT_EQ(CorvaneClientLogin(client_, (database + "/absent").c_str()), 172);
  EXPECT_EQ(CorvaneClientLogout(client_, database.c_str()), 0);
  EXPECT_EQ(CorvaneClientLogout(client_, database.c_str()), 174);
  EXPECT_EQ(CorvaneClientGetLastStatusCode(client_), 0);  // these statuses are not stored
}

TEST_F(ClientFacts, ContinuousOperationFlagsTheClientsHandles) {
  CreateFile(path_);
  CreateFile(directory_ + "/closed.dat");
  CorvaneFile* file = Open(path_);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(CorvaneClientContinuousOperationBegin(client_, path_.c_str()), 0);
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetContinuousOperation(info_), 1);
  ASSERT_EQ(Insert(file, 1, "still"), 0);  // writes go on
  EXPECT_EQ(CorvaneClientContinuousOperationBegin(client_, path_.c_str()), 41);
  EXPECT_EQ(CorvaneClientContinuousOperationBegin(client_, (directory_ + "/closed.dat").c_str()), 41);
  EXPECT_EQ(CorvaneClientContinuousOperationBegin(client_, (directory_ + "/absent.dat").c_str()), 12);
  EXPECT_EQ(CorvaneClientContinuousOperationEnd(other_, path_.c_str()), 41);
  ASSERT_EQ(CorvaneClientContinuousOperationEndW(client_, std::wstring(path_.begin(), path_.end()).c_str()), 0);
  ASSERT_EQ(CorvaneFileGetInformation(file, info_), 0);
  EXPECT_EQ(CorvaneFileInformationGetContinuousOperation(info_), 0);
  EXPECT_EQ(CorvaneClientContinuousOperationEnd(client_, path_.c_str()), 41);
}

}  // namespace
