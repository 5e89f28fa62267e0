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
