/* corvaneC — C-callable client library for Corvane record manager files.
 *
 * This is the one header an application includes. Every object is an opaque
 * handle owned by the caller from its ...Allocate function (or, for a file,
 * CorvaneClientFileOpen) to its ...Free function (or CorvaneClientFileClose).
 * Every operation returns a status code; retrievals that return a length,
 * count or position return -1 on failure and leave the status in the
 * object's last status code. Texts are zero-terminated byte strings in the
 * multibyte encoding of the current locale; functions ending in W take wide
 * characters instead.
 *
 * The library keeps no global state, starts no threads and takes no locks:
 * one object must not be used by two threads at once. */
#ifndef CORVANEC_H
#define CORVANEC_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(__GNUC__)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Handles */

typedef struct CorvaneClient CorvaneClient;
typedef struct CorvaneFile CorvaneFile;
typedef struct CorvaneVersion CorvaneVersion;
typedef struct CorvaneKeySegment CorvaneKeySegment;
typedef struct CorvaneIndexAttributes CorvaneIndexAttributes;
typedef struct CorvaneFileAttributes CorvaneFileAttributes;
typedef struct CorvaneFilter CorvaneFilter;
typedef struct CorvaneBulkRetrieveAttributes CorvaneBulkRetrieveAttributes;
typedef struct CorvaneBulkRetrieveResult CorvaneBulkRetrieveResult;
typedef struct CorvaneBulkCreatePayload CorvaneBulkCreatePayload;
typedef struct CorvaneBulkCreateResult CorvaneBulkCreateResult;
typedef struct CorvaneFileInformation CorvaneFileInformation;

/* ------------------------------------------------------------------------
 * Status codes. Engine statuses pass through unchanged; the library makes
 * 22, 101, 2000, 2002 and 2007 itself. */

typedef int32_t CorvaneStatusCode;
enum {
  CORVANE_STATUS_SUCCESS = 0,
  CORVANE_STATUS_INVALID_FUNCTION = 1,
  CORVANE_STATUS_FILE_NOT_OPEN = 3,
  CORVANE_STATUS_KEY_VALUE_NOT_FOUND = 4,
  CORVANE_STATUS_DUPLICATE_KEY_VALUE = 5,
  CORVANE_STATUS_INVALID_INDEX_NUMBER = 6,
  CORVANE_STATUS_POSITION_NOT_SET = 8,
  CORVANE_STATUS_END_OF_FILE = 9,
  CORVANE_STATUS_FILE_NOT_FOUND = 12,
  CORVANE_STATUS_DATA_LENGTH_ERROR = 22,
  CORVANE_STATUS_FILE_ALREADY_EXISTS = 59,
  CORVANE_STATUS_RECORD_IN_USE = 84,
  CORVANE_STATUS_FILE_IN_USE = 85,
  CORVANE_STATUS_OUT_OF_MEMORY = 101,
  CORVANE_STATUS_INTERNAL_ERROR = 2000,
  CORVANE_STATUS_INVALID_OPTION = 2002,
  CORVANE_STATUS_INVALID_POINTER = 2007
};

/* ------------------------------------------------------------------------
 * Enumerations. All are signed 32-bit values; -7 is the value of none of
 * them and is what enumeration getters return when they cannot give one. */

enum { CORVANE_NO_VALUE = -7 };

typedef int32_t CorvaneACSMode;
enum {
  CORVANE_ACS_MODE_NONE = 0,
  CORVANE_ACS_MODE_NAMED = 1,
  CORVANE_ACS_MODE_NUMBERED = 2,
  CORVANE_ACS_MODE_CASE_INSENSITIVE = 3,
  CORVANE_ACS_MODE_DEFAULT = 4
};

typedef int32_t CorvaneDataType;
enum {
  CORVANE_DATA_TYPE_CHAR = 0,
  CORVANE_DATA_TYPE_ZSTRING = 1,
  CORVANE_DATA_TYPE_INTEGER = 2,
  CORVANE_DATA_TYPE_UNSIGNED_BINARY = 3,
  CORVANE_DATA_TYPE_FLOAT = 4,
  CORVANE_DATA_TYPE_AUTOINCREMENT = 5,
  CORVANE_DATA_TYPE_DATE = 6,
  CORVANE_DATA_TYPE_NUMERIC_STS = 7,
  CORVANE_DATA_TYPE_TIME = 8,
  CORVANE_DATA_TYPE_NUMERIC_SA = 9,
  CORVANE_DATA_TYPE_DECIMAL = 10,
  CORVANE_DATA_TYPE_CURRENCY = 11,
  CORVANE_DATA_TYPE_MONEY = 12,
  CORVANE_DATA_TYPE_TIMESTAMP = 13,
  CORVANE_DATA_TYPE_LOGICAL = 14,
  CORVANE_DATA_TYPE_WSTRING = 15,
  CORVANE_DATA_TYPE_NUMERIC = 16,
  CORVANE_DATA_TYPE_WZSTRING = 17,
  CORVANE_DATA_TYPE_BFLOAT = 18,
  CORVANE_DATA_TYPE_GUID = 19,
  CORVANE_DATA_TYPE_LSTRING = 20,
  CORVANE_DATA_TYPE_NULL_INDICATOR_SEGMENT = 21,
  CORVANE_DATA_TYPE_LEGACY_STRING = 22,
  CORVANE_DATA_TYPE_LEGACY_BINARY = 23
};

typedef int32_t CorvaneDuplicateMode;
enum {
  CORVANE_DUPLICATE_MODE_NOT_ALLOWED = 0,
  CORVANE_DUPLICATE_MODE_ALLOWED_NONREPEATING = 1,
  CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING = 2
};

typedef int32_t CorvaneFileVersion;
enum {
  CORVANE_FILE_VERSION_6_0 = 0,
  CORVANE_FILE_VERSION_6_1 = 1,
  CORVANE_FILE_VERSION_7_0 = 2,
  CORVANE_FILE_VERSION_8_0 = 3,
  CORVANE_FILE_VERSION_9_0 = 4,
  CORVANE_FILE_VERSION_9_5 = 5,
  CORVANE_FILE_VERSION_DEFAULT = 6
};

typedef int32_t CorvaneFreeSpaceThreshold;
enum {
  CORVANE_FREE_SPACE_THRESHOLD_10_PERCENT = 0,
  CORVANE_FREE_SPACE_THRESHOLD_20_PERCENT = 1,
  CORVANE_FREE_SPACE_THRESHOLD_30_PERCENT = 2,
  CORVANE_FREE_SPACE_THRESHOLD_DEFAULT = 3
};

/* An index number: -1 (no index), 0 to 118, or 125 (the system index). */
typedef int32_t CorvaneIndex;
enum { CORVANE_INDEX_NONE = -1, CORVANE_INDEX_SYSTEM = 125 };

typedef int32_t CorvaneLockMode;
enum {
  CORVANE_LOCK_MODE_NONE = 0,
  CORVANE_LOCK_MODE_SINGLE_WAIT = 1,
  CORVANE_LOCK_MODE_SINGLE_NO_WAIT = 2,
  CORVANE_LOCK_MODE_MULTIPLE_WAIT = 3,
  CORVANE_LOCK_MODE_MULTIPLE_NO_WAIT = 4
};

typedef int32_t CorvaneNullKeyMode;
enum {
  CORVANE_NULL_KEY_MODE_ALL_SEGMENTS = 0,
  CORVANE_NULL_KEY_MODE_ANY_SEGMENTS = 1,
  CORVANE_NULL_KEY_MODE_NONE = 2
};

typedef int32_t CorvaneOwnerMode;
enum {
  CORVANE_OWNER_MODE_NONE = 0,
  CORVANE_OWNER_MODE_NO_ENCRYPTION_NO_READ = 1,
  CORVANE_OWNER_MODE_NO_ENCRYPTION_READ = 2,
  CORVANE_OWNER_MODE_ENCRYPTION_NO_READ = 3,
  CORVANE_OWNER_MODE_ENCRYPTION_READ = 4
};

typedef int32_t CorvanePageLockType;
enum {
  CORVANE_PAGE_LOCK_TYPE_NONE = 0,
  CORVANE_PAGE_LOCK_TYPE_DATA_PAGE = 1,
  CORVANE_PAGE_LOCK_TYPE_INDEX_PAGE = 2,
  CORVANE_PAGE_LOCK_TYPE_VARIABLE_PAGE = 3
};

typedef int32_t CorvanePageSize;
enum {
  CORVANE_PAGE_SIZE_512 = 0,
  CORVANE_PAGE_SIZE_1024 = 1,
  CORVANE_PAGE_SIZE_1536 = 2,
  CORVANE_PAGE_SIZE_2048 = 3,
  CORVANE_PAGE_SIZE_3072 = 4,
  CORVANE_PAGE_SIZE_3584 = 5,
  CORVANE_PAGE_SIZE_4096 = 6,
  CORVANE_PAGE_SIZE_8192 = 7,
  CORVANE_PAGE_SIZE_16384 = 8,
  CORVANE_PAGE_SIZE_DEFAULT = 9
};

typedef int32_t CorvaneRecordCompressionMode;
enum {
  CORVANE_RECORD_COMPRESSION_MODE_NONE = 0,
  CORVANE_RECORD_COMPRESSION_MODE_BLANK_TRUNCATION = 1,
  CORVANE_RECORD_COMPRESSION_MODE_RUN_LENGTH_ENCODING = 2
};

typedef int32_t CorvaneSystemDataMode;
enum {
  CORVANE_SYSTEM_DATA_MODE_YES = 0,
  CORVANE_SYSTEM_DATA_MODE_NO = 1,
  CORVANE_SYSTEM_DATA_MODE_DEFAULT = 2
};

typedef int32_t CorvaneVariableLengthRecordsMode;
enum {
  CORVANE_VARIABLE_LENGTH_RECORDS_MODE_NONE = 0,
  CORVANE_VARIABLE_LENGTH_RECORDS_MODE_YES = 1,
  CORVANE_VARIABLE_LENGTH_RECORDS_MODE_VARIABLE_ALLOCATION_TAILS = 2
};

typedef int32_t CorvaneVersionType;
enum {
  CORVANE_VERSION_TYPE_NONE = 0,
  CORVANE_VERSION_TYPE_CORVANE_ENGINE = 1,
  CORVANE_VERSION_TYPE_WORKGROUP_ENGINE = 2,
  CORVANE_VERSION_TYPE_DOS_WORKSTATION = 3,
  CORVANE_VERSION_TYPE_CLIENT_REQUESTER = 4,
  CORVANE_VERSION_TYPE_WINDOWS_SERVER_ENGINE = 5,
  CORVANE_VERSION_TYPE_UNIX = 6,
  CORVANE_VERSION_TYPE_CLIENT_ENGINE = 7
};

/* Enumerations without a text function. */

typedef int32_t CorvaneLocationMode;
enum {
  CORVANE_LOCATION_MODE_DEFAULT = 0,
  CORVANE_LOCATION_MODE_FIRST_ALTERNATIVE = 1,
  CORVANE_LOCATION_MODE_SECOND_ALTERNATIVE = 2
};

typedef int32_t CorvaneComparison;
enum {
  CORVANE_COMPARISON_NONE = 0,
  CORVANE_COMPARISON_EQUAL = 1,
  CORVANE_COMPARISON_GREATER = 2,
  CORVANE_COMPARISON_LESS = 3,
  CORVANE_COMPARISON_NOT_EQUAL = 4,
  CORVANE_COMPARISON_GREATER_OR_EQUAL = 5,
  CORVANE_COMPARISON_LESS_OR_EQUAL = 6,
  CORVANE_COMPARISON_LIKE = 7,
  CORVANE_COMPARISON_NOT_LIKE = 8
};

typedef int32_t CorvaneOpenMode;
enum {
  CORVANE_OPEN_MODE_NORMAL = 0,
  CORVANE_OPEN_MODE_ACCELERATED = 1,
  CORVANE_OPEN_MODE_READ_ONLY = 2,
  CORVANE_OPEN_MODE_EXCLUSIVE = 3
};

typedef int32_t CorvaneTransactionMode;
enum {
  CORVANE_TRANSACTION_MODE_EXCLUSIVE = 0,
  CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT = 1,
  CORVANE_TRANSACTION_MODE_CONCURRENT_NO_WRITE_WAIT = 2
};

/* 0 to 25 are the drives A to Z, 26 the default drive. */
typedef int32_t CorvaneDiskDrive;
enum { CORVANE_DISK_DRIVE_A = 0, CORVANE_DISK_DRIVE_Z = 25, CORVANE_DISK_DRIVE_DEFAULT = 26 };

typedef int32_t CorvaneUnlockMode;
enum { CORVANE_UNLOCK_MODE_SINGLE = 0, CORVANE_UNLOCK_MODE_MULTIPLE = 1 };

typedef int32_t CorvaneCreateMode;
enum { CORVANE_CREATE_MODE_OVERWRITE = 0, CORVANE_CREATE_MODE_NO_OVERWRITE = 1 };

typedef int32_t CorvaneConnector;
enum { CORVANE_CONNECTOR_LAST = 0, CORVANE_CONNECTOR_AND = 1, CORVANE_CONNECTOR_OR = 2 };

/* ------------------------------------------------------------------------
 * Status and enumeration texts: static texts, never null, "Unknown" for
 * values without a text. */

CORVANE_API const char* CorvaneStatusCodeToString(CorvaneStatusCode code);
CORVANE_API const char* CorvaneACSModeToString(CorvaneACSMode value);
CORVANE_API const char* CorvaneDataTypeToString(CorvaneDataType value);
CORVANE_API const char* CorvaneDuplicateModeToString(CorvaneDuplicateMode value);
CORVANE_API const char* CorvaneFileVersionToString(CorvaneFileVersion value);
CORVANE_API const char* CorvaneFreeSpaceThresholdToString(CorvaneFreeSpaceThreshold value);
CORVANE_API const char* CorvaneIndexToString(CorvaneIndex value);
CORVANE_API const char* CorvaneLockModeToString(CorvaneLockMode value);
CORVANE_API const char* CorvaneNullKeyModeToString(CorvaneNullKeyMode value);
CORVANE_API const char* CorvaneOwnerModeToString(CorvaneOwnerMode value);
CORVANE_API const char* CorvanePageLockTypeToString(CorvanePageLockType value);
CORVANE_API const char* CorvanePageSizeToString(CorvanePageSize value);
CORVANE_API const char* CorvaneRecordCompressionModeToString(CorvaneRecordCompressionMode value);
CORVANE_API const char* CorvaneSystemDataModeToString(CorvaneSystemDataMode value);
CORVANE_API const char* CorvaneVariableLengthRecordsModeToString(
    CorvaneVariableLengthRecordsMode value);
CORVANE_API const char* CorvaneVersionTypeToString(CorvaneVersionType value);

/* ------------------------------------------------------------------------
 * Client: allocation, identifiers, reset and stop. */

CORVANE_API CorvaneStatusCode CorvaneClientAllocate(CorvaneClient** client,
                                                    int32_t serviceAgentIdentifier,
                                                    int32_t clientIdentifier);
CORVANE_API CorvaneStatusCode CorvaneClientFree(CorvaneClient* client);
CORVANE_API int32_t CorvaneClientGetServiceAgentIdentifier(const CorvaneClient* client);
CORVANE_API int32_t CorvaneClientGetClientIdentifier(const CorvaneClient* client);
CORVANE_API CorvaneStatusCode CorvaneClientGetLastStatusCode(const CorvaneClient* client);
CORVANE_API CorvaneStatusCode CorvaneClientReset(CorvaneClient* client);
CORVANE_API CorvaneStatusCode CorvaneClientStop(CorvaneClient* client);

/* File open, close, delete and rename. */

CORVANE_API CorvaneStatusCode CorvaneClientFileOpen(CorvaneClient* client, CorvaneFile** file,
                                                    const char* fileName, const char* ownerName,
                                                    CorvaneOpenMode openMode,
                                                    CorvaneLocationMode locationMode);
CORVANE_API CorvaneStatusCode CorvaneClientFileOpenW(CorvaneClient* client, CorvaneFile** file,
                                                     const wchar_t* fileName,
                                                     const char* ownerName,
                                                     CorvaneOpenMode openMode,
                                                     CorvaneLocationMode locationMode);
CORVANE_API CorvaneStatusCode CorvaneClientFileClose(CorvaneClient* client, CorvaneFile* file);
CORVANE_API CorvaneStatusCode CorvaneClientFileDelete(CorvaneClient* client,
                                                      const char* fileName);
CORVANE_API CorvaneStatusCode CorvaneClientFileDeleteW(CorvaneClient* client,
                                                       const wchar_t* fileName);
CORVANE_API CorvaneStatusCode CorvaneClientFileRename(CorvaneClient* client,
                                                      const char* firstName,
                                                      const char* secondName);
CORVANE_API CorvaneStatusCode CorvaneClientFileRenameW(CorvaneClient* client,
                                                       const wchar_t* firstName,
                                                       const wchar_t* secondName);

/* Transactions and continuous operation. */

CORVANE_API CorvaneStatusCode CorvaneClientTransactionBegin(CorvaneClient* client,
                                                            CorvaneTransactionMode mode,
                                                            CorvaneLockMode lockMode);
CORVANE_API CorvaneStatusCode CorvaneClientTransactionEnd(CorvaneClient* client);
CORVANE_API CorvaneStatusCode CorvaneClientTransactionAbort(CorvaneClient* client);
CORVANE_API CorvaneStatusCode CorvaneClientContinuousOperationBegin(CorvaneClient* client,
                                                                    const char* paths);
CORVANE_API CorvaneStatusCode CorvaneClientContinuousOperationBeginW(CorvaneClient* client,
                                                                     const wchar_t* paths);
CORVANE_API CorvaneStatusCode CorvaneClientContinuousOperationEnd(CorvaneClient* client,
                                                                  const char* paths);
CORVANE_API CorvaneStatusCode CorvaneClientContinuousOperationEndW(CorvaneClient* client,
                                                                   const wchar_t* paths);

/* Login, logout and the current directory. */

CORVANE_API CorvaneStatusCode CorvaneClientLogin(CorvaneClient* client, const char* text);
CORVANE_API CorvaneStatusCode CorvaneClientLoginW(CorvaneClient* client, const wchar_t* text);
CORVANE_API CorvaneStatusCode CorvaneClientLogout(CorvaneClient* client, const char* text);
CORVANE_API CorvaneStatusCode CorvaneClientLogoutW(CorvaneClient* client, const wchar_t* text);
CORVANE_API CorvaneStatusCode CorvaneClientSetCurrentDirectory(CorvaneClient* client,
                                                               const char* directory);
CORVANE_API CorvaneStatusCode CorvaneClientSetCurrentDirectoryW(CorvaneClient* client,
                                                                const wchar_t* directory);
CORVANE_API CorvaneStatusCode CorvaneClientGetCurrentDirectory(CorvaneClient* client,
                                                               CorvaneDiskDrive drive,
                                                               char* buffer, int32_t size);
CORVANE_API CorvaneStatusCode CorvaneClientGetCurrentDirectoryW(CorvaneClient* client,
                                                                CorvaneDiskDrive drive,
                                                                wchar_t* buffer, int32_t size);

/* Version information. */

CORVANE_API CorvaneStatusCode CorvaneVersionAllocate(CorvaneVersion** version);
CORVANE_API CorvaneStatusCode CorvaneVersionFree(CorvaneVersion* version);
CORVANE_API CorvaneStatusCode CorvaneClientGetVersion(CorvaneClient* client,
                                                      CorvaneVersion* version,
                                                      CorvaneFile* file);
CORVANE_API int32_t CorvaneVersionGetClientVersionNumber(const CorvaneVersion* version);
CORVANE_API int32_t CorvaneVersionGetClientRevisionNumber(const CorvaneVersion* version);
CORVANE_API CorvaneVersionType CorvaneVersionGetClientVersionType(CorvaneVersion* version);
CORVANE_API int32_t CorvaneVersionGetLocalVersionNumber(const CorvaneVersion* version);
CORVANE_API int32_t CorvaneVersionGetLocalRevisionNumber(const CorvaneVersion* version);
CORVANE_API CorvaneVersionType CorvaneVersionGetLocalVersionType(CorvaneVersion* version);
CORVANE_API int32_t CorvaneVersionGetRemoteVersionNumber(const CorvaneVersion* version);
CORVANE_API int32_t CorvaneVersionGetRemoteRevisionNumber(const CorvaneVersion* version);
CORVANE_API CorvaneVersionType CorvaneVersionGetRemoteVersionType(CorvaneVersion* version);
CORVANE_API CorvaneStatusCode CorvaneVersionGetLastStatusCode(const CorvaneVersion* version);

/* ------------------------------------------------------------------------
 * File access. */

CORVANE_API CorvaneStatusCode CorvaneFileGetLastStatusCode(const CorvaneFile* file);

/* Record retrieval: the record's length, or -1 (status in the file). */
CORVANE_API int32_t CorvaneFileRecordRetrieve(CorvaneFile* file, CorvaneComparison comparison,
                                              CorvaneIndex index, const void* key,
                                              int32_t keyLength, void* record,
                                              int32_t recordSize, CorvaneLockMode lockMode);
CORVANE_API int32_t CorvaneFileRecordRetrieveFirst(CorvaneFile* file, CorvaneIndex index,
                                                   void* record, int32_t recordSize,
                                                   CorvaneLockMode lockMode);
CORVANE_API int32_t CorvaneFileRecordRetrieveLast(CorvaneFile* file, CorvaneIndex index,
                                                  void* record, int32_t recordSize,
                                                  CorvaneLockMode lockMode);
CORVANE_API int32_t CorvaneFileRecordRetrieveNext(CorvaneFile* file, void* record,
                                                  int32_t recordSize, CorvaneLockMode lockMode);
CORVANE_API int32_t CorvaneFileRecordRetrievePrevious(CorvaneFile* file, void* record,
                                                      int32_t recordSize,
                                                      CorvaneLockMode lockMode);

/* Key retrieval: positions the file on an index entry; returns a status. */
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrieve(CorvaneFile* file,
                                                     CorvaneComparison comparison,
                                                     CorvaneIndex index, const void* key,
                                                     int32_t keyLength);
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrieveFirst(CorvaneFile* file, CorvaneIndex index,
                                                          const void* key, int32_t keyLength);
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrieveLast(CorvaneFile* file, CorvaneIndex index,
                                                         const void* key, int32_t keyLength);
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrieveNext(CorvaneFile* file, const void* key,
                                                         int32_t keyLength);
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrievePrevious(CorvaneFile* file, const void* key,
                                                             int32_t keyLength);

/* Record writing. */
CORVANE_API CorvaneStatusCode CorvaneFileRecordCreate(CorvaneFile* file, const void* record,
                                                      uint32_t recordLength);
CORVANE_API CorvaneStatusCode CorvaneFileRecordUpdate(CorvaneFile* file, const void* record,
                                                      uint32_t recordLength);
CORVANE_API CorvaneStatusCode CorvaneFileRecordDelete(CorvaneFile* file);
CORVANE_API CorvaneStatusCode CorvaneFileRecordUnlock(CorvaneFile* file,
                                                      CorvaneUnlockMode unlockMode);

/* Cursor positions, percentages and fractions. */
CORVANE_API int64_t CorvaneFileGetCursorPosition(CorvaneFile* file);
CORVANE_API int32_t CorvaneFileGetPercentage(CorvaneFile* file, CorvaneIndex index,
                                             const void* key, int32_t keyLength,
                                             int64_t cursorPosition);
CORVANE_API int32_t CorvaneFileGetNumerator(CorvaneFile* file, CorvaneIndex index,
                                            const void* key, int32_t keyLength,
                                            int64_t cursorPosition, int32_t denominator);
CORVANE_API int32_t CorvaneFileRecordRetrieveByCursorPosition(CorvaneFile* file,
                                                              CorvaneIndex index,
                                                              int64_t cursorPosition,
                                                              void* record, int32_t recordSize,
                                                              CorvaneLockMode lockMode);
CORVANE_API int32_t CorvaneFileRecordRetrieveByPercentage(CorvaneFile* file, CorvaneIndex index,
                                                          int32_t percentage, void* record,
                                                          int32_t recordSize,
                                                          CorvaneLockMode lockMode);
CORVANE_API int32_t CorvaneFileRecordRetrieveByFraction(CorvaneFile* file, CorvaneIndex index,
                                                        int32_t numerator, int32_t denominator,
                                                        void* record, int32_t recordSize,
                                                        CorvaneLockMode lockMode);

/* Record chunks and truncation. An offset of -1 continues where the last
 * chunk operation on the record ended. */
CORVANE_API int32_t CorvaneFileRecordRetrieveChunk(CorvaneFile* file, int32_t offset,
                                                   int32_t length, void* buffer, int32_t size,
                                                   CorvaneLockMode lockMode);
CORVANE_API CorvaneStatusCode CorvaneFileRecordUpdateChunk(CorvaneFile* file, int32_t offset,
                                                           const void* data, int32_t length);
CORVANE_API CorvaneStatusCode CorvaneFileRecordAppendChunk(CorvaneFile* file, const void* data,
                                                           int32_t length);
CORVANE_API CorvaneStatusCode CorvaneFileRecordTruncate(CorvaneFile* file, int32_t offset);

/* File owner and cursor-position unlock. */
CORVANE_API CorvaneStatusCode CorvaneFileSetOwner(CorvaneFile* file, CorvaneOwnerMode ownerMode,
                                                  const char* ownerName,
                                                  const char* secondText, int32_t longName);
CORVANE_API CorvaneStatusCode CorvaneFileUnlockCursorPosition(CorvaneFile* file,
                                                              int64_t cursorPosition);

/* ------------------------------------------------------------------------
 * Definitions: key segments. */

CORVANE_API CorvaneStatusCode CorvaneKeySegmentAllocate(CorvaneKeySegment** segment);
CORVANE_API CorvaneStatusCode CorvaneKeySegmentFree(CorvaneKeySegment* segment);
CORVANE_API CorvaneStatusCode CorvaneKeySegmentSetField(CorvaneKeySegment* segment,
                                                        uint32_t offset, uint32_t length,
                                                        CorvaneDataType dataType);
CORVANE_API CorvaneStatusCode CorvaneKeySegmentSetNullKeyMode(CorvaneKeySegment* segment,
                                                              CorvaneNullKeyMode mode);
CORVANE_API CorvaneStatusCode CorvaneKeySegmentSetNullValue(CorvaneKeySegment* segment,
                                                            uint32_t nullValue);
CORVANE_API CorvaneStatusCode CorvaneKeySegmentSetDescendingSortOrder(CorvaneKeySegment* segment,
                                                                      int32_t descending);
CORVANE_API int32_t CorvaneKeySegmentGetOffset(const CorvaneKeySegment* segment);
CORVANE_API int32_t CorvaneKeySegmentGetLength(const CorvaneKeySegment* segment);
CORVANE_API int32_t CorvaneKeySegmentGetNullValue(const CorvaneKeySegment* segment);
CORVANE_API int32_t CorvaneKeySegmentGetACSNumber(const CorvaneKeySegment* segment);
CORVANE_API int32_t CorvaneKeySegmentGetDescendingSortOrder(const CorvaneKeySegment* segment);
CORVANE_API int32_t CorvaneKeySegmentGetKeyContinues(const CorvaneKeySegment* segment);
CORVANE_API int32_t CorvaneKeySegmentGetModifiable(const CorvaneKeySegment* segment);
CORVANE_API int64_t CorvaneKeySegmentGetUniqueValueCount(const CorvaneKeySegment* segment);
CORVANE_API CorvaneIndex CorvaneKeySegmentGetIndex(const CorvaneKeySegment* segment);
CORVANE_API CorvaneStatusCode CorvaneKeySegmentGetLastStatusCode(const CorvaneKeySegment* segment);
CORVANE_API CorvaneACSMode CorvaneKeySegmentGetACSMode(CorvaneKeySegment* segment);
CORVANE_API CorvaneDuplicateMode CorvaneKeySegmentGetDuplicateMode(CorvaneKeySegment* segment);
CORVANE_API CorvaneNullKeyMode CorvaneKeySegmentGetNullKeyMode(CorvaneKeySegment* segment);
CORVANE_API CorvaneDataType CorvaneKeySegmentGetDataType(CorvaneKeySegment* segment);

/* Index attributes. */

CORVANE_API CorvaneStatusCode CorvaneIndexAttributesAllocate(CorvaneIndexAttributes** attributes);
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesFree(CorvaneIndexAttributes* attributes);
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesAddKeySegment(
    CorvaneIndexAttributes* attributes, const CorvaneKeySegment* segment);
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetACSMode(CorvaneIndexAttributes* attributes,
                                                               CorvaneACSMode mode);
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetACSName(CorvaneIndexAttributes* attributes,
                                                               const char* name);
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetACSNumber(
    CorvaneIndexAttributes* attributes, uint32_t number);
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetACSUserDefined(
    CorvaneIndexAttributes* attributes, const char* name, const void* table,
    int32_t tableLength);
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetDuplicateMode(
    CorvaneIndexAttributes* attributes, CorvaneDuplicateMode mode);
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetIndex(CorvaneIndexAttributes* attributes,
                                                             CorvaneIndex index);
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetModifiable(
    CorvaneIndexAttributes* attributes, int32_t modifiable);

/* File attributes and file creation. */

CORVANE_API CorvaneStatusCode CorvaneFileAttributesAllocate(CorvaneFileAttributes** attributes);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesFree(CorvaneFileAttributes* attributes);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetBalancedIndexes(
    CorvaneFileAttributes* attributes, int32_t balanced);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetFileVersion(
    CorvaneFileAttributes* attributes, CorvaneFileVersion version);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetFixedRecordLength(
    CorvaneFileAttributes* attributes, uint32_t length);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetFreeSpaceThreshold(
    CorvaneFileAttributes* attributes, CorvaneFreeSpaceThreshold threshold);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetKeyOnly(CorvaneFileAttributes* attributes,
                                                              int32_t keyOnly);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetPageSize(CorvaneFileAttributes* attributes,
                                                               CorvanePageSize pageSize,
                                                               int32_t pageCompression);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetPreallocatedPageCount(
    CorvaneFileAttributes* attributes, uint32_t count);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetRecordCompressionMode(
    CorvaneFileAttributes* attributes, CorvaneRecordCompressionMode mode);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetReservedDuplicatePointerCount(
    CorvaneFileAttributes* attributes, uint32_t count);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetSystemDataMode(
    CorvaneFileAttributes* attributes, CorvaneSystemDataMode mode);
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetVariableLengthRecordsMode(
    CorvaneFileAttributes* attributes, CorvaneVariableLengthRecordsMode mode);
CORVANE_API CorvaneStatusCode CorvaneClientFileCreate(CorvaneClient* client,
                                                      CorvaneFileAttributes* fileAttributes,
                                                      CorvaneIndexAttributes* indexAttributes,
                                                      const char* fileName,
                                                      CorvaneCreateMode createMode,
                                                      CorvaneLocationMode locationMode);
CORVANE_API CorvaneStatusCode CorvaneClientFileCreateW(CorvaneClient* client,
                                                       CorvaneFileAttributes* fileAttributes,
                                                       CorvaneIndexAttributes* indexAttributes,
                                                       const wchar_t* fileName,
                                                       CorvaneCreateMode createMode,
                                                       CorvaneLocationMode locationMode);

/* Index creation and removal. */

CORVANE_API CorvaneStatusCode CorvaneFileIndexCreate(CorvaneFile* file,
                                                     CorvaneIndexAttributes* attributes);
CORVANE_API CorvaneStatusCode CorvaneFileIndexDrop(CorvaneFile* file, CorvaneIndex index);

/* ------------------------------------------------------------------------
 * Bulk transfer: filters. */

CORVANE_API CorvaneStatusCode CorvaneFilterAllocate(CorvaneFilter** filter);
CORVANE_API CorvaneStatusCode CorvaneFilterFree(CorvaneFilter* filter);
CORVANE_API CorvaneStatusCode CorvaneFilterSetField(CorvaneFilter* filter, uint32_t offset,
                                                    uint32_t length, CorvaneDataType dataType);
CORVANE_API CorvaneStatusCode CorvaneFilterSetComparison(CorvaneFilter* filter,
                                                         CorvaneComparison comparison);
CORVANE_API CorvaneStatusCode CorvaneFilterSetComparisonConstant(CorvaneFilter* filter,
                                                                 const void* constant,
                                                                 uint32_t length);
CORVANE_API CorvaneStatusCode CorvaneFilterSetComparisonField(CorvaneFilter* filter,
                                                              uint32_t offset);
CORVANE_API CorvaneStatusCode CorvaneFilterSetConnector(CorvaneFilter* filter,
                                                        CorvaneConnector connector);
CORVANE_API CorvaneStatusCode CorvaneFilterSetACSMode(CorvaneFilter* filter, CorvaneACSMode mode);
CORVANE_API CorvaneStatusCode CorvaneFilterSetACSName(CorvaneFilter* filter, const char* name);
CORVANE_API CorvaneStatusCode CorvaneFilterSetACSUserDefined(CorvaneFilter* filter,
                                                             const char* name);
CORVANE_API CorvaneStatusCode CorvaneFilterSetLikeCodePageName(CorvaneFilter* filter,
                                                               const char* name);

/* Bulk-retrieve attributes. */

CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesAllocate(
    CorvaneBulkRetrieveAttributes** attributes);
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesFree(
    CorvaneBulkRetrieveAttributes* attributes);
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesAddField(
    CorvaneBulkRetrieveAttributes* attributes, int32_t offset, int32_t length);
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesAddFilter(
    CorvaneBulkRetrieveAttributes* attributes, const CorvaneFilter* filter);
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesSetMaximumRecordCount(
    CorvaneBulkRetrieveAttributes* attributes, int32_t count);
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesSetMaximumRejectCount(
    CorvaneBulkRetrieveAttributes* attributes, int32_t count);
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(
    CorvaneBulkRetrieveAttributes* attributes, int32_t skip);

/* Bulk retrieve and its result. */

CORVANE_API CorvaneStatusCode CorvaneFileBulkRetrieveNext(
    CorvaneFile* file, const CorvaneBulkRetrieveAttributes* attributes,
    CorvaneBulkRetrieveResult* result, CorvaneLockMode lockMode);
CORVANE_API CorvaneStatusCode CorvaneFileBulkRetrievePrevious(
    CorvaneFile* file, const CorvaneBulkRetrieveAttributes* attributes,
    CorvaneBulkRetrieveResult* result, CorvaneLockMode lockMode);
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveResultAllocate(
    CorvaneBulkRetrieveResult** result);
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveResultFree(CorvaneBulkRetrieveResult* result);
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveResultGetLastStatusCode(
    const CorvaneBulkRetrieveResult* result);
CORVANE_API int32_t CorvaneBulkRetrieveResultGetRecordCount(
    const CorvaneBulkRetrieveResult* result);
CORVANE_API int32_t CorvaneBulkRetrieveResultGetRecord(CorvaneBulkRetrieveResult* result,
                                                       int32_t recordNumber, void* buffer,
                                                       int32_t size);
CORVANE_API int32_t CorvaneBulkRetrieveResultGetRecordLength(CorvaneBulkRetrieveResult* result,
                                                             int32_t recordNumber);
CORVANE_API int64_t CorvaneBulkRetrieveResultGetRecordCursorPosition(
    CorvaneBulkRetrieveResult* result, int32_t recordNumber);

/* Bulk create, payload and result. */

CORVANE_API CorvaneStatusCode CorvaneBulkCreatePayloadAllocate(CorvaneBulkCreatePayload** payload);
CORVANE_API CorvaneStatusCode CorvaneBulkCreatePayloadAddRecord(CorvaneBulkCreatePayload* payload,
                                                                const void* record,
                                                                int32_t recordLength);
CORVANE_API CorvaneStatusCode CorvaneBulkCreatePayloadFree(CorvaneBulkCreatePayload* payload);
CORVANE_API CorvaneStatusCode CorvaneFileBulkCreate(CorvaneFile* file,
                                                    const CorvaneBulkCreatePayload* payload,
                                                    CorvaneBulkCreateResult* result);
CORVANE_API CorvaneStatusCode CorvaneBulkCreateResultAllocate(CorvaneBulkCreateResult** result);
CORVANE_API CorvaneStatusCode CorvaneBulkCreateResultFree(CorvaneBulkCreateResult* result);
CORVANE_API CorvaneStatusCode CorvaneBulkCreateResultGetLastStatusCode(
    const CorvaneBulkCreateResult* result);
CORVANE_API int32_t CorvaneBulkCreateResultGetRecordCount(const CorvaneBulkCreateResult* result);
CORVANE_API int64_t CorvaneBulkCreateResultGetRecordCursorPosition(
    CorvaneBulkCreateResult* result, int32_t recordNumber);

/* ------------------------------------------------------------------------
 * File information: gathering. */

CORVANE_API CorvaneStatusCode CorvaneFileInformationAllocate(CorvaneFileInformation** information);
CORVANE_API CorvaneStatusCode CorvaneFileInformationFree(CorvaneFileInformation* information);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetLastStatusCode(
    const CorvaneFileInformation* information);
CORVANE_API CorvaneStatusCode CorvaneFileGetInformation(CorvaneFile* file,
                                                        CorvaneFileInformation* information);

/* File and index statistics. */

CORVANE_API int32_t CorvaneFileInformationGetFixedRecordLength(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetIndexCount(const CorvaneFileInformation* information);
CORVANE_API int64_t CorvaneFileInformationGetRecordCount(const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetPagePreallocation(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetKeyOnly(const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetBalancedIndexes(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetPageCompression(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetUnusedDuplicatePointerCount(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetUnusedPageCount(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSegmented(const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSegmentCount(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSystemIndexPresent(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSystemIndexUsed(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLoggable(const CorvaneFileInformation* information);
CORVANE_API CorvaneIndex CorvaneFileInformationGetLogIndex(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSystemIndexSize(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSystemIndexVersion(
    const CorvaneFileInformation* information);
CORVANE_API CorvanePageSize CorvaneFileInformationGetPageSize(CorvaneFileInformation* information);
CORVANE_API CorvaneFileVersion CorvaneFileInformationGetFileVersion(
    CorvaneFileInformation* information);
CORVANE_API CorvaneFreeSpaceThreshold CorvaneFileInformationGetFreeSpaceThreshold(
    CorvaneFileInformation* information);
CORVANE_API CorvaneRecordCompressionMode CorvaneFileInformationGetRecordCompressionMode(
    CorvaneFileInformation* information);
CORVANE_API CorvaneSystemDataMode CorvaneFileInformationGetSystemDataMode(
    CorvaneFileInformation* information);
CORVANE_API CorvaneVariableLengthRecordsMode CorvaneFileInformationGetVariableLengthRecordsMode(
    CorvaneFileInformation* information);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSegmentFileName(
    CorvaneFileInformation* information, int32_t number, char* buffer, int32_t size);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetKeySegment(
    CorvaneFileInformation* information, CorvaneKeySegment* segment, int32_t number);

/* Handle, gateway, lock owner and integrity information. */

CORVANE_API int64_t CorvaneFileInformationGetDuplicateRecordConflictCursorPosition(
    const CorvaneFileInformation* information);
CORVANE_API CorvaneIndex CorvaneFileInformationGetDuplicateRecordConflictIndex(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetIdentifier(const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetHandleCount(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetOpenTimestamp(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetUsageCount(const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetExplicitLocks(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetClientTransactions(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetReadOnly(const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetContinuousOperation(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetReferentialIntegrityConstraints(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetWrongOwner(const CorvaneFileInformation* information);
CORVANE_API CorvaneOwnerMode CorvaneFileInformationGetOwnerMode(
    CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetGatewayMajorVersion(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetGatewayMinorVersion(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetGatewayPatchLevel(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetGatewayPlatform(
    const CorvaneFileInformation* information);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetGatewayName(
    CorvaneFileInformation* information, char* buffer, int32_t size);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerServiceAgentIdentifier(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerClientIdentifier(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerImplicitLock(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerFileLock(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerRecordLock(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerSameProcess(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerWriteNoWait(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerWriteHold(
    const CorvaneFileInformation* information);
CORVANE_API CorvaneLockMode CorvaneFileInformationGetLockOwnerExplicitLockMode(
    CorvaneFileInformation* information);
CORVANE_API CorvanePageLockType CorvaneFileInformationGetLockOwnerPageLockType(
    CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerTimeInTransaction(
    const CorvaneFileInformation* information);
CORVANE_API CorvaneIndex CorvaneFileInformationGetLockOwnerIndex(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerTransactionLevel(
    const CorvaneFileInformation* information);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetLockOwnerName(
    CorvaneFileInformation* information, char* buffer, int32_t size);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetReferentialIntegrityFileName(
    CorvaneFileInformation* information, char* buffer, int32_t size);
CORVANE_API int32_t CorvaneFileInformationGetReferentialIntegrityOperationCode(
    const CorvaneFileInformation* information);
CORVANE_API int64_t CorvaneFileInformationGetReferentialIntegrityCursorPosition(
    const CorvaneFileInformation* information);

/* Security information: flags of the handle and of the current database. */

CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleTrusted(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleImplicit(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleExplicit(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleAuthenticationByDatabase(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleAuthorizationByDatabase(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleWindowsNamedPipe(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleWorkgroup(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleCvpasswd(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandlePAM(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleRTSSComplete(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleRTSSPreauthorized(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleRTSSDisabled(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseTrusted(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseImplicit(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseExplicit(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseAuthenticationByDatabase(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseAuthorizationByDatabase(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseWindowsNamedPipe(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseWorkgroup(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseCvpasswd(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabasePAM(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseRTSSComplete(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseRTSSPreauthorized(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseRTSSDisabled(
    const CorvaneFileInformation* information);

/* Security information: permissions and names. */

CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionOpen(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionRead(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionCreateRecord(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionUpdate(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionCreateFile(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionDelete(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionExecute(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionAlter(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionRefer(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionCreateView(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionCreateStoredProcedure(
    const CorvaneFileInformation* information);
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionNoRights(
    const CorvaneFileInformation* information);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityHandleDatabaseName(
    CorvaneFileInformation* information, char* buffer, int32_t size);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityHandleTableName(
    CorvaneFileInformation* information, char* buffer, int32_t size);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityHandleUserName(
    CorvaneFileInformation* information, char* buffer, int32_t size);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityCurrentDatabaseName(
    CorvaneFileInformation* information, char* buffer, int32_t size);
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityCurrentUserName(
    CorvaneFileInformation* information, char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif /* CORVANEC_H */
