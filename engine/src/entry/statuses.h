// The statuses the engine answers with, by name.
#ifndef CORVANE_ENGINE_STATUSES_H
#define CORVANE_ENGINE_STATUSES_H

#include <cstdint>

namespace corvane::engine::status {
inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kInvalidFunction = 1;
inline constexpr int32_t kInputOutput = 2;        // also: damaged or misplaced bytes in the file
inline constexpr int32_t kFileNotOpen = 3;
inline constexpr int32_t kKeyNotFound = 4;
inline constexpr int32_t kDuplicateKey = 5;
inline constexpr int32_t kInvalidIndex = 6;
inline constexpr int32_t kPositionNotSet = 8;
inline constexpr int32_t kEndOfFile = 9;
inline constexpr int32_t kModifiableKey = 10;
inline constexpr int32_t kFileNameBad = 11;       // also: a companion file's name taken by something else
inline constexpr int32_t kFileNotFound = 12;
inline constexpr int32_t kDiskFull = 18;          // no space, quota or file size limit reached
inline constexpr int32_t kKeyBufferTooShort = 21;
inline constexpr int32_t kDataLength = 22;
inline constexpr int32_t kPositionBlockLength = 23;
inline constexpr int32_t kPageSize = 24;
inline constexpr int32_t kCreateInputOutput = 25;
inline constexpr int32_t kIndexCount = 26;
inline constexpr int32_t kKeyPosition = 27;
inline constexpr int32_t kRecordLength = 28;
inline constexpr int32_t kKeyLength = 29;
inline constexpr int32_t kNotOurFile = 30;        // a readable regular file that is not a data file, or no regular file
inline constexpr int32_t kDirectoryError = 35;
inline constexpr int32_t kTransactionError = 36;
inline constexpr int32_t kTransactionActive = 37;
inline constexpr int32_t kEndTransactionError = 39;
inline constexpr int32_t kOperationNotAllowed = 41;
inline constexpr int32_t kInvalidRecordAddress = 43;
inline constexpr int32_t kInconsistentKeyFlags = 45;
inline constexpr int32_t kAccessDenied = 46;       // a write through a read-only handle, a read-only file system
inline constexpr int32_t kInvalidCollation = 48;
inline constexpr int32_t kOwnerAlreadySet = 50;
inline constexpr int32_t kInvalidOwner = 51;      // no owner name, or not the owner's
inline constexpr int32_t kKeyType = 49;
inline constexpr int32_t kFileAlreadyExists = 59;
inline constexpr int32_t kRejectCountReached = 60;
inline constexpr int32_t kInvalidGetExpression = 62;
inline constexpr int32_t kInvalidExtendedInsert = 63;
inline constexpr int32_t kDeadlock = 78;
inline constexpr int32_t kConflict = 80;
inline constexpr int32_t kRecordInUse = 84;
inline constexpr int32_t kFileInUse = 85;
inline constexpr int32_t kFileTableFull = 86;     // no file descriptor left (process or system)
inline constexpr int32_t kIncompatibleMode = 88;
inline constexpr int32_t kServerError = 91;     // a database server refused a request for a reason of its own
inline constexpr int32_t kPermissionError = 94;   // the file system refused access (EACCES, EPERM)
inline constexpr int32_t kSessionLost = 95;       // the connection to the database server is gone
inline constexpr int32_t kCommunications = 96;    // no database server could be reached
inline constexpr int32_t kOutOfMemory = 101;
inline constexpr int32_t kChunkOffsetTooLong = 103;
inline constexpr int32_t kChunkCannotGetNext = 106;
inline constexpr int32_t kChunkIncompatibleFile = 107;
inline constexpr int32_t kFileFull = 132;
inline constexpr int32_t kCollationNotFound = 136;
inline constexpr int32_t kLoginBadUserName = 170;
inline constexpr int32_t kLoginBadPassword = 171;
inline constexpr int32_t kLoginBadDatabase = 172;
inline constexpr int32_t kLoginAlreadyLoggedIn = 173;
inline constexpr int32_t kLogoutFailed = 174;
inline constexpr int32_t kLoginBadUniformResourceIndicator = 175;
}  // namespace corvane::engine::status

#endif  // CORVANE_ENGINE_STATUSES_H
