/**
 * @file corvaneC.h
 * @brief corvaneC: the C interface to the data files of the Corvane record manager.
 *
 * This is the one header an application includes (C11, or C++17 and later).
 * It declares the library's 273 functions, the handle types they act on, the
 * enumerations they take and every status code the system reports.
 *
 * @section objects Objects and their lifetime
 * Every object is an opaque handle owned by the caller from the function
 * that makes it to the function that releases it: `...Allocate` and
 * `...Free`, and for a file CorvaneClientFileOpen() and
 * CorvaneClientFileClose(). The library releases an object on its own only
 * when an open fails (the new file) and when a close succeeds (the closed
 * file). An open file keeps a pointer to the client it was opened through
 * and sends that client's identifier with every request: a client must
 * outlive its files, so close them before CorvaneClientFree(). Texts and
 * buffers passed in are borrowed for the length of the call; no object keeps
 * a pointer to a caller's buffer after a call returns (a filter copies its
 * constant, bulk-retrieve attributes copy their filters).
 *
 * @section results Results and statuses
 * Operations return a ::CorvaneStatusCode: 0 for success, else the engine's
 * status passed on unchanged or one the library makes itself (22, 101, 2000,
 * 2002, 2007); CorvaneStatusCodeToString() gives its text. Retrievals of a
 * record, a position, a percentage or a chunk return the value (a length,
 * never negative) or -1, and leave their status in the file's last status
 * code, read with CorvaneFileGetLastStatusCode(). Getters return the value;
 * for a null object they return -1 (a number or flag), -7 (an enumeration,
 * ::CORVANE_NO_VALUE) or 2007 (last status codes and identifiers).
 *
 * Every object carries a last status code, 0 when it is made. A status is
 * "stored" when the function also writes it there; each function below says
 * which of its statuses it stores. Nothing is stored when the object
 * argument itself is null. Success does not clear a stored status, except in
 * the functions that store the engine's status (they store 0). The checks run
 * in the order each function lists, and the first that fails decides.
 *
 * @section texts Texts, keys and buffers
 * Texts are zero-terminated byte strings in the multibyte encoding of the
 * current locale. A text sent in the key buffer (a file name, a directory, a
 * login text) holds at most 254 bytes; one sent in the data buffer (an owner
 * name, a path list, the first name of a rename) at most 61,439. Functions
 * whose name ends in `W` take `wchar_t` texts, convert them (at most 254
 * bytes after conversion; a longer text, or one that does not convert, gives
 * 2002, not stored; a null text gives 2007, stored in the client) and call
 * the function without the `W`.
 *
 * Records, requests and replies travel in engine buffers of 61,440 bytes. A
 * null buffer with a non-zero size is refused with 2007 before the engine is
 * called. Cursor positions are 64-bit in the interface: the low 32 bits are
 * sent, replies come back zero-extended, and -1 means none.
 *
 * A file has one key buffer of 255 bytes. A call copies the key length's worth
 * of the key given into it and leaves the bytes beyond as the last request
 * left them, so pass whole keys: a key shorter than the index's key is
 * completed by the bytes of an earlier key.
 *
 * @section threads Threads
 * The library has no global state, starts no threads and takes no locks; a
 * call reads and writes only the objects passed to it. One object must not be
 * used by two threads at once. Give each thread its own client, with its own
 * client identifier: the engine tells callers apart by the identifiers alone,
 * so two clients with equal identifiers are one client to it (one
 * transaction, one set of locks, one current directory).
 *
 * @section engine The engine
 * Every operation becomes one or more calls of `EngineEntry` in
 * `libenginelink.so` (enginelink.h). The embedded engine the project ships
 * is that library; any other library of that name can stand in for it.
 */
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

/**
 * @defgroup corvane_handles Handles
 * @brief The opaque objects of the interface.
 *
 * Each is a heap block the library lays out; the caller holds a pointer and
 * never looks inside.
 * @{
 */

/** A caller of the engine: its identifiers, sent with every request. */
typedef struct CorvaneClient CorvaneClient;
/** An open file: its position, current index and key buffer. */
typedef struct CorvaneFile CorvaneFile;
/** The version numbers and types of the client, the local and the remote engine. */
typedef struct CorvaneVersion CorvaneVersion;
/** One key segment of an index: a field of the record and how it sorts. */
typedef struct CorvaneKeySegment CorvaneKeySegment;
/** The description of an index to create: its segments and index-wide settings. */
typedef struct CorvaneIndexAttributes CorvaneIndexAttributes;
/** The description of a file to create: record length, page size, flags. */
typedef struct CorvaneFileAttributes CorvaneFileAttributes;
/** One condition a bulk retrieval applies to each record. */
typedef struct CorvaneFilter CorvaneFilter;
/** What a bulk retrieval asks for: filters, fields, record and reject counts. */
typedef struct CorvaneBulkRetrieveAttributes CorvaneBulkRetrieveAttributes;
/** The records one bulk retrieval returned. */
typedef struct CorvaneBulkRetrieveResult CorvaneBulkRetrieveResult;
/** The records to insert with one bulk create. */
typedef struct CorvaneBulkCreatePayload CorvaneBulkCreatePayload;
/** What one bulk create inserted: the count and each record's cursor position. */
typedef struct CorvaneBulkCreateResult CorvaneBulkCreateResult;
/** A file's statistics and descriptions, gathered from the engine at once. */
typedef struct CorvaneFileInformation CorvaneFileInformation;

/** @} */

/**
 * @defgroup corvane_statuses Status codes
 * @brief Every status code the library and the engine report.
 *
 * A status is a signed 32-bit value; 0 is success. Engine statuses pass
 * through unchanged (the engine's 16-bit value, sign-extended). The library
 * makes 22, 101, 2000, 2002 and 2007 itself. CorvaneStatusCodeToString()
 * gives each code below its text, and "Unknown" for every other value.
 * @{
 */

/** A status code: one of the `CORVANE_STATUS_...` values, or another engine status. */
typedef int32_t CorvaneStatusCode;
/** The status codes and their meanings. */
enum {
  /* Codes 0 to 178: the engine's statuses. */
  /** The operation succeeded. */
  CORVANE_STATUS_SUCCESS = 0,
  /** The engine does not know the operation asked for. */
  CORVANE_STATUS_INVALID_FUNCTION = 1,
  /** The file could not be read or written, or its bytes are damaged or misplaced. */
  CORVANE_STATUS_INPUT_OUTPUT_ERROR = 2,
  /** The position block names no open file: the file was closed, or never opened. */
  CORVANE_STATUS_FILE_NOT_OPEN = 3,
  /** No index entry has the key asked for. */
  CORVANE_STATUS_KEY_VALUE_NOT_FOUND = 4,
  /** The key is already in an index that allows no duplicates. */
  CORVANE_STATUS_DUPLICATE_KEY_VALUE = 5,
  /** The index number names no index of the file. */
  CORVANE_STATUS_INVALID_INDEX_NUMBER = 6,
  /** Different index number. */
  CORVANE_STATUS_DIFFERENT_INDEX_NUMBER = 7,
  /** The file has no current record to go on from. */
  CORVANE_STATUS_POSITION_NOT_SET = 8,
  /** No record lies further in the direction asked: the end (or start) of the index or file. */
  CORVANE_STATUS_END_OF_FILE = 9,
  /** An update would change the value of a key that is not modifiable. */
  CORVANE_STATUS_MODIFIABLE_KEY_VALUE_ERROR = 10,
  /** The file name cannot be used as a data file name. */
  CORVANE_STATUS_FILE_NAME_BAD = 11,
  /** No file has the name given. */
  CORVANE_STATUS_FILE_NOT_FOUND = 12,
  /** Extended file error. */
  CORVANE_STATUS_EXTENDED_FILE_ERROR = 13,
  /** Preimage open error. */
  CORVANE_STATUS_PREIMAGE_OPEN_ERROR = 14,
  /** Preimage input/output error. */
  CORVANE_STATUS_PREIMAGE_INPUT_OUTPUT_ERROR = 15,
  /** Expansion error. */
  CORVANE_STATUS_EXPANSION_ERROR = 16,
  /** Close error. */
  CORVANE_STATUS_CLOSE_ERROR = 17,
  /** No room left on the file system: disk space, a quota or the file size limit. */
  CORVANE_STATUS_DISK_FULL = 18,
  /** Unrecoverable error. */
  CORVANE_STATUS_UNRECOVERABLE_ERROR = 19,
  /** The record manager is not running. */
  CORVANE_STATUS_RECORD_MANAGER_INACTIVE = 20,
  /** The key buffer is too short for the key. */
  CORVANE_STATUS_KEY_BUFFER_TOO_SHORT = 21,
  /** A name, request or reply does not fit its room, or a record was cut to the buffer. */
  CORVANE_STATUS_DATA_LENGTH_ERROR = 22,
  /** The position block is not one the engine gave out. */
  CORVANE_STATUS_POSITION_BLOCK_LENGTH = 23,
  /** The page size asked for is not one the engine allows. */
  CORVANE_STATUS_PAGE_SIZE_ERROR = 24,
  /** Create input/output error. */
  CORVANE_STATUS_CREATE_INPUT_OUTPUT_ERROR = 25,
  /** The file describes more indexes than allowed, or a different number than it holds. */
  CORVANE_STATUS_NUMBER_OF_INDEXES = 26,
  /** A key segment lies outside the record. */
  CORVANE_STATUS_INVALID_KEY_POSITION = 27,
  /** The record length is not allowed for the file. */
  CORVANE_STATUS_INVALID_RECORD_LENGTH = 28,
  /** The key length is not allowed for the segment or index. */
  CORVANE_STATUS_INVALID_KEY_LENGTH = 29,
  /** The file is not a data file of the record manager. */
  CORVANE_STATUS_NOT_A_CORVANE_FILE = 30,
  /** File already extended. */
  CORVANE_STATUS_FILE_ALREADY_EXTENDED = 31,
  /** Extend input/output error. */
  CORVANE_STATUS_EXTEND_INPUT_OUTPUT_ERROR = 32,
  /** Corvane cannot unload. */
  CORVANE_STATUS_CORVANE_CANNOT_UNLOAD = 33,
  /** Invalid extension name. */
  CORVANE_STATUS_INVALID_EXTENSION_NAME = 34,
  /** The directory cannot be used. */
  CORVANE_STATUS_DIRECTORY_ERROR = 35,
  /** A transaction request out of turn: an end or abort without a transaction. */
  CORVANE_STATUS_TRANSACTION_ERROR = 36,
  /** A transaction is already active for the client. */
  CORVANE_STATUS_TRANSACTION_IS_ACTIVE = 37,
  /** Transaction file input/output error. */
  CORVANE_STATUS_TRANSACTION_FILE_INPUT_OUTPUT_ERROR = 38,
  /** The transaction could not be ended. */
  CORVANE_STATUS_END_TRANSACTION_ERROR = 39,
  /** Transaction maximum files. */
  CORVANE_STATUS_TRANSACTION_MAXIMUM_FILES = 40,
  /** The operation is not allowed on this file or in this state. */
  CORVANE_STATUS_OPERATION_NOT_ALLOWED = 41,
  /** Incomplete accelerated access. */
  CORVANE_STATUS_INCOMPLETE_ACCELERATED_ACCESS = 42,
  /** The cursor position names no record. */
  CORVANE_STATUS_INVALID_RECORD_ADDRESS = 43,
  /** Null key path. */
  CORVANE_STATUS_NULL_KEY_PATH = 44,
  /** The key flags of an index contradict each other. */
  CORVANE_STATUS_INCONSISTENT_KEY_FLAGS = 45,
  /** Access refused: a write through a read-only handle or on a read-only file system. */
  CORVANE_STATUS_ACCESS_TO_FILE_DENIED = 46,
  /** Maximum open files. */
  CORVANE_STATUS_MAXIMUM_OPEN_FILES = 47,
  /** The alternate collating sequence is not a valid definition. */
  CORVANE_STATUS_INVALID_ALTERNATE_COLLATING_SEQUENCE = 48,
  /** A key segment's data type does not fit its length. */
  CORVANE_STATUS_KEY_TYPE_ERROR = 49,
  /** The file already has an owner. */
  CORVANE_STATUS_OWNER_ALREADY_SET = 50,
  /** The owner name is missing or is not the file's. */
  CORVANE_STATUS_INVALID_OWNER = 51,
  /** Error writing cache. */
  CORVANE_STATUS_ERROR_WRITING_CACHE = 52,
  /** Invalid interface. */
  CORVANE_STATUS_INVALID_INTERFACE = 53,
  /** Variable page error. */
  CORVANE_STATUS_VARIABLE_PAGE_ERROR = 54,
  /** Autoincrement error. */
  CORVANE_STATUS_AUTOINCREMENT_ERROR = 55,
  /** Incomplete index. */
  CORVANE_STATUS_INCOMPLETE_INDEX = 56,
  /** Expaned memory error. */
  CORVANE_STATUS_EXPANDED_MEMORY_ERROR = 57,
  /** Compress buffer too short. */
  CORVANE_STATUS_COMPRESS_BUFFER_TOO_SHORT = 58,
  /** A file of that name exists and the create mode does not overwrite it. */
  CORVANE_STATUS_FILE_ALREADY_EXISTS = 59,
  /** The filters rejected the reject count's worth of records; the records found come with it. */
  CORVANE_STATUS_REJECT_COUNT_REACHED = 60,
  /** Small extended get buffer error. */
  CORVANE_STATUS_SMALL_EXTENDED_GET_BUFFER_ERROR = 61,
  /** The engine cannot read a bulk-retrieve request: lying counts, or a filter without sense. */
  CORVANE_STATUS_INVALID_GET_EXPRESSION = 62,
  /** A bulk-create request the engine cannot read. */
  CORVANE_STATUS_INVALID_EXTENDED_INSERT_BUFFER = 63,
  /** Optimize limit reached. */
  CORVANE_STATUS_OPTIMIZE_LIMIT_REACHED = 64,
  /** Invalid extractor. */
  CORVANE_STATUS_INVALID_EXTRACTOR = 65,
  /** Referential integrity too many databases. */
  CORVANE_STATUS_REFERENTIAL_INTEGRITY_TOO_MANY_DATABASES = 66,
  /** Referential integrity SQL data dictionary files cannot open. */
  CORVANE_STATUS_REFERENTIAL_INTEGRITY_DICTIONARY_FILES_CANNOT_OPEN = 67,
  /** Referential integrity cascade too deep. */
  CORVANE_STATUS_REFERENTIAL_INTEGRITY_CASCADE_TOO_DEEP = 68,
  /** Referential integrity cascade error. */
  CORVANE_STATUS_REFERENTIAL_INTEGRITY_CASCADE_ERROR = 69,
  /** Referential integrity violation. */
  CORVANE_STATUS_REFERENTIAL_INTEGRITY_VIOLATION = 71,
  /** Referential integrity referenced file cannot open. */
  CORVANE_STATUS_REFERENTIAL_INTEGRITY_REFERENCED_FILE_CANNOT_OPEN = 72,
  /** Referential integrity out of sync. */
  CORVANE_STATUS_REFERENTIAL_INTEGRITY_OUT_OF_SYNC = 73,
  /** End changed to abort. */
  CORVANE_STATUS_END_CHANGED_TO_ABORT = 74,
  /** Referential integrity conflict. */
  CORVANE_STATUS_REFERENTIAL_INTEGRITY_CONFLICT = 76,
  /** Can't loop in server. */
  CORVANE_STATUS_CANNOT_LOOP_IN_SERVER = 77,
  /** A lock wait would close a cycle of clients waiting for one another. */
  CORVANE_STATUS_DEAD_LOCK = 78,
  /** Programming error. */
  CORVANE_STATUS_PROGRAMMING_ERROR = 79,
  /** Another client's change conflicts with this one. */
  CORVANE_STATUS_CONFLICT = 80,
  /** Lock error. */
  CORVANE_STATUS_LOCK_ERROR = 81,
  /** Lost position. */
  CORVANE_STATUS_LOST_POSITION = 82,
  /** Read outside transaction. */
  CORVANE_STATUS_READ_OUTSIDE_TRANSACTION = 83,
  /** Another client holds a lock on the record. */
  CORVANE_STATUS_RECORD_IN_USE = 84,
  /** Another client holds the file: a file lock, an exclusive open, or a transaction in it. */
  CORVANE_STATUS_FILE_IN_USE = 85,
  /** No file descriptor is left. */
  CORVANE_STATUS_FILE_TABLE_FULL = 86,
  /** No handles available. */
  CORVANE_STATUS_NO_HANDLES_AVAILABLE = 87,
  /** The open mode conflicts with how the file is already open. */
  CORVANE_STATUS_INCOMPATIBLE_MODE_ERROR = 88,
  /** Device table full. */
  CORVANE_STATUS_DEVICE_TABLE_FULL = 90,
  /** Server error. */
  CORVANE_STATUS_SERVER_ERROR = 91,
  /** Transaction table full. */
  CORVANE_STATUS_TRANSACTION_TABLE_FULL = 92,
  /** Incompatible lock type. */
  CORVANE_STATUS_INCOMPATIBLE_LOCK_TYPE = 93,
  /** The file system refused access to the file. */
  CORVANE_STATUS_PERMISSION_ERROR = 94,
  /** Session no longer valid. */
  CORVANE_STATUS_SESSION_NO_LONGER_VALID = 95,
  /** Communications error. */
  CORVANE_STATUS_COMMUNICATIONS_ERROR = 96,
  /** Data message too small. */
  CORVANE_STATUS_DATA_MESSAGE_TOO_SMALL = 97,
  /** Internal transaction error. */
  CORVANE_STATUS_INTERNAL_TRANSACTION_ERROR = 98,
  /** Requester can't access runtime. */
  CORVANE_STATUS_REQUESTER_CANNOT_ACCESS_RUNTIME = 99,
  /** No cache buffers available. */
  CORVANE_STATUS_NO_CACHE_BUFFERS_AVAILABLE = 100,
  /** Memory could not be obtained, or a fixed-capacity table of an object is full. */
  CORVANE_STATUS_OUT_OF_MEMORY = 101,
  /** No stack available. */
  CORVANE_STATUS_NO_STACK_AVAILABLE = 102,
  /** A chunk offset lies past the end of the record. */
  CORVANE_STATUS_CHUNK_OFFSET_TOO_LONG = 103,
  /** Locale error. */
  CORVANE_STATUS_LOCALE_ERROR = 104,
  /** Cannot create with variable tail allocation table. */
  CORVANE_STATUS_CANNOT_CREATE_WITH_VARIABLE_TAIL_ALLOCATION_TABLE = 105,
  /** A chunk request cannot continue where the last one ended: there is no such place. */
  CORVANE_STATUS_CHUNK_CANNOT_GET_NEXT = 106,
  /** A chunk change would alter the length of a record that cannot change length. */
  CORVANE_STATUS_CHUNK_INCOMPATIBLE_FILE = 107,
  /** Transaction too complex. */
  CORVANE_STATUS_TRANSACTION_TOO_COMPLEX = 109,
  /** Archival CLOG open error. */
  CORVANE_STATUS_ARCHIVAL_CLOG_OPEN_ERROR = 110,
  /** Archival file not logged. */
  CORVANE_STATUS_ARCHIVAL_FILE_NOT_LOGGED = 111,
  /** Archival file in use. */
  CORVANE_STATUS_ARCHIVAL_FILE_IN_USE = 112,
  /** Archival log file not found. */
  CORVANE_STATUS_ARCHIVAL_LOG_FILE_NOT_FOUND = 113,
  /** Archival log file invalid. */
  CORVANE_STATUS_ARCHIVAL_LOG_FILE_INVALID = 114,
  /** Archival dump file access error. */
  CORVANE_STATUS_ARCHIVAL_DUMP_FILE_ACCESS_ERROR = 115,
  /** Locator file indicator. */
  CORVANE_STATUS_LOCATOR_FILE_INDICATOR = 116,
  /** No system locks available. */
  CORVANE_STATUS_NO_SYSTEM_LOCKS_AVAILABLE = 130,
  /** The file has no record address left. */
  CORVANE_STATUS_FILE_FULL = 132,
  /** International sorting rule not found. */
  CORVANE_STATUS_INTERNATIONAL_SORTING_RULE_NOT_FOUND = 134,
  /** International sorting rule invalid. */
  CORVANE_STATUS_INTERNATIONAL_SORTING_RULE_INVALID = 135,
  /** The named alternate collating sequence is not known. */
  CORVANE_STATUS_ALTERNATE_COLLATING_SEQUENCE_NOT_FOUND = 136,
  /** Cannot convert RP. */
  CORVANE_STATUS_CANNOT_CONVERT_RP = 137,
  /** Invalid null indicator. */
  CORVANE_STATUS_INVALID_NULL_INDICATOR = 138,
  /** Invalid key option. */
  CORVANE_STATUS_INVALID_KEY_OPTION = 139,
  /** Incompatible close. */
  CORVANE_STATUS_INCOMPATIBLE_CLOSE = 140,
  /** Invalid user name. */
  CORVANE_STATUS_INVALID_USER_NAME = 141,
  /** Invalid database. */
  CORVANE_STATUS_INVALID_DATABASE = 142,
  /** No ZSQL rights. */
  CORVANE_STATUS_NO_ZSQL_RIGHTS = 143,
  /** Already logged in. */
  CORVANE_STATUS_ALREADY_LOGGED_IN = 144,
  /** No database services. */
  CORVANE_STATUS_NO_DATABASE_SERVICES = 145,
  /** Duplicate system key. */
  CORVANE_STATUS_DUPLICATE_SYSTEM_KEY = 146,
  /** Log segment missing. */
  CORVANE_STATUS_LOG_SEGMENT_MISSING = 147,
  /** Roll forward error. */
  CORVANE_STATUS_ROLL_FORWARD_ERROR = 148,
  /** System key internal. */
  CORVANE_STATUS_SYSTEM_KEY_INTERNAL = 149,
  /** DBS internal error. */
  CORVANE_STATUS_DBS_INTERNAL_ERROR = 150,
  /** Nesting depth error. */
  CORVANE_STATUS_NESTING_DEPTH_ERROR = 151,
  /** Invalid parameter to Nucleon. */
  CORVANE_STATUS_INVALID_PARAMETER_TO_NUCLEON = 160,
  /** Client table full. */
  CORVANE_STATUS_CLIENT_TABLE_FULL = 162,
  /** Last segment error. */
  CORVANE_STATUS_LAST_SEGMENT_ERROR = 163,
  /** Login failed bad user name. */
  CORVANE_STATUS_LOGIN_FAILED_BAD_USER_NAME = 170,
  /** Login failed bad password. */
  CORVANE_STATUS_LOGIN_FAILED_BAD_PASSWORD = 171,
  /** Login failed bad database. */
  CORVANE_STATUS_LOGIN_FAILED_BAD_DATABASE = 172,
  /** Login already logged in. */
  CORVANE_STATUS_LOGIN_ALREADY_LOGGED_IN = 173,
  /** Login logout failed. */
  CORVANE_STATUS_LOGIN_LOGOUT_FAILED = 174,
  /** Login wrong uniform resource indicator format. */
  CORVANE_STATUS_LOGIN_WRONG_URI_FORMAT = 175,
  /** Login file and table not found. */
  CORVANE_STATUS_LOGIN_FILE_AND_TABLE_NOT_FOUND = 176,
  /** Login table not in database. */
  CORVANE_STATUS_LOGIN_TABLE_NOT_IN_DATABASE = 177,
  /** Login directory not in database. */
  CORVANE_STATUS_LOGIN_DIRECTORY_NOT_IN_DATABASE = 178,

  /* Codes 1001 to 1022: statuses of the engine's start and its parameters. */
  /** Lock parameter out of range. */
  CORVANE_STATUS_LOCK_PARAMETER_OUT_OF_RANGE = 1001,
  /** Memory allocation error. */
  CORVANE_STATUS_MEMORY_ALLOCATION_ERROR = 1002,
  /** Memory parameter too small. */
  CORVANE_STATUS_MEMORY_PARAMETER_TOO_SMALL = 1003,
  /** Page size parameter out of range. */
  CORVANE_STATUS_PAGE_SIZE_PARAMETER_OUT_OF_RANGE = 1004,
  /** Invalid preimage parameter. */
  CORVANE_STATUS_INVALID_PREIMAGE_PARAMETER = 1005,
  /** Preimage buffer parameter out of range. */
  CORVANE_STATUS_PREIMAGE_BUFFER_PARAMETER_OUT_OF_RANGE = 1006,
  /** Files parameter out of range. */
  CORVANE_STATUS_FILES_PARAMETER_OUT_OF_RANGE = 1007,
  /** Invalid initialization parameter. */
  CORVANE_STATUS_INVALID_INITIALIZATION_PARAMETER = 1008,
  /** Invalid transaction parameter. */
  CORVANE_STATUS_INVALID_TRANSACTION_PARAMETER = 1009,
  /** Error access transaction control file. */
  CORVANE_STATUS_ERROR_ACCESSING_TRANSACTION_CONTROL_FILE = 1010,
  /** Compression buffer parameter out of range. */
  CORVANE_STATUS_COMPRESSION_BUFFER_PARAMETER_OUT_OF_RANGE = 1011,
  /** Invalid 'Maximum Number Of Files In A Transaction' option. */
  CORVANE_STATUS_INVALID_MAXIMUM_FILES_IN_TRANSACTION_OPTION = 1012,
  /** Task list full. */
  CORVANE_STATUS_TASK_LIST_FULL = 1013,
  /** Stop warning. */
  CORVANE_STATUS_STOP_WARNING = 1014,
  /** Pointer parameter invalid. */
  CORVANE_STATUS_POINTER_PARAMETER_INVALID = 1015,
  /** Already initialized. */
  CORVANE_STATUS_ALREADY_INITIALIZED = 1016,
  /** Corvane Requester can't find resource DLL. */
  CORVANE_STATUS_REQUESTER_CANNOT_FIND_RESOURCE_DLL = 1017,
  /** Already inside Corvane function. */
  CORVANE_STATUS_ALREADY_INSIDE_CORVANE_FUNCTION = 1018,
  /** Callback abort. */
  CORVANE_STATUS_CALLBACK_ABORT = 1019,
  /** Interface communications error. */
  CORVANE_STATUS_INTERFACE_COMMUNICATIONS_ERROR = 1020,
  /** Failed to initialize. */
  CORVANE_STATUS_FAILED_TO_INITIALIZE = 1021,
  /** Nucleon shutting down. */
  CORVANE_STATUS_NUCLEON_SHUTTING_DOWN = 1022,

  /* Codes 2000 to 2012: statuses of the client side (the library makes 2000, 2002 and 2007). */
  /** A request cannot be put into its format. */
  CORVANE_STATUS_INTERNAL_ERROR = 2000,
  /** Insufficient memory allocation. */
  CORVANE_STATUS_INSUFFICIENT_MEMORY_ALLOCATION = 2001,
  /** An argument out of range, a text too long, or a stored value that matches no enumeration. */
  CORVANE_STATUS_INVALID_OPTION = 2002,
  /** No local access allowed. */
  CORVANE_STATUS_NO_LOCAL_ACCESS_ALLOWED = 2003,
  /** SPX not installed. */
  CORVANE_STATUS_SPX_NOT_INSTALLED = 2004,
  /** Incorrect SPX version. */
  CORVANE_STATUS_INCORRECT_SPX_VERSION = 2005,
  /** No available SPX connection. */
  CORVANE_STATUS_NO_AVAILABLE_SPX_CONNECTION = 2006,
  /** A required pointer argument is null, or the file has no client. */
  CORVANE_STATUS_INVALID_POINTER = 2007,
  /** Can't connect to 615. */
  CORVANE_STATUS_CANNOT_CONNECT_TO_615 = 2008,
  /** Can't load Nucleon router. */
  CORVANE_STATUS_CANNOT_LOAD_NUCLEON_ROUTER = 2009,
  /** UT thunk not loaded. */
  CORVANE_STATUS_UT_THUNK_NOT_LOADED = 2010,
  /** No resource DLL. */
  CORVANE_STATUS_NO_RESOURCE_DLL = 2011,
  /** Operating system error. */
  CORVANE_STATUS_OPERATING_SYSTEM_ERROR = 2012,

  /* Codes 3000 to 3028: statuses of the request router. */
  /** Nucleon router memory error. */
  CORVANE_STATUS_NUCLEON_ROUTER_MEMORY_ERROR = 3000,
  /** Nucleon no local access allowed. */
  CORVANE_STATUS_NUCLEON_NO_LOCAL_ACCESS_ALLOWED = 3001,
  /** Nucleon no resource DLL. */
  CORVANE_STATUS_NUCLEON_NO_RESOURCE_DLL = 3002,
  /** Nucleon incompatible component. */
  CORVANE_STATUS_NUCLEON_INCOMPATIBLE_COMPONENT = 3003,
  /** Nucleon timeout error. */
  CORVANE_STATUS_NUCLEON_TIMEOUT_ERROR = 3004,
  /** Nucleon operating system error. */
  CORVANE_STATUS_NUCLEON_OPERATING_SYSTEM_ERROR = 3005,
  /** Nucleon invalid session. */
  CORVANE_STATUS_NUCLEON_INVALID_SESSION = 3006,
  /** Nucleon server not found. */
  CORVANE_STATUS_NUCLEON_SERVER_NOT_FOUND = 3007,
  /** Nucleon invalid configuration. */
  CORVANE_STATUS_NUCLEON_INVALID_CONFIGURATION = 3008,
  /** Nucleon NETAPI not loaded. */
  CORVANE_STATUS_NUCLEON_NETAPI_NOT_LOADED = 3009,
  /** Nucleon NWAPI not loaded. */
  CORVANE_STATUS_NUCLEON_NWAPI_NOT_LOADED = 3010,
  /** Nucleon thunk not loaded. */
  CORVANE_STATUS_NUCLEON_THUNK_NOT_LOADED = 3011,
  /** Nucleon local not loaded. */
  CORVANE_STATUS_NUCLEON_LOCAL_NOT_LOADED = 3012,
  /** Nucleon Tarq Network Services Layer not loaded. */
  CORVANE_STATUS_NUCLEON_TARQ_NETWORK_SERVICES_LAYER_NOT_LOADED = 3013,
  /** Nucleon can't find engine. */
  CORVANE_STATUS_NUCLEON_CANNOT_FIND_ENGINE = 3014,
  /** Nucleon initialization error. */
  CORVANE_STATUS_NUCLEON_INITIALIZATION_ERROR = 3015,
  /** Nucleon internal error. */
  CORVANE_STATUS_NUCLEON_INTERNAL_ERROR = 3016,
  /** Nucleon local Nucleon data buffer too small. */
  CORVANE_STATUS_NUCLEON_LOCAL_DATA_BUFFER_TOO_SMALL = 3017,
  /** Nucleon closed error. */
  CORVANE_STATUS_NUCLEON_CLOSED_ERROR = 3018,
  /** Nucleon semaphore error. */
  CORVANE_STATUS_NUCLEON_SEMAPHORE_ERROR = 3019,
  /** Nucleon loading error. */
  CORVANE_STATUS_NUCLEON_LOADING_ERROR = 3020,
  /** Nucleon bad SRB format. */
  CORVANE_STATUS_NUCLEON_BAD_SRB_FORMAT = 3021,
  /** Nucleon data buffer length too large. */
  CORVANE_STATUS_NUCLEON_DATA_BUFFER_LENGTH_TOO_LARGE = 3022,
  /** Nucleon task table full. */
  CORVANE_STATUS_NUCLEON_TASK_TABLE_FULL = 3023,
  /** Nucleon invalid operation on remote. */
  CORVANE_STATUS_NUCLEON_INVALID_OPERATION_ON_REMOTE = 3024,
  /** Nucleon KVRs not loaded. */
  CORVANE_STATUS_NUCLEON_KVRS_NOT_LOADED = 3025,
  /** Nucleon bad KVRs. */
  CORVANE_STATUS_NUCLEON_BAD_KVRS = 3026,
  /** Nucleon QDS connect failure. */
  CORVANE_STATUS_NUCLEON_QDS_CONNECT_FAILURE = 3027,
  /** Nucleon QDS login failure. */
  CORVANE_STATUS_NUCLEON_QDS_LOGIN_FAILURE = 3028,

  /* Codes 3101 to 3128: statuses of the network layer. */
  /** Network layer failure. */
  CORVANE_STATUS_NETWORK_LAYER_FAILURE = 3101,
  /** Network layer not initialized. */
  CORVANE_STATUS_NETWORK_LAYER_NOT_INITIALIZED = 3102,
  /** Network layer name not found. */
  CORVANE_STATUS_NETWORK_LAYER_NAME_NOT_FOUND = 3103,
  /** Network layer permission error. */
  CORVANE_STATUS_NETWORK_LAYER_PERMISSION_ERROR = 3104,
  /** Network layer no available transport. */
  CORVANE_STATUS_NETWORK_LAYER_NO_AVAILABLE_TRANSPORT = 3105,
  /** Network layer connection failure. */
  CORVANE_STATUS_NETWORK_LAYER_CONNECTION_FAILURE = 3106,
  /** Network layer out of memory. */
  CORVANE_STATUS_NETWORK_LAYER_OUT_OF_MEMORY = 3107,
  /** Network layer invalid session. */
  CORVANE_STATUS_NETWORK_LAYER_INVALID_SESSION = 3108,
  /** Network layer more data. */
  CORVANE_STATUS_NETWORK_LAYER_MORE_DATA = 3109,
  /** Network layer not connected. */
  CORVANE_STATUS_NETWORK_LAYER_NOT_CONNECTED = 3110,
  /** Network layer send failure. */
  CORVANE_STATUS_NETWORK_LAYER_SEND_FAILURE = 3111,
  /** Network layer receive failure. */
  CORVANE_STATUS_NETWORK_LAYER_RECEIVE_FAILURE = 3112,
  /** Network layer invalid server type. */
  CORVANE_STATUS_NETWORK_LAYER_INVALID_SERVER_TYPE = 3113,
  /** Network layer server routing table full. */
  CORVANE_STATUS_NETWORK_LAYER_ROUTING_TABLE_FULL = 3114,
  /** Network layer transport failure. */
  CORVANE_STATUS_NETWORK_LAYER_TRANSPORT_FAILURE = 3115,
  /** Network layer receive data overflow. */
  CORVANE_STATUS_NETWORK_LAYER_RECEIVE_DATA_OVERFLOW = 3116,
  /** Network layer CST full. */
  CORVANE_STATUS_NETWORK_LAYER_CST_FULL = 3117,
  /** Network layer invalid address family. */
  CORVANE_STATUS_NETWORK_LAYER_INVALID_ADDRESS_FAMILY = 3118,
  /** Network layer no authentication context available. */
  CORVANE_STATUS_NETWORK_LAYER_NO_AUTHENTICATION_CONTEXT = 3119,
  /** Network layer invalid authentication type. */
  CORVANE_STATUS_NETWORK_LAYER_INVALID_AUTHENTICATION_TYPE = 3120,
  /** Network layer invalid authentication object. */
  CORVANE_STATUS_NETWORK_LAYER_INVALID_AUTHENTICATION_OBJECT = 3121,
  /** Network layer authentication length too small. */
  CORVANE_STATUS_NETWORK_LAYER_AUTHENTICATION_LENGTH_TOO_SMALL = 3122,
  /** Network layer invalid session level parameter. */
  CORVANE_STATUS_NETWORK_LAYER_INVALID_SESSION_LEVEL_PARAMETER = 3123,
  /** Network layer task table full. */
  CORVANE_STATUS_NETWORK_LAYER_TASK_TABLE_FULL = 3124,
  /** Network layer NDS name resolution error. */
  CORVANE_STATUS_NETWORK_LAYER_NDS_NAME_RESOLUTION_ERROR = 3125,
  /** Network layer file name resolution error. */
  CORVANE_STATUS_NETWORK_LAYER_FILE_NAME_RESOLUTION_ERROR = 3126,
  /** Network layer QDS send failure. */
  CORVANE_STATUS_NETWORK_LAYER_QDS_SEND_FAILURE = 3127,
  /** Network layer QDS receive failure. */
  CORVANE_STATUS_NETWORK_LAYER_QDS_RECEIVE_FAILURE = 3128
};

/** @} */

/**
 * @defgroup corvane_enumerations Enumerations
 * @brief The choices the interface passes as small integers.
 *
 * All are signed 32-bit values. -7 (::CORVANE_NO_VALUE) is the value of none
 * of them; enumeration getters return it when they cannot give a value, and
 * every text function gives "Unknown" for it.
 * @{
 */

enum {
  /** The value of no enumeration: what enumeration getters return when they have none. */
  CORVANE_NO_VALUE = -7
};

/** How a key segment, an index or a filter collates (alternate collating sequence). */
typedef int32_t CorvaneACSMode;
enum {
  CORVANE_ACS_MODE_NONE = 0,             /**< Byte order. */
  CORVANE_ACS_MODE_NAMED = 1,            /**< A named or user-defined collating sequence. */
  CORVANE_ACS_MODE_NUMBERED = 2,         /**< A collating sequence given by number. */
  CORVANE_ACS_MODE_CASE_INSENSITIVE = 3, /**< Letters compare without case. */
  CORVANE_ACS_MODE_DEFAULT = 4           /**< The file's default collating sequence. */
};

/** The data type of a key segment or a filtered field. */
typedef int32_t CorvaneDataType;
enum {
  CORVANE_DATA_TYPE_CHAR = 0,                    /**< Bytes, compared as they are. */
  CORVANE_DATA_TYPE_ZSTRING = 1,                 /**< A zero-terminated text. */
  CORVANE_DATA_TYPE_INTEGER = 2,                 /**< A signed little-endian integer. */
  CORVANE_DATA_TYPE_UNSIGNED_BINARY = 3,         /**< An unsigned little-endian integer. */
  CORVANE_DATA_TYPE_FLOAT = 4,                   /**< An IEEE floating-point number. */
  CORVANE_DATA_TYPE_AUTOINCREMENT = 5,           /**< An integer the engine fills on insert. */
  CORVANE_DATA_TYPE_DATE = 6,                    /**< "Date". */
  CORVANE_DATA_TYPE_NUMERIC_STS = 7,             /**< "NumericSTS". */
  CORVANE_DATA_TYPE_TIME = 8,                    /**< "Time". */
  CORVANE_DATA_TYPE_NUMERIC_SA = 9,              /**< "NumericSA". */
  CORVANE_DATA_TYPE_DECIMAL = 10,                /**< "Decimal". */
  CORVANE_DATA_TYPE_CURRENCY = 11,               /**< "Currency". */
  CORVANE_DATA_TYPE_MONEY = 12,                  /**< "Money". */
  CORVANE_DATA_TYPE_TIMESTAMP = 13,              /**< "Timestamp". */
  CORVANE_DATA_TYPE_LOGICAL = 14,                /**< "Logical". */
  CORVANE_DATA_TYPE_WSTRING = 15,                /**< Wide characters. */
  CORVANE_DATA_TYPE_NUMERIC = 16,                /**< "Numeric". */
  CORVANE_DATA_TYPE_WZSTRING = 17,               /**< A zero-terminated wide text. */
  CORVANE_DATA_TYPE_BFLOAT = 18,                 /**< "BFloat". */
  CORVANE_DATA_TYPE_GUID = 19,                   /**< A 16-byte identifier. */
  CORVANE_DATA_TYPE_LSTRING = 20,                /**< A text led by its length byte. */
  CORVANE_DATA_TYPE_NULL_INDICATOR_SEGMENT = 21, /**< "Null Indicator Segment". */
  CORVANE_DATA_TYPE_LEGACY_STRING = 22,          /**< A string of the oldest key form. */
  CORVANE_DATA_TYPE_LEGACY_BINARY = 23           /**< Binary of the oldest key form. */
};

/** Whether an index allows duplicate keys, and how it keeps them. */
typedef int32_t CorvaneDuplicateMode;
enum {
  CORVANE_DUPLICATE_MODE_NOT_ALLOWED = 0,          /**< Every key is unique. */
  CORVANE_DUPLICATE_MODE_ALLOWED_NONREPEATING = 1, /**< Duplicates share one key entry. */
  CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING = 2     /**< Each duplicate has its own key entry. */
};

/** The format version a file is created in. */
typedef int32_t CorvaneFileVersion;
enum {
  CORVANE_FILE_VERSION_6_0 = 0,    /**< "6.0". */
  CORVANE_FILE_VERSION_6_1 = 1,    /**< "6.1". */
  CORVANE_FILE_VERSION_7_0 = 2,    /**< "7.0". */
  CORVANE_FILE_VERSION_8_0 = 3,    /**< "8.0". */
  CORVANE_FILE_VERSION_9_0 = 4,    /**< "9.0". */
  CORVANE_FILE_VERSION_9_5 = 5,    /**< "9.5". */
  CORVANE_FILE_VERSION_DEFAULT = 6 /**< The engine chooses. */
};

/** How much free space a page keeps for variable-length parts. */
typedef int32_t CorvaneFreeSpaceThreshold;
enum {
  CORVANE_FREE_SPACE_THRESHOLD_10_PERCENT = 0, /**< 10%. */
  CORVANE_FREE_SPACE_THRESHOLD_20_PERCENT = 1, /**< 20%. */
  CORVANE_FREE_SPACE_THRESHOLD_30_PERCENT = 2, /**< 30%. */
  CORVANE_FREE_SPACE_THRESHOLD_DEFAULT = 3     /**< The engine chooses. */
};

/** An index number: -1 (no index), 0 to 118, or 125 (the system index). */
typedef int32_t CorvaneIndex;
enum {
  CORVANE_INDEX_NONE = -1,   /**< No index: records in the order of their addresses. */
  CORVANE_INDEX_SYSTEM = 125 /**< The system index. */
};

/** Whether and how a retrieval locks what it reads; added to the operation as a bias. */
typedef int32_t CorvaneLockMode;
enum {
  CORVANE_LOCK_MODE_NONE = 0,            /**< No lock. */
  CORVANE_LOCK_MODE_SINGLE_WAIT = 1,     /**< One record lock, waiting for a holder. */
  CORVANE_LOCK_MODE_SINGLE_NO_WAIT = 2,  /**< One record lock, refused at once if held. */
  CORVANE_LOCK_MODE_MULTIPLE_WAIT = 3,   /**< Locks that add up, waiting for a holder. */
  CORVANE_LOCK_MODE_MULTIPLE_NO_WAIT = 4 /**< Locks that add up, refused at once if held. */
};

/** When a key counts as null and stays out of its index. */
typedef int32_t CorvaneNullKeyMode;
enum {
  CORVANE_NULL_KEY_MODE_ALL_SEGMENTS = 0, /**< Null when every segment holds the null value. */
  CORVANE_NULL_KEY_MODE_ANY_SEGMENTS = 1, /**< Null when any segment holds the null value. */
  CORVANE_NULL_KEY_MODE_NONE = 2          /**< No key is null. */
};

/** How a file's owner name protects it. */
typedef int32_t CorvaneOwnerMode;
enum {
  CORVANE_OWNER_MODE_NONE = 0,                  /**< No owner. */
  CORVANE_OWNER_MODE_NO_ENCRYPTION_NO_READ = 1, /**< No open without the name. */
  CORVANE_OWNER_MODE_NO_ENCRYPTION_READ = 2,    /**< Read-only open without the name. */
  CORVANE_OWNER_MODE_ENCRYPTION_NO_READ = 3,    /**< Encrypted; no open without the name. */
  CORVANE_OWNER_MODE_ENCRYPTION_READ = 4        /**< Encrypted; read-only without the name. */
};

/** The kind of page a lock owner holds locked. */
typedef int32_t CorvanePageLockType;
enum {
  CORVANE_PAGE_LOCK_TYPE_NONE = 0,         /**< No page lock. */
  CORVANE_PAGE_LOCK_TYPE_DATA_PAGE = 1,    /**< A data page. */
  CORVANE_PAGE_LOCK_TYPE_INDEX_PAGE = 2,   /**< An index page. */
  CORVANE_PAGE_LOCK_TYPE_VARIABLE_PAGE = 3 /**< A page of variable-length parts. */
};

/** The page size of a file. */
typedef int32_t CorvanePageSize;
enum {
  CORVANE_PAGE_SIZE_512 = 0,    /**< 512 bytes. */
  CORVANE_PAGE_SIZE_1024 = 1,   /**< 1,024 bytes. */
  CORVANE_PAGE_SIZE_1536 = 2,   /**< 1,536 bytes. */
  CORVANE_PAGE_SIZE_2048 = 3,   /**< 2,048 bytes. */
  CORVANE_PAGE_SIZE_3072 = 4,   /**< 3,072 bytes. */
  CORVANE_PAGE_SIZE_3584 = 5,   /**< 3,584 bytes. */
  CORVANE_PAGE_SIZE_4096 = 6,   /**< 4,096 bytes. */
  CORVANE_PAGE_SIZE_8192 = 7,   /**< 8,192 bytes. */
  CORVANE_PAGE_SIZE_16384 = 8,  /**< 16,384 bytes. */
  CORVANE_PAGE_SIZE_DEFAULT = 9 /**< 4,096 bytes when set; read back as ::CORVANE_PAGE_SIZE_4096. */
};

/** How records are compressed. */
typedef int32_t CorvaneRecordCompressionMode;
enum {
  CORVANE_RECORD_COMPRESSION_MODE_NONE = 0,               /**< Kept as given. */
  CORVANE_RECORD_COMPRESSION_MODE_BLANK_TRUNCATION = 1,   /**< Trailing blanks not kept. */
  CORVANE_RECORD_COMPRESSION_MODE_RUN_LENGTH_ENCODING = 2 /**< Runs of a byte kept once. */
};

/** Whether a file keeps system data (a system index) with its records. */
typedef int32_t CorvaneSystemDataMode;
enum {
  CORVANE_SYSTEM_DATA_MODE_YES = 0,    /**< With system data. */
  CORVANE_SYSTEM_DATA_MODE_NO = 1,     /**< Without. */
  CORVANE_SYSTEM_DATA_MODE_DEFAULT = 2 /**< The engine chooses. */
};

/** Whether records have a variable-length part after their fixed part. */
typedef int32_t CorvaneVariableLengthRecordsMode;
enum {
  CORVANE_VARIABLE_LENGTH_RECORDS_MODE_NONE = 0,                     /**< Fixed-length records. */
  CORVANE_VARIABLE_LENGTH_RECORDS_MODE_YES = 1,                      /**< A variable-length part. */
  CORVANE_VARIABLE_LENGTH_RECORDS_MODE_VARIABLE_ALLOCATION_TAILS = 2 /**< The same, in tails. */
};

/** The kind of a component in a version object. */
typedef int32_t CorvaneVersionType;
enum {
  CORVANE_VERSION_TYPE_NONE = 0,                  /**< None reported. */
  CORVANE_VERSION_TYPE_CORVANE_ENGINE = 1,        /**< "Corvane Engine". */
  CORVANE_VERSION_TYPE_WORKGROUP_ENGINE = 2,      /**< "Workgroup Engine". */
  CORVANE_VERSION_TYPE_DOS_WORKSTATION = 3,       /**< "DOS Workstation". */
  CORVANE_VERSION_TYPE_CLIENT_REQUESTER = 4,      /**< "Client Requester". */
  CORVANE_VERSION_TYPE_WINDOWS_SERVER_ENGINE = 5, /**< "Windows Server Engine". */
  CORVANE_VERSION_TYPE_UNIX = 6,                  /**< "UNIX". */
  CORVANE_VERSION_TYPE_CLIENT_ENGINE = 7          /**< "Client engine". */
};

/* Enumerations without a text function. */

/** Which family of open and create codes a request uses; other values give 2002. */
typedef int32_t CorvaneLocationMode;
enum {
  CORVANE_LOCATION_MODE_DEFAULT = 0,           /**< The plain codes. */
  CORVANE_LOCATION_MODE_FIRST_ALTERNATIVE = 1, /**< The first alternative family. */
  CORVANE_LOCATION_MODE_SECOND_ALTERNATIVE = 2 /**< The second alternative family. */
};

/** How a key or a field is compared with a value. */
typedef int32_t CorvaneComparison;
enum {
  CORVANE_COMPARISON_NONE = 0,             /**< No comparison (filters only). */
  CORVANE_COMPARISON_EQUAL = 1,            /**< Equal. */
  CORVANE_COMPARISON_GREATER = 2,          /**< Greater. */
  CORVANE_COMPARISON_LESS = 3,             /**< Less. */
  CORVANE_COMPARISON_NOT_EQUAL = 4,        /**< Not equal (filters only). */
  CORVANE_COMPARISON_GREATER_OR_EQUAL = 5, /**< Greater or equal. */
  CORVANE_COMPARISON_LESS_OR_EQUAL = 6,    /**< Less or equal. */
  CORVANE_COMPARISON_LIKE = 7,             /**< Matches a pattern (filters only). */
  CORVANE_COMPARISON_NOT_LIKE = 8          /**< Does not match a pattern (filters only). */
};

/** How a file is opened. */
typedef int32_t CorvaneOpenMode;
enum {
  CORVANE_OPEN_MODE_NORMAL = 0,      /**< For reading and writing, shared. */
  CORVANE_OPEN_MODE_ACCELERATED = 1, /**< "Accelerated". */
  CORVANE_OPEN_MODE_READ_ONLY = 2,   /**< For reading only. */
  CORVANE_OPEN_MODE_EXCLUSIVE = 3    /**< For this handle alone. */
};

/** How a transaction shares the files it writes. */
typedef int32_t CorvaneTransactionMode;
enum {
  CORVANE_TRANSACTION_MODE_EXCLUSIVE = 0,               /**< Locks each file it changes. */
  CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT = 1,   /**< Locks records; conflicts wait. */
  CORVANE_TRANSACTION_MODE_CONCURRENT_NO_WRITE_WAIT = 2 /**< Locks records; no waits. */
};

/** A drive whose current directory is read: 0 to 25 are A to Z, 26 the default drive. */
typedef int32_t CorvaneDiskDrive;
enum {
  CORVANE_DISK_DRIVE_A = 0,       /**< Drive A. */
  CORVANE_DISK_DRIVE_Z = 25,      /**< Drive Z. */
  CORVANE_DISK_DRIVE_DEFAULT = 26 /**< The default drive. */
};

/** Which record locks an unlock releases. */
typedef int32_t CorvaneUnlockMode;
enum {
  CORVANE_UNLOCK_MODE_SINGLE = 0,  /**< The single lock. */
  CORVANE_UNLOCK_MODE_MULTIPLE = 1 /**< Every multiple lock. */
};

/** Whether creating a file replaces one of the same name. */
typedef int32_t CorvaneCreateMode;
enum {
  CORVANE_CREATE_MODE_OVERWRITE = 0,   /**< Replace it. */
  CORVANE_CREATE_MODE_NO_OVERWRITE = 1 /**< Refuse with 59. */
};

/** How a filter joins the next one. */
typedef int32_t CorvaneConnector;
enum {
  CORVANE_CONNECTOR_LAST = 0, /**< The last filter: ends the expression. */
  CORVANE_CONNECTOR_AND = 1,  /**< And the next (binds tighter than or). */
  CORVANE_CONNECTOR_OR = 2    /**< Or the next. */
};

/** @} */

/**
 * @defgroup corvane_texts Status and enumeration texts
 * @brief Fixed English texts for display.
 *
 * Each function maps a value to a static text: never null, never to be freed
 * or changed, the same pointer for the same value. A value the enumeration
 * does not list, -7 and every negative value included, gives "Unknown" (but
 * CorvaneIndexToString() gives "None" for -1). They need no client, store
 * nothing and may be called at any time, from any thread.
 * @{
 */

/**
 * @brief The text of a status code.
 * @param code Any status code.
 * @return Its text ("No error" for 0, "End of file" for 9), or "Unknown".
 */
CORVANE_API const char* CorvaneStatusCodeToString(CorvaneStatusCode code);
/**
 * @brief The text of a collating sequence mode ("None", "Named", "Numbered", ...).
 * @param value A ::CorvaneACSMode value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneACSModeToString(CorvaneACSMode value);
/**
 * @brief The text of a data type ("Char", "ZString", "Integer", ...).
 * @param value A ::CorvaneDataType value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneDataTypeToString(CorvaneDataType value);
/**
 * @brief The text of a duplicate mode ("Not Allowed", "Allowed, Nonrepeating", ...).
 * @param value A ::CorvaneDuplicateMode value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneDuplicateModeToString(CorvaneDuplicateMode value);
/**
 * @brief The text of a file version ("6.0" to "9.5", "Default").
 * @param value A ::CorvaneFileVersion value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneFileVersionToString(CorvaneFileVersion value);
/**
 * @brief The text of a free space threshold ("10%", "20%", "30%", "Default").
 * @param value A ::CorvaneFreeSpaceThreshold value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneFreeSpaceThresholdToString(CorvaneFreeSpaceThreshold value);
/**
 * @brief The text of an index number: "1" for index 0 to "119" for 118, "System", "None".
 * @param value A ::CorvaneIndex value.
 * @return Its text; "Unknown" for 119 to 124, below -1 and above 125.
 */
CORVANE_API const char* CorvaneIndexToString(CorvaneIndex value);
/**
 * @brief The text of a lock mode ("None", "Single, wait", ...).
 * @param value A ::CorvaneLockMode value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneLockModeToString(CorvaneLockMode value);
/**
 * @brief The text of a null key mode ("All Segments", "Any Segments", "None").
 * @param value A ::CorvaneNullKeyMode value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneNullKeyModeToString(CorvaneNullKeyMode value);
/**
 * @brief The text of an owner mode ("None", "No encryption, no read allowed", ...).
 * @param value A ::CorvaneOwnerMode value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneOwnerModeToString(CorvaneOwnerMode value);
/**
 * @brief The text of a page lock type ("None", "Data page", "Index page", "Variable page").
 * @param value A ::CorvanePageLockType value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvanePageLockTypeToString(CorvanePageLockType value);
/**
 * @brief The text of a page size ("512" to "16384", "Default").
 * @param value A ::CorvanePageSize value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvanePageSizeToString(CorvanePageSize value);
/**
 * @brief The text of a record compression mode ("None", "Blank truncation", ...).
 * @param value A ::CorvaneRecordCompressionMode value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneRecordCompressionModeToString(CorvaneRecordCompressionMode value);
/**
 * @brief The text of a system data mode ("Yes", "No", "Default").
 * @param value A ::CorvaneSystemDataMode value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneSystemDataModeToString(CorvaneSystemDataMode value);
/**
 * @brief The text of a variable-length records mode ("None", "Yes", ...).
 * @param value A ::CorvaneVariableLengthRecordsMode value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneVariableLengthRecordsModeToString(CorvaneVariableLengthRecordsMode value);
/**
 * @brief The text of a version type ("None", "Corvane Engine", ...).
 * @param value A ::CorvaneVersionType value.
 * @return Its text, or "Unknown".
 */
CORVANE_API const char* CorvaneVersionTypeToString(CorvaneVersionType value);

/** @} */

/**
 * @defgroup corvane_client Client
 * @brief The client object: allocation, identifiers, reset and stop.
 *
 * A client stands for one caller of the engine. Its service agent and client
 * identifiers travel with every request and are how the engine tells callers
 * apart: clients with equal identifiers are one client to the engine, so give
 * each thread a client of its own with its own client identifier. The
 * identifiers never change after allocation. Files opened through a client
 * keep a pointer to it: the client must outlive them.
 *
 * The client's last status code is written only where a client function says
 * so (2007 for a null text, buffer or place, and every outcome of
 * CorvaneClientGetCurrentDirectory()); engine statuses are otherwise only
 * returned.
 * @{
 */

/**
 * @brief Makes a client.
 * @param[out] client Where the new client goes; null on an allocation failure.
 * @param serviceAgentIdentifier 0 to 65,535.
 * @param clientIdentifier 0 to 65,535; distinct for each client that must be
 *        a caller of its own.
 * @return 0; 2007 for a null @p client; 2002 for an identifier outside 0 to
 *         65,535 (negative ones included), leaving @p client as it was; 101
 *         when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneClientAllocate(CorvaneClient** client, int32_t serviceAgentIdentifier,
                                                    int32_t clientIdentifier);
/**
 * @brief Releases a client.
 *
 * Sends nothing to the engine and closes nothing: close the client's files
 * first (CorvaneClientFileClose()), and call CorvaneClientReset() to end what
 * the engine keeps for the client.
 * @param client The client, or null.
 * @return 0, also for null.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFree(CorvaneClient* client);
/**
 * @brief The service agent identifier given at allocation.
 * @param client The client.
 * @return The identifier, 0 to 65,535; 2007 for a null client (which cannot be
 *         told from an identifier of 2007).
 */
CORVANE_API int32_t CorvaneClientGetServiceAgentIdentifier(const CorvaneClient* client);
/**
 * @brief The client identifier given at allocation.
 * @param client The client.
 * @return The identifier, 0 to 65,535; 2007 for a null client.
 */
CORVANE_API int32_t CorvaneClientGetClientIdentifier(const CorvaneClient* client);
/**
 * @brief The client's last status code.
 * @param client The client.
 * @return The status last stored in the client (0 if none was), or 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneClientGetLastStatusCode(const CorvaneClient* client);
/**
 * @brief Asks the engine to end what it keeps for this client.
 *
 * The embedded engine aborts the client's transaction, closes its files,
 * releases its locks and forgets its current directory and logins. A file
 * closed so still needs CorvaneClientFileClose(), which then succeeds and
 * releases it.
 * @param client The client.
 * @return The engine's status, not stored; 2007 for a null client.
 */
CORVANE_API CorvaneStatusCode CorvaneClientReset(CorvaneClient* client);
/**
 * @brief Asks the engine to stop: the embedded engine resets every client.
 * @param client The client sending the request.
 * @return The engine's status, not stored; 2007 for a null client.
 */
CORVANE_API CorvaneStatusCode CorvaneClientStop(CorvaneClient* client);

/** @} */

/**
 * @defgroup corvane_file_management File open, close, delete and rename
 * @brief Files as wholes, through a client.
 *
 * A file name travels in the key buffer and holds at most 254 bytes; a
 * relative name is resolved against the client's current directory. None of
 * these functions stores the engine's status; the client's last status code
 * is written only for a null name or place (2007). Each has a wide-character
 * variant that converts its names and calls it.
 * @{
 */

/**
 * @brief Opens a file and makes the file object for it.
 *
 * Checks, in order: @p client (2007, not stored), @p fileName and @p file
 * (2007, stored in the client), the name's length (2002), the owner name's
 * length (2002), the modes (2002). Up to here @p file is left as it was.
 * The new file has no current index (-7) until a keyed request succeeds.
 * @param client The client the file belongs to; it must outlive the file.
 * @param[out] file Where the open file goes; null when the open fails.
 * @param fileName The file's name, at most 254 bytes.
 * @param ownerName The owner name, or null for a file without one; at most
 *        61,439 bytes. Without it, a file whose owner mode forbids reading
 *        is refused (51) and one that allows it opens read-only.
 * @param openMode A ::CorvaneOpenMode, 0 to 3.
 * @param locationMode A ::CorvaneLocationMode, 0 to 2.
 * @return 0; 2007; 2002 (not stored); 101 when memory runs out; or the
 *         engine's status (12 no such file, 51 wrong owner, 85 held
 *         elsewhere, ...), not stored, with the file object released.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFileOpen(CorvaneClient* client, CorvaneFile** file, const char* fileName,
                                                    const char* ownerName, CorvaneOpenMode openMode,
                                                    CorvaneLocationMode locationMode);
/**
 * @brief CorvaneClientFileOpen() with a wide-character file name.
 * @param client The client.
 * @param[out] file Where the open file goes.
 * @param fileName The file's name; at most 254 bytes once converted (2002).
 * @param ownerName The owner name, a narrow text, or null.
 * @param openMode A ::CorvaneOpenMode.
 * @param locationMode A ::CorvaneLocationMode.
 * @return As CorvaneClientFileOpen(); 2007 (stored in the client) for a null
 *         name; 2002, not stored, for a name that does not convert or fit.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFileOpenW(CorvaneClient* client, CorvaneFile** file, const wchar_t* fileName,
                                                     const char* ownerName, CorvaneOpenMode openMode,
                                                     CorvaneLocationMode locationMode);
/**
 * @brief Closes a file and releases its object.
 *
 * After a failed close the file stays open and its handle valid.
 * @param client The client the file was opened through.
 * @param file The open file.
 * @return 0, with @p file released; 2007 for a null file (nothing stored) or
 *         a file without client (stored in the file); 2002, not stored, when
 *         @p client is not the file's client; the engine's status, not stored.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFileClose(CorvaneClient* client, CorvaneFile* file);
/**
 * @brief Deletes a file by name.
 * @param client The client.
 * @param fileName The file's name, at most 254 bytes.
 * @return The engine's status, not stored (85 while the file is open
 *         anywhere); 2007 for a null client, or a null name (stored in the
 *         client); 2002 for a name of 255 bytes or more.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFileDelete(CorvaneClient* client, const char* fileName);
/**
 * @brief CorvaneClientFileDelete() with a wide-character name.
 * @param client The client.
 * @param fileName The file's name; at most 254 bytes once converted.
 * @return As CorvaneClientFileDelete(); 2002, not stored, for a name that
 *         does not convert or fit.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFileDeleteW(CorvaneClient* client, const wchar_t* fileName);
/**
 * @brief Renames a file.
 * @param client The client.
 * @param firstName The file's present name, sent in the data buffer: at most
 *        61,439 bytes.
 * @param secondName Its new name, sent in the key buffer: at most 254 bytes.
 * @return The engine's status, not stored (59 when the new name exists); 2007
 *         for a null client, or a null name (stored in the client); 2002 for a
 *         name too long.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFileRename(CorvaneClient* client, const char* firstName,
                                                      const char* secondName);
/**
 * @brief CorvaneClientFileRename() with wide-character names.
 * @param client The client.
 * @param firstName The present name; at most 254 bytes once converted.
 * @param secondName The new name; at most 254 bytes once converted.
 * @return As CorvaneClientFileRename(); 2002, not stored, for a name that does
 *         not convert or fit.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFileRenameW(CorvaneClient* client, const wchar_t* firstName,
                                                       const wchar_t* secondName);

/** @} */

/**
 * @defgroup corvane_transactions Transactions and continuous operation
 * @brief Requests the library forwards for a client as a whole.
 *
 * The library keeps no state for either: nesting, pairing and what happens
 * to open files are the engine's. Each function returns the engine's status
 * without storing it. With the embedded engine a transaction's changes are
 * invisible to other clients until it ends, and an abort leaves no trace;
 * a transaction answered 78, 84 or 85 is best aborted and run again.
 * @{
 */

/**
 * @brief Begins a transaction.
 * @param client The client.
 * @param mode A ::CorvaneTransactionMode, 0 to 2.
 * @param lockMode A ::CorvaneLockMode, 0 to 4, added to the request (the embedded
 *        engine answers conflicts at once with the no-wait modes 2 and 4).
 * @return The engine's status, not stored (37 when one is active); 2007 for a
 *         null client; 2002, not stored, for a mode out of range.
 */
CORVANE_API CorvaneStatusCode CorvaneClientTransactionBegin(CorvaneClient* client, CorvaneTransactionMode mode,
                                                            CorvaneLockMode lockMode);
/**
 * @brief Ends (commits) the client's transaction.
 * @param client The client.
 * @return The engine's status, not stored (39 without a transaction); 2007 for
 *         a null client.
 */
CORVANE_API CorvaneStatusCode CorvaneClientTransactionEnd(CorvaneClient* client);
/**
 * @brief Aborts the client's transaction: none of its changes remain.
 * @param client The client.
 * @return The engine's status, not stored (36 without a transaction); 2007 for
 *         a null client.
 */
CORVANE_API CorvaneStatusCode CorvaneClientTransactionAbort(CorvaneClient* client);
/**
 * @brief Begins continuous operation on the files named.
 * @param client The client.
 * @param paths The files' names, at most 61,439 bytes (the embedded engine:
 *        separated by commas).
 * @return The engine's status, not stored; 2007 for a null client, or a null
 *         text (stored in the client); 2002 for a text too long.
 */
CORVANE_API CorvaneStatusCode CorvaneClientContinuousOperationBegin(CorvaneClient* client, const char* paths);
/**
 * @brief CorvaneClientContinuousOperationBegin() with a wide-character text.
 * @param client The client.
 * @param paths The files' names; at most 254 bytes once converted.
 * @return As the narrow function; 2002, not stored, for a text that does not
 *         convert or fit.
 */
CORVANE_API CorvaneStatusCode CorvaneClientContinuousOperationBeginW(CorvaneClient* client, const wchar_t* paths);
/**
 * @brief Ends continuous operation on the files named.
 * @param client The client.
 * @param paths The files' names, at most 61,439 bytes.
 * @return The engine's status, not stored; 2007 for a null client, or a null
 *         text (stored in the client); 2002 for a text too long.
 */
CORVANE_API CorvaneStatusCode CorvaneClientContinuousOperationEnd(CorvaneClient* client, const char* paths);
/**
 * @brief CorvaneClientContinuousOperationEnd() with a wide-character text.
 * @param client The client.
 * @param paths The files' names; at most 254 bytes once converted.
 * @return As the narrow function; 2002, not stored, for a text that does not
 *         convert or fit.
 */
CORVANE_API CorvaneStatusCode CorvaneClientContinuousOperationEndW(CorvaneClient* client, const wchar_t* paths);

/** @} */

/**
 * @defgroup corvane_login_directory Login, logout and the current directory
 * @brief Client requests that carry one text in the key buffer.
 *
 * Texts hold at most 254 bytes. Login, logout and setting the directory
 * return the engine's status without storing it; reading the directory
 * stores every outcome in the client.
 * @{
 */

/**
 * @brief Logs the client in to a database named by a text.
 * @param client The client.
 * @param text The database's location, e.g. `corvane://user@localhost/path`.
 *        The library neither parses nor keeps it.
 * @return The engine's status, not stored (170 to 178 for what it rejects);
 *         2007 for a null client, or a null text (stored); 2002 for a text of
 *         255 bytes or more.
 */
CORVANE_API CorvaneStatusCode CorvaneClientLogin(CorvaneClient* client, const char* text);
/**
 * @brief CorvaneClientLogin() with a wide-character text.
 * @param client The client.
 * @param text The database's location; at most 254 bytes once converted.
 * @return As CorvaneClientLogin(); 2002, not stored, for a text that does not
 *         convert or fit.
 */
CORVANE_API CorvaneStatusCode CorvaneClientLoginW(CorvaneClient* client, const wchar_t* text);
/**
 * @brief Logs the client out of a database.
 * @param client The client.
 * @param text The database's location, as given to the login.
 * @return As CorvaneClientLogin().
 */
CORVANE_API CorvaneStatusCode CorvaneClientLogout(CorvaneClient* client, const char* text);
/**
 * @brief CorvaneClientLogout() with a wide-character text.
 * @param client The client.
 * @param text The database's location; at most 254 bytes once converted.
 * @return As CorvaneClientLogout(); 2002, not stored, for a text that does
 *         not convert or fit.
 */
CORVANE_API CorvaneStatusCode CorvaneClientLogoutW(CorvaneClient* client, const wchar_t* text);
/**
 * @brief Sets the client's current directory, against which relative file names resolve.
 * @param client The client.
 * @param directory An absolute directory, or one relative to the present one.
 * @return The engine's status, not stored (35 for a directory it cannot use);
 *         2007 for a null client, or a null directory (stored); 2002 for a text
 *         of 255 bytes or more.
 */
CORVANE_API CorvaneStatusCode CorvaneClientSetCurrentDirectory(CorvaneClient* client, const char* directory);
/**
 * @brief CorvaneClientSetCurrentDirectory() with a wide-character text.
 * @param client The client.
 * @param directory The directory; at most 254 bytes once converted.
 * @return As the narrow function; 2002, not stored, for a text that does not
 *         convert or fit.
 */
CORVANE_API CorvaneStatusCode CorvaneClientSetCurrentDirectoryW(CorvaneClient* client, const wchar_t* directory);
/**
 * @brief Reads the client's current directory into a buffer.
 *
 * Every outcome but a null client is stored in the client, 0 included.
 * @param client The client.
 * @param drive A ::CorvaneDiskDrive, 0 to 26 (26: the default drive).
 * @param[out] buffer Receives the directory, zero-terminated; the engine writes
 *        at most 255 bytes.
 * @param size The buffer's size in bytes: at least 255.
 * @return The engine's status (stored); 2007 for a null client (not stored)
 *         or a null buffer (stored); 2002 (stored) for a size below 255 or a
 *         drive outside 0 to 26.
 */
CORVANE_API CorvaneStatusCode CorvaneClientGetCurrentDirectory(CorvaneClient* client, CorvaneDiskDrive drive,
                                                               char* buffer, int32_t size);
/**
 * @brief CorvaneClientGetCurrentDirectory() into a wide-character buffer.
 * @param client The client.
 * @param drive A ::CorvaneDiskDrive, 0 to 26.
 * @param[out] buffer Receives the directory, converted and zero-terminated.
 * @param size The buffer's size in wide characters, at least 1.
 * @return As the narrow function; 2002, not stored, for a size below 1, or a
 *         directory that does not convert or does not fit with its terminator
 *         (the client then keeps the 0 the narrow function stored); 2007 for
 *         a null buffer (stored in a non-null client).
 */
CORVANE_API CorvaneStatusCode CorvaneClientGetCurrentDirectoryW(CorvaneClient* client, CorvaneDiskDrive drive,
                                                                wchar_t* buffer, int32_t size);

/** @} */

/**
 * @defgroup corvane_version Version information
 * @brief The versions of the client side, the local and the remote engine.
 *
 * One request fills a version object; its getters then read it. A fresh
 * object reads 0 everywhere. Only the type getters store a status (2002, in
 * the object, for a type code they do not know).
 * @{
 */

/**
 * @brief Makes a version object.
 * @param[out] version Where the new object goes; null on an allocation failure.
 * @return 0; 2007 for a null @p version; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneVersionAllocate(CorvaneVersion** version);
/**
 * @brief Releases a version object.
 * @param version The object, or null.
 * @return 0, also for null.
 */
CORVANE_API CorvaneStatusCode CorvaneVersionFree(CorvaneVersion* version);
/**
 * @brief Asks the engine for its versions, for the client alone or for one of its files.
 * @param client The client.
 * @param[out] version Receives the reply.
 * @param file An open file of @p client, or null.
 * @return The engine's status, stored nowhere; 2007 for a null client (not
 *         stored), a null version (stored in the client), or a file without
 *         client (stored in the file); 2002, not stored, for a file of
 *         another client.
 */
CORVANE_API CorvaneStatusCode CorvaneClientGetVersion(CorvaneClient* client, CorvaneVersion* version,
                                                      CorvaneFile* file);
/**
 * @brief The client side's version number.
 * @param version The version object.
 * @return The number, 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneVersionGetClientVersionNumber(const CorvaneVersion* version);
/**
 * @brief The client side's revision number.
 * @param version The version object.
 * @return The number, 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneVersionGetClientRevisionNumber(const CorvaneVersion* version);
/**
 * @brief The client side's type.
 * @param version The version object.
 * @return A ::CorvaneVersionType; -7 for null, or with 2002 stored in the
 *         object for a type code it does not know.
 */
CORVANE_API CorvaneVersionType CorvaneVersionGetClientVersionType(CorvaneVersion* version);
/**
 * @brief The local engine's version number.
 * @param version The version object.
 * @return The number, 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneVersionGetLocalVersionNumber(const CorvaneVersion* version);
/**
 * @brief The local engine's revision number.
 * @param version The version object.
 * @return The number, 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneVersionGetLocalRevisionNumber(const CorvaneVersion* version);
/**
 * @brief The local engine's type.
 * @param version The version object.
 * @return A ::CorvaneVersionType; -7 for null, or with 2002 stored for an
 *         unknown type code.
 */
CORVANE_API CorvaneVersionType CorvaneVersionGetLocalVersionType(CorvaneVersion* version);
/**
 * @brief The remote engine's version number.
 * @param version The version object.
 * @return The number, 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneVersionGetRemoteVersionNumber(const CorvaneVersion* version);
/**
 * @brief The remote engine's revision number.
 * @param version The version object.
 * @return The number, 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneVersionGetRemoteRevisionNumber(const CorvaneVersion* version);
/**
 * @brief The remote engine's type.
 * @param version The version object.
 * @return A ::CorvaneVersionType; -7 for null, or with 2002 stored for an
 *         unknown type code.
 */
CORVANE_API CorvaneVersionType CorvaneVersionGetRemoteVersionType(CorvaneVersion* version);
/**
 * @brief The version object's last status code.
 * @param version The version object.
 * @return The status last stored (2002 from a type getter, else 0); 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneVersionGetLastStatusCode(const CorvaneVersion* version);

/** @} */

/**
 * @defgroup corvane_file File access
 * @brief The records of one open file.
 *
 * Every function takes the open file first. A file whose client is null (an
 * object no open completed) gives 2007, stored in the file. The file's
 * current index is the index of its last keyed request that succeeded
 * (status 0 or 22); it selects what next and previous retrievals, bulk
 * retrievals, chunk updates and truncation go along. -1 means no index
 * (records in address order); -7, after the open, means none yet.
 *
 * Results, in short: record, position, percentage and chunk retrievals return
 * a value or -1 and store their status in the file, 0 included; key
 * retrievals return and store theirs; writes, unlocks, the owner and the
 * chunk updates return the engine's status without storing it.
 * @{
 */

/**
 * @brief The file's last status code: where retrievals leave their status.
 * @param file The file.
 * @return The status last stored (0 if none was); 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneFileGetLastStatusCode(const CorvaneFile* file);

/** @} */

/**
 * @defgroup corvane_record_retrieval Record retrieval
 * @ingroup corvane_file
 * @brief One record into the caller's buffer: by key, first, last, next, previous.
 *
 * Each returns the record's length, or -1, and stores its status in the file
 * (0 on success). After status 22 the length is returned too: the record was
 * longer than the buffer and its first bytes are there. With status 9 (end of
 * file) a loop along an index ends normally.
 *
 * A null record buffer with size 0 asks for the key only: the engine
 * positions the file and leaves the key in the file's key buffer (with lock
 * mode 0 only; another gives 2002). A null buffer with a non-zero size gives
 * 2007. The index is passed to the engine unchecked; a retrieval that
 * succeeds makes it the current index.
 *
 * Failures, in the order checked, each stored: a null file (-1, nothing
 * stored), a null key (2007), a comparison not accepted (2002), a file without
 * client (2007), a size above 61,440 or negative (2002), a negative key length
 * (2002), a lock mode outside 0 to 4 (2002), the buffer rules above, then the
 * engine's status (4 not found, 9 end of file, 84 record in use, ...).
 * @{
 */

/**
 * @brief The record whose key compares with a key as asked.
 * @param file The file.
 * @param comparison 1 (equal), 2 (greater), 3 (less), 5 (greater or equal) or
 *        6 (less or equal); others give 2002.
 * @param index The index to search.
 * @param key The key to compare with: a whole key of the index (at most 255
 *        bytes are used; bytes beyond @p keyLength come from earlier keys).
 * @param keyLength The key's length in bytes.
 * @param[out] record Receives the record, or null for the key only.
 * @param recordSize The buffer's size, at most 61,440.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return The record's length, or -1 with the status in the file.
 */
CORVANE_API int32_t CorvaneFileRecordRetrieve(CorvaneFile* file, CorvaneComparison comparison, CorvaneIndex index,
                                              const void* key, int32_t keyLength, void* record, int32_t recordSize,
                                              CorvaneLockMode lockMode);
/**
 * @brief The first record along an index, or in address order with index -1.
 * @param file The file.
 * @param index The index, or ::CORVANE_INDEX_NONE.
 * @param[out] record Receives the record, or null for the key only.
 * @param recordSize The buffer's size, at most 61,440.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return The record's length, or -1 with the status in the file (9 for an
 *         empty file).
 */
CORVANE_API int32_t CorvaneFileRecordRetrieveFirst(CorvaneFile* file, CorvaneIndex index, void* record,
                                                   int32_t recordSize, CorvaneLockMode lockMode);
/**
 * @brief The last record along an index, or in address order with index -1.
 * @param file The file.
 * @param index The index, or ::CORVANE_INDEX_NONE.
 * @param[out] record Receives the record, or null for the key only.
 * @param recordSize The buffer's size, at most 61,440.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return The record's length, or -1 with the status in the file.
 */
CORVANE_API int32_t CorvaneFileRecordRetrieveLast(CorvaneFile* file, CorvaneIndex index, void* record,
                                                  int32_t recordSize, CorvaneLockMode lockMode);
/**
 * @brief The record after the current one, along the current index.
 * @param file The file.
 * @param[out] record Receives the record, or null for the key only.
 * @param recordSize The buffer's size, at most 61,440.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return The record's length, or -1 with the status in the file (9 after the
 *         last record, 8 without a current record).
 */
CORVANE_API int32_t CorvaneFileRecordRetrieveNext(CorvaneFile* file, void* record, int32_t recordSize,
                                                  CorvaneLockMode lockMode);
/**
 * @brief The record before the current one, along the current index.
 * @param file The file.
 * @param[out] record Receives the record, or null for the key only.
 * @param recordSize The buffer's size, at most 61,440.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return The record's length, or -1 with the status in the file (9 before
 *         the first record).
 */
CORVANE_API int32_t CorvaneFileRecordRetrievePrevious(CorvaneFile* file, void* record, int32_t recordSize,
                                                      CorvaneLockMode lockMode);

/** @} */

/**
 * @defgroup corvane_key_retrieval Key retrieval
 * @ingroup corvane_file
 * @brief Positions the file on an index entry without reading a record.
 *
 * Each sends the key-only form of its retrieval and returns the status, also
 * stored in the file (0 included); only a null file stores nothing. The
 * caller's key is read, never written: the key the engine finds stays in the
 * file's key buffer, and the record retrievals go on from the position. Checks
 * in order: a null file (2007), a null key (2007, stored; also with key length
 * 0), a comparison not accepted (2002), a file without client (2007), a
 * negative key length (2002); then the engine's status.
 * @{
 */

/**
 * @brief Positions on the entry whose key compares with a key as asked.
 * @param file The file.
 * @param comparison 1, 2, 3, 5 or 6 (see CorvaneFileRecordRetrieve()).
 * @param index The index to search.
 * @param key A whole key of the index (at most 255 bytes are used).
 * @param keyLength The key's length in bytes.
 * @return The status, stored in the file.
 */
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrieve(CorvaneFile* file, CorvaneComparison comparison,
                                                     CorvaneIndex index, const void* key, int32_t keyLength);
/**
 * @brief Positions on the first entry of an index.
 * @param file The file.
 * @param index The index.
 * @param key Copied into the file's key buffer first; must not be null.
 * @param keyLength Its length in bytes (0 copies nothing).
 * @return The status, stored in the file.
 */
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrieveFirst(CorvaneFile* file, CorvaneIndex index, const void* key,
                                                          int32_t keyLength);
/**
 * @brief Positions on the last entry of an index.
 * @param file The file.
 * @param index The index.
 * @param key Copied into the file's key buffer first; must not be null.
 * @param keyLength Its length in bytes.
 * @return The status, stored in the file.
 */
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrieveLast(CorvaneFile* file, CorvaneIndex index, const void* key,
                                                         int32_t keyLength);
/**
 * @brief Positions on the next entry along the current index.
 * @param file The file.
 * @param key Copied into the file's key buffer first; must not be null.
 * @param keyLength Its length in bytes.
 * @return The status, stored in the file (9 after the last entry).
 */
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrieveNext(CorvaneFile* file, const void* key, int32_t keyLength);
/**
 * @brief Positions on the previous entry along the current index.
 * @param file The file.
 * @param key Copied into the file's key buffer first; must not be null.
 * @param keyLength Its length in bytes.
 * @return The status, stored in the file (9 before the first entry).
 */
CORVANE_API CorvaneStatusCode CorvaneFileKeyRetrievePrevious(CorvaneFile* file, const void* key, int32_t keyLength);

/** @} */

/**
 * @defgroup corvane_record_writing Record writing
 * @ingroup corvane_file
 * @brief Insert, update, delete, unlock.
 *
 * Each is one request that leaves the current index alone. The engine's
 * status is returned, not stored; the file's last status code is written only
 * with 2007 (a file without client, a null record with a length).
 * @{
 */

/**
 * @brief Inserts a record.
 * @param file The file.
 * @param record The record's bytes; may be null only with length 0.
 * @param recordLength Its length, at most 61,440.
 * @return The engine's status (5 for a duplicate key), not stored; 2007; 2002
 *         for a length above 61,440.
 */
CORVANE_API CorvaneStatusCode CorvaneFileRecordCreate(CorvaneFile* file, const void* record, uint32_t recordLength);
/**
 * @brief Replaces the current record.
 * @param file The file, positioned on the record.
 * @param record The new bytes; may be null only with length 0.
 * @param recordLength Their length, at most 61,440.
 * @return The engine's status (8 without a current record, 10 for a key that
 *         may not change), not stored; 2007; 2002 for a length above 61,440.
 */
CORVANE_API CorvaneStatusCode CorvaneFileRecordUpdate(CorvaneFile* file, const void* record, uint32_t recordLength);
/**
 * @brief Deletes the current record.
 * @param file The file, positioned on the record.
 * @return The engine's status, not stored; 2007.
 */
CORVANE_API CorvaneStatusCode CorvaneFileRecordDelete(CorvaneFile* file);
/**
 * @brief Releases record locks the file holds.
 * @param file The file.
 * @param unlockMode ::CORVANE_UNLOCK_MODE_SINGLE or ::CORVANE_UNLOCK_MODE_MULTIPLE.
 * @return The engine's status, not stored; 2007; 2002 for another mode.
 */
CORVANE_API CorvaneStatusCode CorvaneFileRecordUnlock(CorvaneFile* file, CorvaneUnlockMode unlockMode);

/** @} */

/**
 * @defgroup corvane_positions Cursor positions, percentages and fractions
 * @ingroup corvane_file
 * @brief Records by where they lie.
 *
 * A cursor position is the engine's address of a record. A percentage is in
 * hundredths of a percent (the embedded engine: 0 for the first record,
 * 10,000 for the last); a fraction is a numerator over a denominator. The
 * library does no arithmetic on them. The index is checked: -1, 0 to 118 and
 * 125 pass, others give 2002. Every call past the null-file check stores its
 * status in the file; a retrieval that succeeds makes its index the current
 * index.
 *
 * The retrievals read into a working buffer of 61,440 bytes and copy the
 * record into the caller's: a record longer than the buffer is cut to it with
 * 22 stored, and the buffer's size returned. A null record buffer with a
 * non-zero size gives 2007; a failed working buffer 101.
 * @{
 */

/**
 * @brief The cursor position of the current record.
 * @param file The file.
 * @return The position (0 to 4,294,967,295), or -1 with the status in the file.
 */
CORVANE_API int64_t CorvaneFileGetCursorPosition(CorvaneFile* file);
/**
 * @brief Where a record lies along an index, as a percentage.
 * @param file The file.
 * @param index The index, or ::CORVANE_INDEX_NONE for address order.
 * @param key Copied into the file's key buffer first; null leaves it as it is.
 * @param keyLength Its length, 0 to 255 (2002 beyond).
 * @param cursorPosition The record's cursor position.
 * @return The percentage, or -1 with the status in the file (22 included).
 */
CORVANE_API int32_t CorvaneFileGetPercentage(CorvaneFile* file, CorvaneIndex index, const void* key, int32_t keyLength,
                                             int64_t cursorPosition);
/**
 * @brief Where a record lies along an index, as a numerator over a denominator.
 * @param file The file.
 * @param index The index, or ::CORVANE_INDEX_NONE.
 * @param key Copied into the file's key buffer first; null leaves it as it is.
 * @param keyLength Its length, 0 to 255.
 * @param cursorPosition The record's cursor position.
 * @param denominator The denominator, passed unchecked.
 * @return The numerator, or -1 with the status in the file.
 */
CORVANE_API int32_t CorvaneFileGetNumerator(CorvaneFile* file, CorvaneIndex index, const void* key, int32_t keyLength,
                                            int64_t cursorPosition, int32_t denominator);
/**
 * @brief The record at a cursor position; positions the file along an index.
 * @param file The file.
 * @param index The index the file is to go along afterwards, or -1.
 * @param cursorPosition The record's cursor position (low 32 bits sent).
 * @param[out] record Receives the record.
 * @param recordSize The buffer's size, at most 61,440.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return The bytes placed in @p record, or -1 with the status in the file
 *         (43 for a position that names no record).
 */
CORVANE_API int32_t CorvaneFileRecordRetrieveByCursorPosition(CorvaneFile* file, CorvaneIndex index,
                                                              int64_t cursorPosition, void* record, int32_t recordSize,
                                                              CorvaneLockMode lockMode);
/**
 * @brief The record at a percentage along an index or in address order.
 * @param file The file.
 * @param index The index, or -1.
 * @param percentage In hundredths of a percent, passed unchecked.
 * @param[out] record Receives the record.
 * @param recordSize The buffer's size, at most 61,440.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return The bytes placed in @p record, or -1 with the status in the file.
 */
CORVANE_API int32_t CorvaneFileRecordRetrieveByPercentage(CorvaneFile* file, CorvaneIndex index, int32_t percentage,
                                                          void* record, int32_t recordSize, CorvaneLockMode lockMode);
/**
 * @brief The record at a fraction along an index or in address order.
 * @param file The file.
 * @param index The index, or -1.
 * @param numerator The numerator.
 * @param denominator The denominator, passed unchecked.
 * @param[out] record Receives the record.
 * @param recordSize The buffer's size, at most 61,440.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return The bytes placed in @p record, or -1 with the status in the file.
 */
CORVANE_API int32_t CorvaneFileRecordRetrieveByFraction(CorvaneFile* file, CorvaneIndex index, int32_t numerator,
                                                        int32_t denominator, void* record, int32_t recordSize,
                                                        CorvaneLockMode lockMode);

/** @} */

/**
 * @defgroup corvane_chunks Record chunks and truncation
 * @ingroup corvane_file
 * @brief Parts of long records: read, overwrite, append, cut.
 *
 * Chunks act on the current record. An offset of -1 continues where the last
 * chunk operation on the record ended. A chunk over 61,440 bytes goes as
 * several requests of 61,440 bytes, each continuing the one before; a failure
 * ends the call, and the pieces already written stay written. The current
 * index does not change.
 * @{
 */

/**
 * @brief Reads part of the current record.
 *
 * An explicit offset fetches and keeps the current record's cursor position;
 * -1 reads on in the record it kept. The status is stored in the file. A null
 * buffer with size 0 asks for nothing; with a size it gives 2007.
 * @param file The file.
 * @param offset Where the chunk starts in the record, or -1.
 * @param length The bytes wanted.
 * @param[out] buffer Receives them, at most @p size bytes.
 * @param size The buffer's size.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return The bytes read (fewer at the record's end), or -1 with the status in
 *         the file (2002 for a negative size or length, 101, 103 for an offset
 *         past the record's end).
 */
CORVANE_API int32_t CorvaneFileRecordRetrieveChunk(CorvaneFile* file, int32_t offset, int32_t length, void* buffer,
                                                   int32_t size, CorvaneLockMode lockMode);
/**
 * @brief Overwrites part of the current record, growing it when the chunk runs past its end.
 * @param file The file.
 * @param offset Where the chunk starts, or -1.
 * @param data The chunk's bytes; may be null only with length 0.
 * @param length Their length.
 * @return The engine's status, not stored (107 for a change the record's
 *         length may not take); 2007 (a null data pointer with a length:
 *         stored); 2002 for a negative length; 101.
 */
CORVANE_API CorvaneStatusCode CorvaneFileRecordUpdateChunk(CorvaneFile* file, int32_t offset, const void* data,
                                                           int32_t length);
/**
 * @brief Appends bytes at the end of the current record.
 * @param file The file.
 * @param data The bytes; may be null only with length 0.
 * @param length Their length.
 * @return As CorvaneFileRecordUpdateChunk().
 */
CORVANE_API CorvaneStatusCode CorvaneFileRecordAppendChunk(CorvaneFile* file, const void* data, int32_t length);
/**
 * @brief Cuts the current record short.
 * @param file The file.
 * @param offset The record's new length, or -1 for where the last chunk
 *        operation ended.
 * @return The engine's status, not stored; 2007.
 */
CORVANE_API CorvaneStatusCode CorvaneFileRecordTruncate(CorvaneFile* file, int32_t offset);

/** @} */

/**
 * @defgroup corvane_owner File owner and cursor-position unlock
 * @ingroup corvane_file
 * @brief The owner name of a file, and the lock on one record.
 *
 * Both return the engine's status without storing it; the file's last status
 * code is written only with 2007.
 * @{
 */

/**
 * @brief Gives the file an owner name under an owner mode, or removes its owner.
 *
 * With the embedded engine the file keeps only a verifier of the name, never
 * the name; modes 3 and 4 encrypt the records.
 * @param file The file.
 * @param ownerMode A ::CorvaneOwnerMode, 0 to 4; 0 removes the owner and
 *        looks at no other argument.
 * @param ownerName The name, at most 61,439 bytes (2002 beyond); null gives
 *        2007, stored, with any mode but 0 (even one out of range).
 * @param secondText Passed unchanged in the key buffer (the embedded engine
 *        ignores it); may be null.
 * @param longName Non-zero for the long-name form: the short form takes names
 *        of at most 8 bytes (the embedded engine: 22 beyond).
 * @return The engine's status, not stored (50 when the file has an owner);
 *         2007; 2002 for a mode outside 0 to 4.
 */
CORVANE_API CorvaneStatusCode CorvaneFileSetOwner(CorvaneFile* file, CorvaneOwnerMode ownerMode, const char* ownerName,
                                                  const char* secondText, int32_t longName);
/**
 * @brief Releases the lock on the record at a cursor position.
 * @param file The file.
 * @param cursorPosition The record's cursor position (low 32 bits sent).
 * @return The engine's status, not stored; 2007.
 */
CORVANE_API CorvaneStatusCode CorvaneFileUnlockCursorPosition(CorvaneFile* file, int64_t cursorPosition);

/** @} */

/**
 * @defgroup corvane_key_segments Key segments
 * @brief One field of the record that an index sorts by.
 *
 * A key segment is set up with the setters and added to index attributes,
 * which copy it; or it is filled from an existing file with
 * CorvaneFileInformationGetKeySegment() and read with the getters. Setters
 * return 0, 2007 for a null segment, or 2002 for a value out of range,
 * changing nothing; none stores a status. Only the enumeration getters store
 * one (2002, when the segment's flags or type code match no value). A new
 * segment reads: offset -1, length 0, data type "Legacy String", null key
 * mode "None", duplicate mode "Not Allowed", collating sequence "None".
 * @{
 */

/**
 * @brief Makes a key segment.
 * @param[out] segment Where the new segment goes; null on an allocation failure.
 * @return 0; 2007 for a null @p segment; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneKeySegmentAllocate(CorvaneKeySegment** segment);
/**
 * @brief Releases a key segment.
 * @param segment The segment, or null.
 * @return 0, also for null.
 */
CORVANE_API CorvaneStatusCode CorvaneKeySegmentFree(CorvaneKeySegment* segment);
/**
 * @brief Sets the field the segment covers and its data type.
 * @param segment The segment.
 * @param offset The field's offset in the record, 0 to 61,440.
 * @param length The field's length, 0 to 255; offset plus length at most 61,440.
 * @param dataType A ::CorvaneDataType, 0 to 23.
 * @return 0; 2007; 2002 for an offset, length or type out of range (an
 *         unknown type leaves offset and length as they were).
 */
CORVANE_API CorvaneStatusCode CorvaneKeySegmentSetField(CorvaneKeySegment* segment, uint32_t offset, uint32_t length,
                                                        CorvaneDataType dataType);
/**
 * @brief Sets when a key counts as null.
 * @param segment The segment.
 * @param mode A ::CorvaneNullKeyMode, 0 to 2.
 * @return 0; 2007; 2002 for another mode.
 */
CORVANE_API CorvaneStatusCode CorvaneKeySegmentSetNullKeyMode(CorvaneKeySegment* segment, CorvaneNullKeyMode mode);
/**
 * @brief Sets the byte value that marks the segment as null.
 * @param segment The segment.
 * @param nullValue 0 to 255.
 * @return 0; 2007; 2002 above 255.
 */
CORVANE_API CorvaneStatusCode CorvaneKeySegmentSetNullValue(CorvaneKeySegment* segment, uint32_t nullValue);
/**
 * @brief Sets whether the segment sorts in descending order.
 * @param segment The segment.
 * @param descending Non-zero for descending.
 * @return 0; 2007.
 */
CORVANE_API CorvaneStatusCode CorvaneKeySegmentSetDescendingSortOrder(CorvaneKeySegment* segment, int32_t descending);
/**
 * @brief The field's offset in the record.
 * @param segment The segment.
 * @return The offset; -1 for a segment whose field was never set, and for null.
 */
CORVANE_API int32_t CorvaneKeySegmentGetOffset(const CorvaneKeySegment* segment);
/**
 * @brief The field's length.
 * @param segment The segment.
 * @return The length; -1 for null.
 */
CORVANE_API int32_t CorvaneKeySegmentGetLength(const CorvaneKeySegment* segment);
/**
 * @brief The null value byte.
 * @param segment The segment.
 * @return 0 to 255; -1 for null.
 */
CORVANE_API int32_t CorvaneKeySegmentGetNullValue(const CorvaneKeySegment* segment);
/**
 * @brief The number of the collating sequence the segment uses.
 * @param segment The segment.
 * @return 0 to 255; -1 for null.
 */
CORVANE_API int32_t CorvaneKeySegmentGetACSNumber(const CorvaneKeySegment* segment);
/**
 * @brief Whether the segment sorts in descending order.
 * @param segment The segment.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneKeySegmentGetDescendingSortOrder(const CorvaneKeySegment* segment);
/**
 * @brief Whether another segment of the same index follows this one.
 * @param segment The segment.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneKeySegmentGetKeyContinues(const CorvaneKeySegment* segment);
/**
 * @brief Whether the key may change when a record is updated.
 * @param segment The segment.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneKeySegmentGetModifiable(const CorvaneKeySegment* segment);
/**
 * @brief The number of distinct key values, as the engine reported it for a file's segment.
 * @param segment The segment.
 * @return 0 to 4,294,967,295; -1 for null.
 */
CORVANE_API int64_t CorvaneKeySegmentGetUniqueValueCount(const CorvaneKeySegment* segment);
/**
 * @brief The index the segment belongs to, as the engine reported it for a file's segment.
 * @param segment The segment.
 * @return The index number, 0 to 255; -7 for null.
 */
CORVANE_API CorvaneIndex CorvaneKeySegmentGetIndex(const CorvaneKeySegment* segment);
/**
 * @brief The segment's last status code.
 * @param segment The segment.
 * @return 2002 after an enumeration getter met an unknown value, else 0; 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneKeySegmentGetLastStatusCode(const CorvaneKeySegment* segment);
/**
 * @brief The segment's collating sequence mode.
 * @param segment The segment.
 * @return A ::CorvaneACSMode; -7 for null, or with 2002 stored for flags that
 *         match none.
 */
CORVANE_API CorvaneACSMode CorvaneKeySegmentGetACSMode(CorvaneKeySegment* segment);
/**
 * @brief The segment's duplicate mode.
 * @param segment The segment.
 * @return A ::CorvaneDuplicateMode; -7 for null, or with 2002 stored for flags
 *         that match none.
 */
CORVANE_API CorvaneDuplicateMode CorvaneKeySegmentGetDuplicateMode(CorvaneKeySegment* segment);
/**
 * @brief The segment's null key mode.
 * @param segment The segment.
 * @return A ::CorvaneNullKeyMode; -7 for null, or with 2002 stored for flags
 *         that match none.
 */
CORVANE_API CorvaneNullKeyMode CorvaneKeySegmentGetNullKeyMode(CorvaneKeySegment* segment);
/**
 * @brief The segment's data type.
 * @param segment The segment.
 * @return A ::CorvaneDataType; -7 for null, or with 2002 stored for a type code
 *         that matches none.
 */
CORVANE_API CorvaneDataType CorvaneKeySegmentGetDataType(CorvaneKeySegment* segment);

/** @} */

/**
 * @defgroup corvane_index_attributes Index attributes
 * @brief The description of an index: its segments and its index-wide settings.
 *
 * Segments are copied in the order added; every segment but the last is
 * marked as continued. The index-wide settings (duplicates, modifiable,
 * collating sequence, index number) are applied to every segment when
 * CorvaneClientFileCreate() or CorvaneFileIndexCreate() builds its request.
 * A new object: no segments, duplicates not allowed, modifiable, no
 * collating sequence, no index number (the engine chooses). Functions return
 * 0, 2007 for a null object (not stored), and the failures they list; only a
 * null pointer argument is stored.
 * @{
 */

/**
 * @brief Makes index attributes.
 * @param[out] attributes Where the new object goes; null on an allocation failure.
 * @return 0; 2007 for a null @p attributes; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesAllocate(CorvaneIndexAttributes** attributes);
/**
 * @brief Releases index attributes.
 * @param attributes The object, or null.
 * @return 0, also for null.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesFree(CorvaneIndexAttributes* attributes);
/**
 * @brief Appends a copy of a key segment; the segment may then be changed or freed.
 * @param attributes The index attributes.
 * @param segment The segment.
 * @return 0; 2007 (a null segment: stored); 101 when 420 segments are held.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesAddKeySegment(CorvaneIndexAttributes* attributes,
                                                                  const CorvaneKeySegment* segment);
/**
 * @brief Sets the collating sequence to none, case-insensitive or the file's default.
 * @param attributes The index attributes.
 * @param mode 0, 3 or 4 (named and numbered sequences have their own setters).
 * @return 0; 2007; 2002 for another mode.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetACSMode(CorvaneIndexAttributes* attributes, CorvaneACSMode mode);
/**
 * @brief Sets a named collating sequence.
 *
 * When the engine does not know the name (136), index creation tries once
 * more with the sequence sent as numbered. The embedded engine knows no
 * named sequences.
 * @param attributes The index attributes.
 * @param name The sequence's name, at most 16 bytes.
 * @return 0; 2007 (a null name: stored); 22 for a name of 17 bytes or more.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetACSName(CorvaneIndexAttributes* attributes, const char* name);
/**
 * @brief Sets a collating sequence by number.
 * @param attributes The index attributes.
 * @param number 0 to 255.
 * @return 0; 2007; 2002 above 255.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetACSNumber(CorvaneIndexAttributes* attributes, uint32_t number);
/**
 * @brief Sets a user-defined collating sequence, stored with the file.
 * @param attributes The index attributes.
 * @param name The sequence's name, at most 8 bytes.
 * @param table The collation table: one byte for each character code 0 to 255.
 * @param tableLength The table's length: 256.
 * @return 0; 2007 (a null name or table: stored); 22 for a longer name or a
 *         length other than 256.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetACSUserDefined(CorvaneIndexAttributes* attributes,
                                                                      const char* name, const void* table,
                                                                      int32_t tableLength);
/**
 * @brief Sets whether the index allows duplicate keys.
 * @param attributes The index attributes.
 * @param mode A ::CorvaneDuplicateMode, 0 to 2.
 * @return 0; 2007; 2002 for another mode.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetDuplicateMode(CorvaneIndexAttributes* attributes,
                                                                     CorvaneDuplicateMode mode);
/**
 * @brief Sets the number the index is created with; once set it cannot be unset.
 * @param attributes The index attributes.
 * @param index -1, 0 to 118 or 125. File creation ignores it.
 * @return 0; 2007; 2002 for another number.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetIndex(CorvaneIndexAttributes* attributes, CorvaneIndex index);
/**
 * @brief Sets whether the index's keys may change when a record is updated.
 * @param attributes The index attributes.
 * @param modifiable Non-zero for modifiable (the default).
 * @return 0; 2007.
 */
CORVANE_API CorvaneStatusCode CorvaneIndexAttributesSetModifiable(CorvaneIndexAttributes* attributes,
                                                                  int32_t modifiable);

/** @} */

/**
 * @defgroup corvane_file_attributes File attributes and file creation
 * @brief The description of a new file, and its creation with a first index.
 *
 * The setters return 0, 2007 for null attributes, or 2002 for a value out of
 * range (nothing changed); none stores a status. A new object: record length
 * 0, page size 4,096, every flag clear, the version left to the engine.
 * @{
 */

/**
 * @brief Makes file attributes.
 * @param[out] attributes Where the new object goes; null on an allocation failure.
 * @return 0; 2007 for a null @p attributes; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesAllocate(CorvaneFileAttributes** attributes);
/**
 * @brief Releases file attributes.
 * @param attributes The object, or null.
 * @return 0, also for null.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesFree(CorvaneFileAttributes* attributes);
/**
 * @brief Sets whether the file's indexes are balanced.
 * @param attributes The file attributes.
 * @param balanced Non-zero for balanced.
 * @return 0; 2007.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetBalancedIndexes(CorvaneFileAttributes* attributes,
                                                                      int32_t balanced);
/**
 * @brief Sets the file's format version.
 * @param attributes The file attributes.
 * @param version A ::CorvaneFileVersion, 0 to 6.
 * @return 0; 2007; 2002 for another value.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetFileVersion(CorvaneFileAttributes* attributes,
                                                                  CorvaneFileVersion version);
/**
 * @brief Sets the length of a record (of its fixed part, with variable-length records).
 * @param attributes The file attributes.
 * @param length 0 to 61,440 bytes.
 * @return 0; 2007; 2002 above 61,440.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetFixedRecordLength(CorvaneFileAttributes* attributes,
                                                                        uint32_t length);
/**
 * @brief Sets the free space threshold.
 * @param attributes The file attributes.
 * @param threshold A ::CorvaneFreeSpaceThreshold, 0 to 3.
 * @return 0; 2007; 2002 for another value.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetFreeSpaceThreshold(CorvaneFileAttributes* attributes,
                                                                         CorvaneFreeSpaceThreshold threshold);
/**
 * @brief Sets whether the file keeps only keys.
 * @param attributes The file attributes.
 * @param keyOnly Non-zero for a key-only file.
 * @return 0; 2007.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetKeyOnly(CorvaneFileAttributes* attributes, int32_t keyOnly);
/**
 * @brief Sets the page size and whether pages are compressed.
 * @param attributes The file attributes.
 * @param pageSize A ::CorvanePageSize, 0 to 9 (9: 4,096 bytes).
 * @param pageCompression Non-zero for compressed pages.
 * @return 0; 2007; 2002 for another page size.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetPageSize(CorvaneFileAttributes* attributes,
                                                               CorvanePageSize pageSize, int32_t pageCompression);
/**
 * @brief Sets the number of pages to preallocate.
 * @param attributes The file attributes.
 * @param count 0 to 65,535; 0 preallocates none.
 * @return 0; 2007; 2002 above 65,535.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetPreallocatedPageCount(CorvaneFileAttributes* attributes,
                                                                            uint32_t count);
/**
 * @brief Sets how records are compressed.
 * @param attributes The file attributes.
 * @param mode A ::CorvaneRecordCompressionMode, 0 to 2.
 * @return 0; 2007; 2002 for another mode.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetRecordCompressionMode(CorvaneFileAttributes* attributes,
                                                                            CorvaneRecordCompressionMode mode);
/**
 * @brief Sets the number of duplicate pointers to reserve.
 * @param attributes The file attributes.
 * @param count 0 to 255.
 * @return 0; 2007; 2002 above 255.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetReservedDuplicatePointerCount(CorvaneFileAttributes* attributes,
                                                                                    uint32_t count);
/**
 * @brief Sets whether the file keeps system data.
 * @param attributes The file attributes.
 * @param mode A ::CorvaneSystemDataMode, 0 to 2.
 * @return 0; 2007; 2002 for another mode.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetSystemDataMode(CorvaneFileAttributes* attributes,
                                                                     CorvaneSystemDataMode mode);
/**
 * @brief Sets whether records have a variable-length part.
 * @param attributes The file attributes.
 * @param mode A ::CorvaneVariableLengthRecordsMode, 0 to 2.
 * @return 0; 2007; 2002 for another mode.
 */
CORVANE_API CorvaneStatusCode CorvaneFileAttributesSetVariableLengthRecordsMode(CorvaneFileAttributes* attributes,
                                                                                CorvaneVariableLengthRecordsMode mode);
/**
 * @brief Creates a file with one index, or none.
 *
 * The index attributes' settings stay applied to their own segments, and the
 * file attributes keep the request built; both may be used again. The index
 * number of the index attributes plays no part.
 * @param client The client.
 * @param fileAttributes The file's description.
 * @param indexAttributes Its first index, or null for a file without one.
 * @param fileName The file's name, at most 254 bytes.
 * @param createMode ::CORVANE_CREATE_MODE_OVERWRITE or ::CORVANE_CREATE_MODE_NO_OVERWRITE.
 * @param locationMode A ::CorvaneLocationMode, 0 to 2.
 * @return The engine's status, not stored (59 for an existing file kept, 85
 *         for one open anywhere); 2007 for a null client, or a null name or
 *         file attributes (stored in the client); 2002, not stored, for a name
 *         too long or a mode out of range.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFileCreate(CorvaneClient* client, CorvaneFileAttributes* fileAttributes,
                                                      CorvaneIndexAttributes* indexAttributes, const char* fileName,
                                                      CorvaneCreateMode createMode, CorvaneLocationMode locationMode);
/**
 * @brief CorvaneClientFileCreate() with a wide-character file name.
 * @param client The client.
 * @param fileAttributes The file's description.
 * @param indexAttributes Its first index, or null.
 * @param fileName The file's name; at most 254 bytes once converted.
 * @param createMode A ::CorvaneCreateMode.
 * @param locationMode A ::CorvaneLocationMode.
 * @return As CorvaneClientFileCreate(); 2002, not stored, for a name that does
 *         not convert or fit.
 */
CORVANE_API CorvaneStatusCode CorvaneClientFileCreateW(CorvaneClient* client, CorvaneFileAttributes* fileAttributes,
                                                       CorvaneIndexAttributes* indexAttributes, const wchar_t* fileName,
                                                       CorvaneCreateMode createMode, CorvaneLocationMode locationMode);

/** @} */

/**
 * @defgroup corvane_index_creation Index creation and removal
 * @brief Indexes added to and dropped from an open file.
 * @{
 */

/**
 * @brief Adds an index to an open file, built from the records it holds.
 * @param file The file.
 * @param attributes The index's description.
 * @return The engine's status, not stored; 2007 for a null file (not stored),
 *         a file without client or null attributes (stored in the file).
 */
CORVANE_API CorvaneStatusCode CorvaneFileIndexCreate(CorvaneFile* file, CorvaneIndexAttributes* attributes);
/**
 * @brief Drops an index of an open file.
 * @param file The file.
 * @param index -1, 0 to 118 or 125.
 * @return The engine's status, not stored (6 for no such index); 2007; 2002,
 *         not stored, for another number.
 */
CORVANE_API CorvaneStatusCode CorvaneFileIndexDrop(CorvaneFile* file, CorvaneIndex index);

/** @} */

/**
 * @defgroup corvane_bulk Bulk transfer
 * @brief Filters, bulk retrieve and bulk create: many records per request.
 *
 * Freeing a null filter, bulk-retrieve attributes, payload or bulk-retrieve
 * result gives 2007; the bulk-create result, like every other object, may
 * be freed as null (0).
 */

/**
 * @defgroup corvane_filters Filters
 * @ingroup corvane_bulk
 * @brief One condition a bulk retrieval applies to every record.
 *
 * A filter compares a field of the record (offset, length, data type) with a
 * constant or with another field of the same record, optionally under a
 * collating sequence, and says how it joins the next filter. It is added to
 * bulk-retrieve attributes, which copy it; it may be changed or freed after.
 * A filter owns a copy of its constant. To be usable it needs a comparison
 * and, unless the comparison is a like, a constant of exactly the field's
 * length or a field to compare with; an unusable filter is refused (2002)
 * when the retrieval is built, not when it is added. Setters return 0, 2007
 * for a null filter (not stored), and the failures they list; only a null
 * pointer argument is stored.
 * @{
 */

/**
 * @brief Makes a filter.
 * @param[out] filter Where the new filter goes; null on an allocation failure.
 * @return 0; 2007 for a null @p filter; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneFilterAllocate(CorvaneFilter** filter);
/**
 * @brief Releases a filter and the constant it owns.
 * @param filter The filter.
 * @return 0; 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneFilterFree(CorvaneFilter* filter);
/**
 * @brief Sets the field the filter tests.
 * @param filter The filter.
 * @param offset The field's offset, 0 to 61,439.
 * @param length Its length, at most 61,440; offset plus length at most 61,440.
 * @param dataType A ::CorvaneDataType, 0 to 21 (the legacy types cannot be filtered).
 * @return 0; 2007; 2002 (for a type out of range after offset and length are set).
 */
CORVANE_API CorvaneStatusCode CorvaneFilterSetField(CorvaneFilter* filter, uint32_t offset, uint32_t length,
                                                    CorvaneDataType dataType);
/**
 * @brief Sets the comparison.
 * @param filter The filter.
 * @param comparison A ::CorvaneComparison, 0 to 8; 7 and 8 compare with a
 *        zero-terminated pattern given as the constant.
 * @return 0; 2007; 2002 for another value.
 */
CORVANE_API CorvaneStatusCode CorvaneFilterSetComparison(CorvaneFilter* filter, CorvaneComparison comparison);
/**
 * @brief Compares with a constant; the filter keeps a copy of its bytes.
 *
 * The constant must have the field's length (a like pattern: up to its zero
 * byte, which it must hold). Integers are little-endian.
 * @param filter The filter.
 * @param constant The constant's bytes; may be null only with length 0.
 * @param length Its length, at most 61,440.
 * @return 0; 2007 (a null constant with a length: stored); 2002 above
 *         61,440; 101 when memory runs out (the filter then holds no constant).
 */
CORVANE_API CorvaneStatusCode CorvaneFilterSetComparisonConstant(CorvaneFilter* filter, const void* constant,
                                                                 uint32_t length);
/**
 * @brief Compares with another field of the same record instead of a constant.
 * @param filter The filter.
 * @param offset The other field's offset, 0 to 61,439; it has the same length and type.
 * @return 0; 2007; 2002 above 61,439.
 */
CORVANE_API CorvaneStatusCode CorvaneFilterSetComparisonField(CorvaneFilter* filter, uint32_t offset);
/**
 * @brief Sets how the filter joins the next: and binds tighter than or.
 * @param filter The filter.
 * @param connector A ::CorvaneConnector: 0 for the last filter, 1 and, 2 or.
 * @return 0; 2007; 2002 for another value.
 */
CORVANE_API CorvaneStatusCode CorvaneFilterSetConnector(CorvaneFilter* filter, CorvaneConnector connector);
/**
 * @brief Compares bytewise, without case, or under the file's default collating sequence.
 * @param filter The filter.
 * @param mode 0, 3 or 4.
 * @return 0; 2007; 2002 for another mode.
 */
CORVANE_API CorvaneStatusCode CorvaneFilterSetACSMode(CorvaneFilter* filter, CorvaneACSMode mode);
/**
 * @brief Compares under a named collating sequence.
 * @param filter The filter.
 * @param name Its name, at most 16 bytes.
 * @return 0; 2007 (a null name: stored); 22 for a longer name.
 */
CORVANE_API CorvaneStatusCode CorvaneFilterSetACSName(CorvaneFilter* filter, const char* name);
/**
 * @brief Compares under a user-defined collating sequence of the file, found by its name.
 * @param filter The filter.
 * @param name Its name, at most 8 bytes.
 * @return 0; 2007 (a null name: stored); 22 for a longer name.
 */
CORVANE_API CorvaneStatusCode CorvaneFilterSetACSUserDefined(CorvaneFilter* filter, const char* name);
/**
 * @brief Names the code page of like comparisons; it replaces a collating sequence name.
 * @param filter The filter.
 * @param name The code page's name, at most 16 bytes.
 * @return 0; 2007 (a null name: stored); 22 for a longer name.
 */
CORVANE_API CorvaneStatusCode CorvaneFilterSetLikeCodePageName(CorvaneFilter* filter, const char* name);

/** @} */

/**
 * @defgroup corvane_bulk_retrieve_attributes Bulk-retrieve attributes
 * @ingroup corvane_bulk
 * @brief What a bulk retrieval asks for.
 *
 * Up to 16 filters (copied, constants included) and up to 16 fields (byte
 * ranges of the record returned for each record that passes; none returns
 * whole records), the maximum record count, the maximum reject count and
 * whether the current record is skipped. A record count never set asks for
 * as many records as fit in the 61,440-byte reply (the embedded engine; set
 * one for an engine that does not take 0). A reject count of 0 sets no limit.
 * Filters and fields can only be added. One object serves any number of
 * retrievals, which read it and never change it.
 * @{
 */

/**
 * @brief Makes bulk-retrieve attributes: no filters, no fields, the current record included.
 * @param[out] attributes Where the new object goes; null on an allocation failure.
 * @return 0; 2007 for a null @p attributes; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesAllocate(CorvaneBulkRetrieveAttributes** attributes);
/**
 * @brief Releases bulk-retrieve attributes and their copies of filters.
 * @param attributes The object.
 * @return 0; 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesFree(CorvaneBulkRetrieveAttributes* attributes);
/**
 * @brief Adds a field to return for each record.
 * @param attributes The bulk-retrieve attributes.
 * @param offset The field's offset, 0 to 61,439.
 * @param length Its length, at most 61,440; offset plus length at most 61,440.
 * @return 0; 2007; 101 when 16 fields are held; 2002 for a field out of range;
 *         none stored.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesAddField(CorvaneBulkRetrieveAttributes* attributes,
                                                                    int32_t offset, int32_t length);
/**
 * @brief Adds a copy of a filter; the filter may then be changed or freed.
 * @param attributes The bulk-retrieve attributes.
 * @param filter The filter.
 * @return 0; 2007 (a null filter: stored); 101 when 16 filters are held or
 *         memory runs out (the filter is then not added).
 */
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveAttributesAddFilter(CorvaneBulkRetrieveAttributes* attributes,
                                                                     const CorvaneFilter* filter);
/**
 * @brief Sets how many records one retrieval returns at most.
 * @param attributes The bulk-retrieve attributes.
 * @param count 1 to 65,535.
 * @return 0; 2007; 2002 for another count.
 */
CORVANE_API CorvaneStatusCode
CorvaneBulkRetrieveAttributesSetMaximumRecordCount(CorvaneBulkRetrieveAttributes* attributes, int32_t count);
/**
 * @brief Sets how many records the filters may reject before the retrieval ends with 60.
 * @param attributes The bulk-retrieve attributes.
 * @param count 0 (no limit) to 65,535.
 * @return 0; 2007; 2002 for another count.
 */
CORVANE_API CorvaneStatusCode
CorvaneBulkRetrieveAttributesSetMaximumRejectCount(CorvaneBulkRetrieveAttributes* attributes, int32_t count);
/**
 * @brief Sets whether a retrieval starts after the current record instead of with it.
 *
 * Skipping is what paging needs: each page ends on the last record it
 * examined, and the next starts after it.
 * @param attributes The bulk-retrieve attributes.
 * @param skip Non-zero to skip the current record.
 * @return 0; 2007.
 */
CORVANE_API CorvaneStatusCode
CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(CorvaneBulkRetrieveAttributes* attributes, int32_t skip);

/** @} */

/**
 * @defgroup corvane_bulk_retrieve Bulk retrieve and its result
 * @ingroup corvane_bulk
 * @brief Many records in one request, and walking them.
 *
 * A retrieval reads from the file's position along its current index (in
 * address order when it is -1), tests each record against the filters and
 * returns the fields asked for, with each record's cursor position. It ends
 * normally in three ways, each with the records found: the record count
 * reached or the reply full (0), the reject count reached (60), the end of
 * the file (9). The file is left on the last record examined, so a loop of
 * retrievals that skip the current record pages through a file: go on after
 * 0 and 60, stop after 9 (its page may hold records too). Any other status
 * ends the loop; a request the engine refuses leaves a result that holds no
 * records.
 *
 * The retrieval returns its status without storing it and leaves the current
 * index alone. A request the library cannot build (an unusable filter 2002, a
 * collation it cannot send 2000, more than 61,440 bytes 22) reaches no engine
 * and leaves the result's records meaningless until the next retrieval.
 * Walking a result never leaves its 61,440-byte buffer, whatever the engine
 * wrote (22, stored in the result), and reading its records in order costs
 * linear time.
 * @{
 */

/**
 * @brief Fetches records forwards from the file's position.
 * @param file The file, positioned (8 otherwise).
 * @param attributes What to fetch.
 * @param[out] result Receives the records; its earlier ones are gone.
 * @param lockMode A ::CorvaneLockMode, 0 to 4: locks the records returned.
 * @return 0, 60 or 9 with records; another engine status with none; 2007 for
 *         a null file (not stored) or a file without client, null attributes
 *         or a null result (stored in the file); 2002, 2000 or 22 for a
 *         request that cannot be built; none of these stored.
 */
CORVANE_API CorvaneStatusCode CorvaneFileBulkRetrieveNext(CorvaneFile* file,
                                                          const CorvaneBulkRetrieveAttributes* attributes,
                                                          CorvaneBulkRetrieveResult* result, CorvaneLockMode lockMode);
/**
 * @brief Fetches records backwards from the file's position.
 * @param file The file, positioned.
 * @param attributes What to fetch.
 * @param[out] result Receives the records.
 * @param lockMode A ::CorvaneLockMode, 0 to 4.
 * @return As CorvaneFileBulkRetrieveNext(); 9 at the start of the file.
 */
CORVANE_API CorvaneStatusCode CorvaneFileBulkRetrievePrevious(CorvaneFile* file,
                                                              const CorvaneBulkRetrieveAttributes* attributes,
                                                              CorvaneBulkRetrieveResult* result,
                                                              CorvaneLockMode lockMode);
/**
 * @brief Makes a bulk-retrieve result, holding no records.
 * @param[out] result Where the new result goes; null on an allocation failure.
 * @return 0; 2007 for a null @p result; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveResultAllocate(CorvaneBulkRetrieveResult** result);
/**
 * @brief Releases a bulk-retrieve result.
 * @param result The result.
 * @return 0; 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveResultFree(CorvaneBulkRetrieveResult* result);
/**
 * @brief The result's last status code, written by its getters.
 * @param result The result.
 * @return 2002 or 22 after a getter refused, 2007 after a null buffer, else 0;
 *         2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkRetrieveResultGetLastStatusCode(const CorvaneBulkRetrieveResult* result);
/**
 * @brief The number of records the last retrieval returned.
 * @param result The result.
 * @return 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneBulkRetrieveResultGetRecordCount(const CorvaneBulkRetrieveResult* result);
/**
 * @brief Copies one returned record (the fields asked for, one after another).
 * @param result The result.
 * @param recordNumber 1 to the record count.
 * @param[out] buffer Receives the bytes.
 * @param size The buffer's size; at least the record's length.
 * @return The record's length, or -1 with the status stored in the result:
 *         2007 for a null buffer, 2002 for a negative size, a number out of
 *         range or a buffer too small (nothing copied), 22 for a reply that
 *         runs past its buffer; -1 with nothing stored for a null result.
 */
CORVANE_API int32_t CorvaneBulkRetrieveResultGetRecord(CorvaneBulkRetrieveResult* result, int32_t recordNumber,
                                                       void* buffer, int32_t size);
/**
 * @brief The length of one returned record.
 * @param result The result.
 * @param recordNumber 1 to the record count.
 * @return 0 to 65,535, or -1 with 2002 (number out of range) or 22 stored;
 *         -1 for a null result.
 */
CORVANE_API int32_t CorvaneBulkRetrieveResultGetRecordLength(CorvaneBulkRetrieveResult* result, int32_t recordNumber);
/**
 * @brief The cursor position of one returned record.
 * @param result The result.
 * @param recordNumber 1 to the record count.
 * @return The position, or -1 with 2002 or 22 stored; -1 for a null result.
 */
CORVANE_API int64_t CorvaneBulkRetrieveResultGetRecordCursorPosition(CorvaneBulkRetrieveResult* result,
                                                                     int32_t recordNumber);

/** @} */

/**
 * @defgroup corvane_bulk_create Bulk create, payload and result
 * @ingroup corvane_bulk
 * @brief Many records inserted with one request.
 *
 * Records are collected in a payload (up to 61,440 bytes: two bytes for the
 * count and two for each record's length besides its bytes) and sent with
 * CorvaneFileBulkCreate(). The engine inserts them in order up to the first it
 * refuses; the result tells how many went in and where. A payload only grows
 * and is never changed by sending it, so it can be sent again.
 * @{
 */

/**
 * @brief Makes an empty bulk-create payload.
 * @param[out] payload Where the new payload goes; null on an allocation failure.
 * @return 0; 2007 for a null @p payload; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkCreatePayloadAllocate(CorvaneBulkCreatePayload** payload);
/**
 * @brief Appends a copy of a record.
 * @param payload The payload.
 * @param record The record's bytes.
 * @param recordLength Its length, at most 61,440.
 * @return 0; 2007 (a null record: stored in the payload); 2002 for a length
 *         out of range; 101 when 65,535 records are held; 22 for a record that
 *         does not fit (the payload is unchanged).
 */
CORVANE_API CorvaneStatusCode CorvaneBulkCreatePayloadAddRecord(CorvaneBulkCreatePayload* payload, const void* record,
                                                                int32_t recordLength);
/**
 * @brief Releases a bulk-create payload.
 * @param payload The payload.
 * @return 0; 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkCreatePayloadFree(CorvaneBulkCreatePayload* payload);
/**
 * @brief Inserts the payload's records, up to the first the engine refuses.
 *
 * The result is overwritten whole by the engine's reply, also when it refuses
 * a record. The status is stored nowhere; the current index does not change.
 * @param file The file.
 * @param payload The records.
 * @param[out] result Receives the count inserted and their cursor positions.
 * @return 0; the status of the first record refused (5 for a duplicate key,
 *         22 for a wrong length), the records before it inserted; 2007 for a
 *         null file (not stored) or a file without client, a null payload or
 *         a null result (stored in the file).
 */
CORVANE_API CorvaneStatusCode CorvaneFileBulkCreate(CorvaneFile* file, const CorvaneBulkCreatePayload* payload,
                                                    CorvaneBulkCreateResult* result);
/**
 * @brief Makes a bulk-create result.
 * @param[out] result Where the new result goes; null on an allocation failure.
 * @return 0; 2007 for a null @p result; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkCreateResultAllocate(CorvaneBulkCreateResult** result);
/**
 * @brief Releases a bulk-create result.
 * @param result The result, or null.
 * @return 0, also for null.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkCreateResultFree(CorvaneBulkCreateResult* result);
/**
 * @brief The result's last status code, written by its position getter.
 * @param result The result.
 * @return 2002 or 22 after it refused, else 0; 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneBulkCreateResultGetLastStatusCode(const CorvaneBulkCreateResult* result);
/**
 * @brief The number of records the last bulk create inserted.
 * @param result The result.
 * @return 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneBulkCreateResultGetRecordCount(const CorvaneBulkCreateResult* result);
/**
 * @brief The cursor position of one inserted record.
 * @param result The result.
 * @param recordNumber 1 to the record count.
 * @return The position, or -1 with 2002 stored (number out of range) or 22
 *         (a position beyond the reply's buffer); -1 for a null result.
 */
CORVANE_API int64_t CorvaneBulkCreateResultGetRecordCursorPosition(CorvaneBulkCreateResult* result,
                                                                   int32_t recordNumber);

/** @} */

/**
 * @defgroup corvane_information File information
 * @brief A file's statistics and descriptions, read without calling the engine again.
 *
 * CorvaneFileGetInformation() fills the object with nine requests: the file's
 * statistics with the definitions of its indexes, then eight blocks of
 * further facts (segment files, system index, a duplicate-key conflict, the
 * handle, the gateway, a lock owner, referential integrity, security). The
 * accessors read single fields out of it. Number and flag accessors return
 * -1 for a null object and store nothing; enumeration accessors return -7,
 * and store 2002 in the object for a value that matches no enumeration; text
 * accessors return a status and store it (0 included). A freshly allocated
 * object reads as zeros. With the embedded engine, facts a file does not
 * have read as zeros (no system index, no referential integrity, no
 * security names).
 * @{
 */
/**
 * @brief Makes a file information object.
 * @param[out] information Where the new object goes; null on an allocation failure.
 * @return 0; 2007 for a null @p information; 101 when memory runs out.
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationAllocate(CorvaneFileInformation** information);
/**
 * @brief Releases a file information object.
 * @param information The object, or null.
 * @return 0, also for null.
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationFree(CorvaneFileInformation* information);
/**
 * @brief The object's last status code, written by its accessors.
 * @param information The object.
 * @return The status last stored (0 if none was); 2007 for null.
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetLastStatusCode(const CorvaneFileInformation* information);
/**
 * @brief Gathers an open file's statistics and descriptions into the object.
 * @param file The open file.
 * @param[out] information Receives the nine replies; may be filled again.
 * @return 0 when all nine requests succeed, else the first failing status, stored
 *         nowhere (the replies before it are new, the later ones as they were);
 *         2007 for a null file (not stored), a null object or a file without client
 *         (stored in the file).
 */
CORVANE_API CorvaneStatusCode CorvaneFileGetInformation(CorvaneFile* file, CorvaneFileInformation* information);

/* File and index statistics. */

/**
 * @brief The length of a record (its fixed part).
 * @param information The filled file information.
 * @return The length in bytes; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetFixedRecordLength(const CorvaneFileInformation* information);
/**
 * @brief The number of indexes.
 * @param information The filled file information.
 * @return 0 to 255; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetIndexCount(const CorvaneFileInformation* information);
/**
 * @brief The number of records.
 * @param information The filled file information.
 * @return 0 to 4,294,967,295; -1 for null.
 */
CORVANE_API int64_t CorvaneFileInformationGetRecordCount(const CorvaneFileInformation* information);
/**
 * @brief Whether pages were preallocated.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetPagePreallocation(const CorvaneFileInformation* information);
/**
 * @brief Whether the file keeps only keys.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetKeyOnly(const CorvaneFileInformation* information);
/**
 * @brief Whether the indexes are balanced.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetBalancedIndexes(const CorvaneFileInformation* information);
/**
 * @brief Whether pages are compressed.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetPageCompression(const CorvaneFileInformation* information);
/**
 * @brief The number of reserved duplicate pointers not in use.
 * @param information The filled file information.
 * @return 0 to 255; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetUnusedDuplicatePointerCount(const CorvaneFileInformation* information);
/**
 * @brief The number of pages not in use.
 * @param information The filled file information.
 * @return 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetUnusedPageCount(const CorvaneFileInformation* information);
/**
 * @brief Whether the file is segmented (kept in several files).
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSegmented(const CorvaneFileInformation* information);
/**
 * @brief The number of segment files besides the first.
 * @param information The filled file information.
 * @return 0 or more; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSegmentCount(const CorvaneFileInformation* information);
/**
 * @brief Whether the file has a system index.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSystemIndexPresent(const CorvaneFileInformation* information);
/**
 * @brief Whether the system index is in use.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSystemIndexUsed(const CorvaneFileInformation* information);
/**
 * @brief Whether the file's changes are logged.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLoggable(const CorvaneFileInformation* information);
/**
 * @brief The index the log uses.
 * @param information The filled file information.
 * @return 0 to 255, unchecked; -7 for null.
 */
CORVANE_API CorvaneIndex CorvaneFileInformationGetLogIndex(const CorvaneFileInformation* information);
/**
 * @brief The size of the system index.
 * @param information The filled file information.
 * @return 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSystemIndexSize(const CorvaneFileInformation* information);
/**
 * @brief The version of the system index.
 * @param information The filled file information.
 * @return 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSystemIndexVersion(const CorvaneFileInformation* information);
/**
 * @brief The page size (never "Default": 4,096 bytes read as 6).
 * @param information The filled file information.
 * @return A ::CorvanePageSize; -7 for null, or with 2002 stored for
 *         a value that matches none.
 */
CORVANE_API CorvanePageSize CorvaneFileInformationGetPageSize(CorvaneFileInformation* information);
/**
 * @brief The file's format version.
 * @param information The filled file information.
 * @return A ::CorvaneFileVersion; -7 for null, or with 2002 stored for
 *         a value that matches none.
 */
CORVANE_API CorvaneFileVersion CorvaneFileInformationGetFileVersion(CorvaneFileInformation* information);
/**
 * @brief The free space threshold; every pattern has a value.
 * @param information The filled file information.
 * @return A ::CorvaneFreeSpaceThreshold; -7 for null.
 */
CORVANE_API CorvaneFreeSpaceThreshold CorvaneFileInformationGetFreeSpaceThreshold(CorvaneFileInformation* information);
/**
 * @brief How records are compressed.
 * @param information The filled file information.
 * @return A ::CorvaneRecordCompressionMode; -7 for null, or with 2002 stored for
 *         a value that matches none.
 */
CORVANE_API CorvaneRecordCompressionMode
CorvaneFileInformationGetRecordCompressionMode(CorvaneFileInformation* information);
/**
 * @brief Whether the file keeps system data.
 * @param information The filled file information.
 * @return A ::CorvaneSystemDataMode; -7 for null, or with 2002 stored for
 *         a value that matches none.
 */
CORVANE_API CorvaneSystemDataMode CorvaneFileInformationGetSystemDataMode(CorvaneFileInformation* information);
/**
 * @brief Whether records have a variable-length part.
 * @param information The filled file information.
 * @return A ::CorvaneVariableLengthRecordsMode; -7 for null, or with 2002 stored for
 *         a value that matches none.
 */
CORVANE_API CorvaneVariableLengthRecordsMode
CorvaneFileInformationGetVariableLengthRecordsMode(CorvaneFileInformation* information);
/**
 * @brief Copies the name of one segment file.
 * @param information The filled file information.
 * @param number 1 to the number of names the engine gave.
 * @param[out] buffer Receives the name, zero-terminated.
 * @param size The buffer's size; at least the entry's length.
 * @return 0, stored; 2007 for a null buffer (stored); 2002 (stored) for a number out
 *         of range or a size too small, the buffer untouched; 22 (stored) for an
 *         entry that runs past the reply; 2007 for a null object (not stored).
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSegmentFileName(CorvaneFileInformation* information,
                                                                       int32_t number, char* buffer, int32_t size);
/**
 * @brief Copies one key segment of the file into a key segment object.
 *
 * CorvaneKeySegmentGetIndex() tells which index the segment belongs to;
 * CorvaneKeySegmentGetKeyContinues() whether another segment of it follows.
 * @param information The filled file information.
 * @param[out] segment Receives the segment: read it with the key segment getters.
 * @param number 1 to the number of segments, counted across the indexes in order
 *        (with indexes of 2 and 3 segments, 1 and 2 are the first index's).
 * @return 0; 2007 for a null object (not stored) or a null segment (stored);
 *         2002, not stored, for a number out of range; 22, not stored, for a reply
 *         that ends before the segment.
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetKeySegment(CorvaneFileInformation* information,
                                                                  CorvaneKeySegment* segment, int32_t number);

/* Handle, gateway, lock owner and integrity information. */

/**
 * @brief After a duplicate key (5): the cursor position of the record holding it.
 * @param information The filled file information.
 * @return 0 to 4,294,967,295; -1 for null.
 */
CORVANE_API int64_t
CorvaneFileInformationGetDuplicateRecordConflictCursorPosition(const CorvaneFileInformation* information);
/**
 * @brief After a duplicate key (5): the index of the conflict.
 * @param information The filled file information.
 * @return 0 to 65,535, unchecked; -7 for null.
 */
CORVANE_API CorvaneIndex
CorvaneFileInformationGetDuplicateRecordConflictIndex(const CorvaneFileInformation* information);
/**
 * @brief The handle's identifier.
 * @param information The filled file information.
 * @return The identifier; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetIdentifier(const CorvaneFileInformation* information);
/**
 * @brief The number of handles open on the file.
 * @param information The filled file information.
 * @return The count; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetHandleCount(const CorvaneFileInformation* information);
/**
 * @brief When the handle was opened (the embedded engine: seconds since the epoch).
 * @param information The filled file information.
 * @return The time stamp; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetOpenTimestamp(const CorvaneFileInformation* information);
/**
 * @brief The number of requests made on the handle.
 * @param information The filled file information.
 * @return The count; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetUsageCount(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle holds record or file locks.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetExplicitLocks(const CorvaneFileInformation* information);
/**
 * @brief Whether the client has a transaction active.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetClientTransactions(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle is read-only.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetReadOnly(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle is in continuous operation.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetContinuousOperation(const CorvaneFileInformation* information);
/**
 * @brief Whether the file has referential integrity constraints.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetReferentialIntegrityConstraints(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle was opened without the right owner name.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetWrongOwner(const CorvaneFileInformation* information);
/**
 * @brief The file's owner mode.
 * @param information The filled file information.
 * @return A ::CorvaneOwnerMode; -7 for null, or with 2002 stored for
 *         a value that matches none.
 */
CORVANE_API CorvaneOwnerMode CorvaneFileInformationGetOwnerMode(CorvaneFileInformation* information);
/**
 * @brief The gateway's major version.
 * @param information The filled file information.
 * @return 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetGatewayMajorVersion(const CorvaneFileInformation* information);
/**
 * @brief The gateway's minor version.
 * @param information The filled file information.
 * @return 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetGatewayMinorVersion(const CorvaneFileInformation* information);
/**
 * @brief The gateway's patch level.
 * @param information The filled file information.
 * @return 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetGatewayPatchLevel(const CorvaneFileInformation* information);
/**
 * @brief The gateway's platform (the embedded engine: 1, Linux).
 * @param information The filled file information.
 * @return 0 to 65,535; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetGatewayPlatform(const CorvaneFileInformation* information);
/**
 * @brief Copies the gateway's name (at most 63 bytes).
 * @param information The filled file information.
 * @param[out] buffer Receives the text, zero-terminated.
 * @param size The buffer's size; at least 64.
 * @return 0, stored; 2007 for a null buffer (stored); 2002 (stored) for a size
 *         too small, the buffer untouched; 2007 for a null object (not stored).
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetGatewayName(CorvaneFileInformation* information, char* buffer,
                                                                   int32_t size);
/**
 * @brief After a lock refusal (84, 85, 78): the service agent identifier of the lock's holder.
 * @param information The filled file information.
 * @return 0 to 65,535 (0 for a holder in another process); 2007 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerServiceAgentIdentifier(const CorvaneFileInformation* information);
/**
 * @brief After a lock refusal: the client identifier of the lock's holder.
 * @param information The filled file information.
 * @return 0 to 65,535; 2007 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerClientIdentifier(const CorvaneFileInformation* information);
/**
 * @brief Whether the holder's lock is implicit.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerImplicitLock(const CorvaneFileInformation* information);
/**
 * @brief Whether the holder holds a file lock.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerFileLock(const CorvaneFileInformation* information);
/**
 * @brief Whether the holder holds a record lock.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerRecordLock(const CorvaneFileInformation* information);
/**
 * @brief Whether the holder is in this process.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerSameProcess(const CorvaneFileInformation* information);
/**
 * @brief Whether the holder writes without waiting.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerWriteNoWait(const CorvaneFileInformation* information);
/**
 * @brief Whether the holder holds a write.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerWriteHold(const CorvaneFileInformation* information);
/**
 * @brief The lock mode of the holder's explicit lock; every pattern has a value.
 * @param information The filled file information.
 * @return A ::CorvaneLockMode; -7 for null.
 */
CORVANE_API CorvaneLockMode CorvaneFileInformationGetLockOwnerExplicitLockMode(CorvaneFileInformation* information);
/**
 * @brief The kind of page the holder holds locked.
 * @param information The filled file information.
 * @return A ::CorvanePageLockType; -7 for null, or with 2002 stored for
 *         a value that matches none.
 */
CORVANE_API CorvanePageLockType CorvaneFileInformationGetLockOwnerPageLockType(CorvaneFileInformation* information);
/**
 * @brief How long the holder has been in its transaction.
 * @param information The filled file information.
 * @return The time; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerTimeInTransaction(const CorvaneFileInformation* information);
/**
 * @brief The index the holder used.
 * @param information The filled file information.
 * @return The index, unchecked; -7 for null.
 */
CORVANE_API CorvaneIndex CorvaneFileInformationGetLockOwnerIndex(const CorvaneFileInformation* information);
/**
 * @brief The holder's transaction level (1 for a lock taken in a transaction).
 * @param information The filled file information.
 * @return The level; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetLockOwnerTransactionLevel(const CorvaneFileInformation* information);
/**
 * @brief Copies the holder's name (at most 63 bytes).
 * @param information The filled file information.
 * @param[out] buffer Receives the text, zero-terminated.
 * @param size The buffer's size; at least 64.
 * @return 0, stored; 2007 for a null buffer (stored); 2002 (stored) for a size
 *         too small, the buffer untouched; 2007 for a null object (not stored).
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetLockOwnerName(CorvaneFileInformation* information, char* buffer,
                                                                     int32_t size);
/**
 * @brief Copies the name of the file a referential integrity conflict concerns (at most 254 bytes).
 * @param information The filled file information.
 * @param[out] buffer Receives the text, zero-terminated.
 * @param size The buffer's size; at least 255.
 * @return 0, stored; 2007 for a null buffer (stored); 2002 (stored) for a size
 *         too small, the buffer untouched; 2007 for a null object (not stored).
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetReferentialIntegrityFileName(CorvaneFileInformation* information,
                                                                                    char* buffer, int32_t size);
/**
 * @brief The operation of a referential integrity conflict.
 * @param information The filled file information.
 * @return The operation code; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetReferentialIntegrityOperationCode(const CorvaneFileInformation* information);
/**
 * @brief The cursor position of a referential integrity conflict.
 * @param information The filled file information.
 * @return 0 to 4,294,967,295; -1 for null.
 */
CORVANE_API int64_t
CorvaneFileInformationGetReferentialIntegrityCursorPosition(const CorvaneFileInformation* information);

/* Security information: flags of the handle and of the current database. */

/**
 * @brief Whether the handle is trusted.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleTrusted(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle has implicit security.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleImplicit(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle has explicit security.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleExplicit(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle authenticates by the database.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityHandleAuthenticationByDatabase(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle authorizes by the database.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityHandleAuthorizationByDatabase(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle authenticates over a Windows named pipe.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleWindowsNamedPipe(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle authenticates by workgroup.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleWorkgroup(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle authenticates by the cvpasswd file.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleCvpasswd(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle authenticates through PAM.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandlePAM(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle has complete run-time server support.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleRTSSComplete(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle has preauthorized run-time server support.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleRTSSPreauthorized(const CorvaneFileInformation* information);
/**
 * @brief Whether the handle has run-time server support disabled.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityHandleRTSSDisabled(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database is trusted.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseTrusted(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database has implicit security.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseImplicit(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database has explicit security.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseExplicit(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database authenticates by the database.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityCurrentDatabaseAuthenticationByDatabase(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database authorizes by the database.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityCurrentDatabaseAuthorizationByDatabase(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database authenticates over a Windows named pipe.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityCurrentDatabaseWindowsNamedPipe(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database authenticates by workgroup.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityCurrentDatabaseWorkgroup(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database authenticates by the cvpasswd file.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabaseCvpasswd(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database authenticates through PAM.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityCurrentDatabasePAM(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database has complete run-time server support.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityCurrentDatabaseRTSSComplete(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database has preauthorized run-time server support.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityCurrentDatabaseRTSSPreauthorized(const CorvaneFileInformation* information);
/**
 * @brief Whether the current database has run-time server support disabled.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityCurrentDatabaseRTSSDisabled(const CorvaneFileInformation* information);

/* Security information: permissions and names. */

/**
 * @brief Whether the user may open the file.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionOpen(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may read records (the same permission as open).
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionRead(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may create records.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionCreateRecord(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may update records.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionUpdate(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may create files.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionCreateFile(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may delete records.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionDelete(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may execute.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionExecute(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may alter the file's definition.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionAlter(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may refer to the file.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionRefer(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may create views.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionCreateView(const CorvaneFileInformation* information);
/**
 * @brief Whether the user may create stored procedures.
 * @param information The filled file information.
 * @return 1 or 0; -1 for null.
 */
CORVANE_API int32_t
CorvaneFileInformationGetSecurityPermissionCreateStoredProcedure(const CorvaneFileInformation* information);
/**
 * @brief Whether the user has no permission at all.
 * @param information The filled file information.
 * @return 1 when no permission is set, else 0; -1 for null.
 */
CORVANE_API int32_t CorvaneFileInformationGetSecurityPermissionNoRights(const CorvaneFileInformation* information);
/**
 * @brief Copies the name of the handle's database.
 * @param information The filled file information.
 * @param[out] buffer Receives the name; the byte at @p size - 1 is made zero.
 * @param size The buffer's size; at least the name's length.
 * @return 0, stored; 2007 for a null buffer (stored); 2002 (stored) for a size
 *         too small, the buffer untouched; 22 (stored) for a name that runs past
 *         the reply; 2007 for a null object (not stored).
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityHandleDatabaseName(CorvaneFileInformation* information,
                                                                                  char* buffer, int32_t size);
/**
 * @brief Copies the name of the handle's table.
 * @param information The filled file information.
 * @param[out] buffer Receives the name; the byte at @p size - 1 is made zero.
 * @param size The buffer's size; at least the name's length.
 * @return 0, stored; 2007 for a null buffer (stored); 2002 (stored) for a size
 *         too small, the buffer untouched; 22 (stored) for a name that runs past
 *         the reply; 2007 for a null object (not stored).
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityHandleTableName(CorvaneFileInformation* information,
                                                                               char* buffer, int32_t size);
/**
 * @brief Copies the name of the handle's user.
 * @param information The filled file information.
 * @param[out] buffer Receives the name; the byte at @p size - 1 is made zero.
 * @param size The buffer's size; at least the name's length.
 * @return 0, stored; 2007 for a null buffer (stored); 2002 (stored) for a size
 *         too small, the buffer untouched; 22 (stored) for a name that runs past
 *         the reply; 2007 for a null object (not stored).
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityHandleUserName(CorvaneFileInformation* information,
                                                                              char* buffer, int32_t size);
/**
 * @brief Copies the name of the current database.
 * @param information The filled file information.
 * @param[out] buffer Receives the name; the byte at @p size - 1 is made zero.
 * @param size The buffer's size; at least the name's length.
 * @return 0, stored; 2007 for a null buffer (stored); 2002 (stored) for a size
 *         too small, the buffer untouched; 22 (stored) for a name that runs past
 *         the reply; 2007 for a null object (not stored).
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityCurrentDatabaseName(CorvaneFileInformation* information,
                                                                                   char* buffer, int32_t size);
/**
 * @brief Copies the name of the current user.
 * @param information The filled file information.
 * @param[out] buffer Receives the name; the byte at @p size - 1 is made zero.
 * @param size The buffer's size; at least the name's length.
 * @return 0, stored; 2007 for a null buffer (stored); 2002 (stored) for a size
 *         too small, the buffer untouched; 22 (stored) for a name that runs past
 *         the reply; 2007 for a null object (not stored).
 */
CORVANE_API CorvaneStatusCode CorvaneFileInformationGetSecurityCurrentUserName(CorvaneFileInformation* information,
                                                                               char* buffer, int32_t size);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* CORVANEC_H */
