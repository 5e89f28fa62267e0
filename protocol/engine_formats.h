// The engine's request and reply formats, named once.
//
// The library writes these layouts and the embedded engine reads them (and
// the other way round for replies). Both sides include this header, so the
// offsets cannot drift apart. Every multi-byte field is little-endian and is
// read and written through byte_order.h.
#ifndef CORVANE_FOUNDATION_ENGINE_FORMATS_H
#define CORVANE_FOUNDATION_ENGINE_FORMATS_H

#include <cstddef>
#include <cstdint>

namespace corvane {

// ---------------------------------------------------------------------------
// Limits shared by the call frame.
inline constexpr uint32_t kEngineBufferSize = 61440;  // records and most requests
inline constexpr int32_t kKeyLength = 255;            // key length sent with every call
inline constexpr size_t kKeyBufferSize = 255;
inline constexpr size_t kPositionBlockSize = 128;
inline constexpr size_t kMaximumKeyText = 254;                      // text sent in a key buffer
inline constexpr size_t kMaximumDataText = 61439;                   // text sent in a data buffer
inline constexpr size_t kBufferObjectSize = kEngineBufferSize + 4;  // 61,444

// ---------------------------------------------------------------------------
// Limits of a file's definition. The library checks them before it sends a
// request; the engine checks every request and every stored definition
// against the same numbers.
namespace limits {
inline constexpr size_t kIndexes = 119;   // index numbers 0 to 118
inline constexpr size_t kSegments = 420;  // over all indexes of a file
inline constexpr size_t kKeyBytes = 255;  // a whole key fits the key buffer
inline constexpr uint16_t kSegmentLength = 255;
}  // namespace limits

// ---------------------------------------------------------------------------
// Engine operation codes (before lock and key-only biases).
namespace op {
inline constexpr int32_t kOpen = 0;
inline constexpr int32_t kClose = 1;
inline constexpr int32_t kInsert = 2;
inline constexpr int32_t kUpdate = 3;
inline constexpr int32_t kDelete = 4;
inline constexpr int32_t kGetEqual = 5;
inline constexpr int32_t kGetNext = 6;
inline constexpr int32_t kGetPrevious = 7;
inline constexpr int32_t kGetGreater = 8;
inline constexpr int32_t kGetGreaterOrEqual = 9;
inline constexpr int32_t kGetLess = 10;
inline constexpr int32_t kGetLessOrEqual = 11;
inline constexpr int32_t kGetFirst = 12;
inline constexpr int32_t kGetLast = 13;
inline constexpr int32_t kCreate = 14;  // also delete (-128) and rename (-127)
inline constexpr int32_t kStat = 15;
inline constexpr int32_t kSetDirectory = 17;
inline constexpr int32_t kGetDirectory = 18;
inline constexpr int32_t kBeginTransaction = 19;
inline constexpr int32_t kEndTransaction = 20;
inline constexpr int32_t kAbortTransaction = 21;
inline constexpr int32_t kGetPosition = 22;
inline constexpr int32_t kGetDirect = 23;  // also chunk retrieval (key number -2)
inline constexpr int32_t kStepNext = 24;
inline constexpr int32_t kStop = 25;
inline constexpr int32_t kVersion = 26;
inline constexpr int32_t kUnlock = 27;
inline constexpr int32_t kReset = 28;
inline constexpr int32_t kSetOwner = 29;
inline constexpr int32_t kClearOwner = 30;
inline constexpr int32_t kCreateIndex = 31;
inline constexpr int32_t kDropIndex = 32;
inline constexpr int32_t kStepFirst = 33;
inline constexpr int32_t kStepLast = 34;
inline constexpr int32_t kStepPrevious = 35;
inline constexpr int32_t kBulkGetNext = 36;
inline constexpr int32_t kBulkGetPrevious = 37;
inline constexpr int32_t kBulkStepNext = 38;
inline constexpr int32_t kBulkStepPrevious = 39;
inline constexpr int32_t kBulkInsert = 40;
inline constexpr int32_t kContinuousOperation = 42;
inline constexpr int32_t kGetByPercentage = 44;
inline constexpr int32_t kFindPercentage = 45;
inline constexpr int32_t kChunkUpdate = 53;  // also truncation
inline constexpr int32_t kExtendedStat = 65;
inline constexpr int32_t kLogin = 78;
inline constexpr int32_t kBeginTransactionMode1 = 1019;
inline constexpr int32_t kBeginTransactionMode2 = 1519;
inline constexpr int32_t kSetOwnerLongName = 17029;

inline constexpr int32_t kKeyOnlyBias = 50;
inline constexpr int32_t kLockBiasStep = 100;  // lock mode m adds 100 * m

inline constexpr int32_t kDeleteKeyNumber = -128;
inline constexpr int32_t kRenameKeyNumber = -127;
inline constexpr int32_t kChunkKeyNumber = -2;
inline constexpr int32_t kUnlockMultipleKeyNumber = -2;  // unlock, unlock mode 1
inline constexpr int32_t kNumberedIndexBit = 0x80;       // index creation with a number
// Set owner carries the owner mode (1 to 4) in its key number, less one.
inline constexpr int32_t kLowestOwnerMode = 1;
inline constexpr int32_t kHighestOwnerMode = 4;
inline constexpr int32_t OwnerKeyNumber(int32_t mode) { return mode - 1; }
inline constexpr int32_t OwnerModeOfKeyNumber(int32_t keyNumber) { return keyNumber + 1; }

// Key numbers of the client-level requests that share one operation code.
inline constexpr int32_t kContinuousBeginKeyNumber = 0;
inline constexpr int32_t kContinuousEndKeyNumber = 1;
inline constexpr int32_t kLoginKeyNumber = 0;
inline constexpr int32_t kLogoutKeyNumber = 1;
inline constexpr int32_t kDefaultDriveKeyNumber = 0;  // drives A..Z send 1..26
inline constexpr int32_t kUnlockCursorPositionKeyNumber = -1;
}  // namespace op

// ---------------------------------------------------------------------------
// Client identifier block (16 bytes).
namespace client_block {
inline constexpr size_t kSize = 16;
inline constexpr size_t kServiceAgentIdentifier = 12;  // u16
inline constexpr size_t kClientIdentifier = 14;        // u16
}  // namespace client_block

// ---------------------------------------------------------------------------
// Version reply (15 bytes): three (version u16, revision u16, type u8) triples.
namespace version_reply {
inline constexpr size_t kSize = 15;
inline constexpr size_t kClient = 0;
inline constexpr size_t kLocal = 5;
inline constexpr size_t kRemote = 10;
inline constexpr size_t kVersionNumber = 0;   // relative to the triple, u16
inline constexpr size_t kRevisionNumber = 2;  // u16
inline constexpr size_t kTypeCode = 4;        // u8

// Type codes of the three components; any other byte names no type.
inline constexpr uint8_t kTypeNone = 0;
inline constexpr uint8_t kTypeCorvaneEngine = 'K';
inline constexpr uint8_t kTypeWorkgroupEngine = '9';
inline constexpr uint8_t kTypeDosWorkstation = 'D';
inline constexpr uint8_t kTypeClientRequester = 'N';
inline constexpr uint8_t kTypeWindowsServerEngine = 'T';
inline constexpr uint8_t kTypeUnix = 'U';
inline constexpr uint8_t kTypeClientEngine = 'C';
}  // namespace version_reply

// ---------------------------------------------------------------------------
// Cursor position, percentage and fraction forms.
namespace position_form {
inline constexpr size_t kValue = 0;  // u32: position, percentage or numerator
inline constexpr uint32_t kPositionSize = 4;
inline constexpr uint32_t kPercentageSize = 4;
inline constexpr size_t kSignature = 4;  // "ExPc"
inline constexpr size_t kDenominator = 8;
inline constexpr uint32_t kFractionSize = 12;
inline constexpr char kFractionSignature[4] = {'E', 'x', 'P', 'c'};
}  // namespace position_form

// ---------------------------------------------------------------------------
// Chunk descriptor and the chunk requests. An entry carries the caller's
// address as a full 8-byte pointer: offset (4), length (4), address (8).
namespace chunk {
inline constexpr size_t kEntrySize = 16;
inline constexpr size_t kEntryOffset = 0;   // u32; 0xFFFFFFFF = where the last chunk ended
inline constexpr size_t kEntryLength = 4;   // u32
inline constexpr size_t kEntryAddress = 8;  // u64 pointer, or 0
inline constexpr uint32_t kMaximumEntries = 5119;
inline constexpr uint32_t kMaximumChunkLength = 61440;

// The descriptor working block: subfunction, entry count, entries.
inline constexpr size_t kDescriptorSubfunction = 0;
inline constexpr size_t kDescriptorCount = 4;
inline constexpr size_t kDescriptorEntries = 8;
inline constexpr size_t kDescriptorSize = kDescriptorEntries + kEntrySize * kMaximumEntries;

// Retrieval request (operation 23, key number -2).
inline constexpr size_t kRetrievePosition = 0;
inline constexpr size_t kRetrieveSubfunction = 4;
inline constexpr size_t kRetrieveCount = 8;
inline constexpr size_t kRetrieveEntries = 12;
inline constexpr uint32_t kRetrieveMaximumLength = 61440;

// Update request (operation 53): subfunction, count, entries, then the bytes.
inline constexpr size_t kUpdateSubfunction = 0;
inline constexpr size_t kUpdateCount = 4;
inline constexpr size_t kUpdateEntries = 8;
inline constexpr uint32_t kUpdateMaximumLength = 65535;

// Truncation request (operation 53), 8 bytes.
inline constexpr size_t kTruncateSubfunction = 0;
inline constexpr size_t kTruncateOffset = 4;
inline constexpr uint32_t kTruncateSize = 8;

inline constexpr uint32_t kSubfunctionDataInBuffer = 0x80000000u;
inline constexpr uint32_t kSubfunctionAddressBit = 0x00000001u;
inline constexpr uint32_t kSubfunctionWithAddresses = 0x80000001u;
inline constexpr uint32_t kSubfunctionTruncate = 0x80000004u;
inline constexpr uint32_t kNextInRecordBias = 0x40000000u;
inline constexpr uint32_t kAppendBias = 0x20000000u;
inline constexpr uint32_t kOffsetContinue = 0xFFFFFFFFu;
}  // namespace chunk

// ---------------------------------------------------------------------------
// Key specification (16 bytes).
namespace key_spec {
inline constexpr size_t kSize = 16;
inline constexpr size_t kPosition = 0;          // u16, 1-based
inline constexpr size_t kLength = 2;            // u16
inline constexpr size_t kFlags = 4;             // u16
inline constexpr size_t kUniqueValueCount = 6;  // u32, stat replies only
inline constexpr size_t kTypeCode = 10;         // u8
inline constexpr size_t kNullValue = 11;        // u8
inline constexpr size_t kReserved = 12;         // 2 bytes
inline constexpr size_t kIndex = 14;            // u8, stat replies only
inline constexpr size_t kACSNumber = 15;        // u8

inline constexpr uint16_t kFlagDuplicates = 0x0001;
inline constexpr uint16_t kFlagModifiable = 0x0002;
inline constexpr uint16_t kFlagBinary = 0x0004;
inline constexpr uint16_t kFlagNullAll = 0x0008;
inline constexpr uint16_t kFlagContinues = 0x0010;
inline constexpr uint16_t kFlagCollation = 0x0020;
inline constexpr uint16_t kFlagDescending = 0x0040;
inline constexpr uint16_t kFlagRepeating = 0x0080;
inline constexpr uint16_t kFlagExtendedType = 0x0100;
inline constexpr uint16_t kFlagNullAny = 0x0200;
inline constexpr uint16_t kFlagCaseInsensitive = 0x0400;
inline constexpr uint16_t kFlagNamedCollation = 0x0800;

inline constexpr uint16_t kMaskACS = 0x0C20;
inline constexpr uint16_t kMaskDuplicates = 0x0081;
inline constexpr uint16_t kMaskNullKey = 0x0208;
inline constexpr uint8_t kTypeNullIndicator = 255;
}  // namespace key_spec

// Engine key type codes: offset 10 of a key specification (while flag 0x0100
// is set) and the first byte of a filter term.
namespace key_type {
inline constexpr uint8_t kChar = 0;
inline constexpr uint8_t kInteger = 1;
inline constexpr uint8_t kFloat = 2;
inline constexpr uint8_t kDate = 3;
inline constexpr uint8_t kTime = 4;
inline constexpr uint8_t kDecimal = 5;
inline constexpr uint8_t kMoney = 6;
inline constexpr uint8_t kLogical = 7;
inline constexpr uint8_t kNumeric = 8;
inline constexpr uint8_t kBFloat = 9;
inline constexpr uint8_t kLString = 10;
inline constexpr uint8_t kZString = 11;
inline constexpr uint8_t kUnsignedBinary = 14;
inline constexpr uint8_t kAutoincrement = 15;
inline constexpr uint8_t kNumericSTS = 17;
inline constexpr uint8_t kNumericSA = 18;
inline constexpr uint8_t kCurrency = 19;
inline constexpr uint8_t kTimestamp = 20;
inline constexpr uint8_t kWString = 25;
inline constexpr uint8_t kWZString = 26;
inline constexpr uint8_t kGUID = 27;
inline constexpr uint8_t kNullIndicator = 255;
}  // namespace key_type

// ---------------------------------------------------------------------------
// Collation block (265 bytes). Signature 0 is empty and never sent.
namespace collation {
inline constexpr size_t kSize = 265;
inline constexpr size_t kSignature = 0;
inline constexpr size_t kName = 1;
inline constexpr size_t kUserDefinedNameLength = 8;
inline constexpr size_t kNamedNameLength = 16;
inline constexpr size_t kTable = 9;  // user-defined form only
inline constexpr size_t kTableLength = 256;
inline constexpr uint8_t kEmpty = 0x00;
inline constexpr uint8_t kUserDefined = 0xAC;
inline constexpr uint8_t kNamed = 0xAE;
inline constexpr uint8_t kLikeCodePage = 0xAB;
}  // namespace collation

// ---------------------------------------------------------------------------
// File specification (16 bytes): the head of the create request and of the
// stat reply.
namespace file_spec {
inline constexpr size_t kSize = 16;
inline constexpr size_t kRecordLength = 0;        // u16
inline constexpr size_t kPageSize = 2;            // u16
inline constexpr size_t kIndexCount = 4;          // u8
inline constexpr size_t kVersion = 5;             // u8
inline constexpr size_t kRecordCount = 6;         // u32, stat reply (reserved in create)
inline constexpr size_t kFlags = 10;              // u16
inline constexpr size_t kDuplicatePointers = 12;  // u8: reserved (create) / unused (stat)
inline constexpr size_t kPageCompression = 13;    // u8
inline constexpr size_t kPages = 14;              // u16: preallocated (create) / unused (stat)

inline constexpr uint16_t kFlagVariableLength = 0x0001;
inline constexpr uint16_t kFlagBlankTruncation = 0x0002;
inline constexpr uint16_t kFlagPreallocated = 0x0004;
inline constexpr uint16_t kFlagCompression = 0x0008;
inline constexpr uint16_t kFlagKeyOnly = 0x0010;
inline constexpr uint16_t kFlagBalancedIndexes = 0x0020;
inline constexpr uint16_t kFlagFreeSpace10 = 0x0040;
inline constexpr uint16_t kFlagFreeSpace20 = 0x0080;
inline constexpr uint16_t kFlagDuplicatePointers = 0x0100;
inline constexpr uint16_t kFlagSystemDataSetting = 0x0200;
inline constexpr uint16_t kFlagVariableTails = 0x0800;
inline constexpr uint16_t kFlagNoSystemData = 0x1000;
inline constexpr uint16_t kFlagPageCompression = 0x2000;

inline constexpr uint16_t kMaskFreeSpace = 0x00C0;
inline constexpr uint16_t kMaskCompression = 0x000A;
inline constexpr uint16_t kMaskSystemData = 0x1200;
inline constexpr uint16_t kMaskVariableLength = 0x0801;

// The create request: file specification, key specifications, collation block.
inline constexpr size_t kCreateKeySpecifications = kSize;
}  // namespace file_spec

// ---------------------------------------------------------------------------
// Filter record (library-internal; copied into bulk-retrieve attributes and
// serialised into filter terms). The comparison constant is a full pointer.
namespace filter_record {
inline constexpr size_t kTypeCode = 0;                          // u8
inline constexpr size_t kFieldLength = 1;                       // u16
inline constexpr size_t kFieldOffset = 3;                       // u16
inline constexpr size_t kComparison = 5;                        // u8: code and flags
inline constexpr size_t kLikeMode = 6;                          // u8
inline constexpr size_t kConnector = 7;                         // u8
inline constexpr size_t kComparisonSet = 8;                     // u16
inline constexpr size_t kConstantSet = 10;                      // u16
inline constexpr size_t kFieldSet = 12;                         // u16
inline constexpr size_t kComparedOffset = 14;                   // u16
inline constexpr size_t kConstant = 16;                         // 8-byte pointer
inline constexpr size_t kConstantLength = 24;                   // u16
inline constexpr size_t kCollation = 26;                        // collation block
inline constexpr size_t kSize = kCollation + collation::kSize;  // 291

inline constexpr uint8_t kCodeMask = 0x07;
inline constexpr uint8_t kCodeLike = 0x07;
inline constexpr uint8_t kFlagNamedCollation = 0x08;
inline constexpr uint8_t kFlagDefaultCollation = 0x20;
inline constexpr uint8_t kFlagCompareField = 0x40;
inline constexpr uint8_t kFlagCaseInsensitive = 0x80;
}  // namespace filter_record

// ---------------------------------------------------------------------------
// Bulk-retrieve attributes (library-internal layout of the 61,440-byte area).
namespace bulk_attributes {
inline constexpr size_t kSignature = 0;           // u16
inline constexpr size_t kMaximumRejectCount = 2;  // u16
inline constexpr size_t kFilterCount = 4;         // u16
inline constexpr size_t kMaximumRecordCount = 6;  // u16
inline constexpr size_t kFieldCount = 8;          // u16
inline constexpr size_t kFilters = 10;
inline constexpr size_t kMaximumFilters = 16;
inline constexpr size_t kFields = kFilters + kMaximumFilters * filter_record::kSize;
inline constexpr size_t kFieldSize = 4;    // u16 length, u16 offset
inline constexpr size_t kFieldLength = 0;  // within a field slot
inline constexpr size_t kFieldOffset = 2;
inline constexpr size_t kMaximumFields = 16;
inline constexpr uint16_t kSignatureIncludeCurrent = 0x4355;  // "UC"
inline constexpr uint16_t kSignatureSkipCurrent = 0x4745;     // "EG"
}  // namespace bulk_attributes

// ---------------------------------------------------------------------------
// Extended-get descriptor (bulk retrieve request) and its reply.
namespace extended_get {
inline constexpr size_t kTotalLength = 0;  // u16
inline constexpr size_t kSignature = 2;    // u16
inline constexpr size_t kRejectCount = 4;  // u16
inline constexpr size_t kTermCount = 6;    // u16
inline constexpr size_t kTerms = 8;

// Filter term, relative to the term's start.
inline constexpr size_t kTermTypeCode = 0;     // u8
inline constexpr size_t kTermFieldLength = 1;  // u16
inline constexpr size_t kTermFieldOffset = 3;  // u16
inline constexpr size_t kTermComparison = 5;   // u8
inline constexpr size_t kTermConnector = 6;    // u8
inline constexpr size_t kTermOperand = 7;
inline constexpr size_t kTermHeaderSize = 7;

// After the terms: record count u16, field count u16, fields (u16 length, u16 offset).
inline constexpr size_t kFieldEntrySize = 4;

// Reply: record count u16, then records (u16 length, u32 position, bytes).
inline constexpr size_t kReplyCount = 0;
inline constexpr size_t kReplyRecords = 2;
inline constexpr size_t kRecordLength = 0;
inline constexpr size_t kRecordPosition = 2;
inline constexpr size_t kRecordBytes = 6;
inline constexpr size_t kRecordHeaderSize = 6;
}  // namespace extended_get

// ---------------------------------------------------------------------------
// Extended-insert request (bulk create) and its reply.
namespace extended_insert {
inline constexpr size_t kCount = 0;  // u16
inline constexpr size_t kRecords = 2;
inline constexpr size_t kRecordHeaderSize = 2;  // u16 length, then the bytes
inline constexpr uint32_t kMaximumRecords = 65535;
// Reply: count inserted u16, then a u32 cursor position per record.
inline constexpr size_t kReplyCount = 0;
inline constexpr size_t kReplyPositions = 2;
inline constexpr size_t kReplyPositionSize = 4;
}  // namespace extended_insert

// ---------------------------------------------------------------------------
// Stat reply and the extended-stat requests and replies.
namespace stat_reply {
inline constexpr uint32_t kSize = 61444;
inline constexpr size_t kKeySpecifications = file_spec::kSize;
}  // namespace stat_reply

// The key buffer of the stat request: its first byte tells a segmented file.
namespace stat_key_buffer {
inline constexpr size_t kSegmented = 0;  // u8, non-zero when segmented
}  // namespace stat_key_buffer

namespace extended_stat {
inline constexpr size_t kSignature = 0;  // "ExSt"
inline constexpr size_t kSubfunction = 4;
inline constexpr size_t kSegmentArgument0 = 8;   // subfunction 1: 0
inline constexpr size_t kSegmentArgument1 = 12;  // subfunction 1: 32
inline constexpr size_t kSegmentArgument2 = 16;  // subfunction 1: 1
inline constexpr uint32_t kRequestSize = 8;
inline constexpr uint32_t kSegmentRequestSize = 20;
inline constexpr char kSignatureText[4] = {'E', 'x', 'S', 't'};
inline constexpr uint32_t kSegmentArgument0Value = 0;
inline constexpr uint32_t kSegmentArgument1Value = 32;
inline constexpr uint32_t kSegmentArgument2Value = 1;

inline constexpr uint32_t kSegmentFiles = 1;
inline constexpr uint32_t kSystemIndex = 2;
inline constexpr uint32_t kDuplicateConflict = 3;
inline constexpr uint32_t kHandle = 4;
inline constexpr uint32_t kGateway = 5;
inline constexpr uint32_t kLockOwner = 6;
inline constexpr uint32_t kSecurity = 7;
inline constexpr uint32_t kReferentialIntegrity = 8;

inline constexpr uint32_t kDuplicateConflictSize = 8;
inline constexpr uint32_t kHandleSize = 20;
inline constexpr uint32_t kGatewaySize = 72;
inline constexpr uint32_t kLockOwnerSize = 104;
inline constexpr uint32_t kReferentialIntegritySize = 263;
inline constexpr uint32_t kSecuritySize = 61440;
inline constexpr uint32_t kSegmentFilesSize = 61440;
inline constexpr uint32_t kSystemIndexSize = 8;
}  // namespace extended_stat

namespace conflict_reply {
inline constexpr size_t kCursorPosition = 0;  // u32
inline constexpr size_t kIndex = 4;           // u16
}  // namespace conflict_reply

namespace handle_reply {
inline constexpr size_t kIdentifier = 0;
inline constexpr size_t kHandleCount = 4;
inline constexpr size_t kOpenTimestamp = 8;
inline constexpr size_t kUsageCount = 12;
inline constexpr size_t kFlags = 16;  // u32
inline constexpr uint32_t kFlagExplicitLocks = 0x0001;
inline constexpr uint32_t kFlagClientTransactions = 0x0002;
inline constexpr uint32_t kFlagReadOnly = 0x0004;
inline constexpr uint32_t kFlagContinuousOperation = 0x0008;
inline constexpr uint32_t kFlagReferentialIntegrity = 0x0010;
inline constexpr uint32_t kFlagWrongOwner = 0x0080;
inline constexpr uint32_t kMaskOwnerMode = 0x0160;
// The owner mode bits: no read without the owner name, read allowed, encrypted.
inline constexpr uint32_t kFlagOwnerNoRead = 0x0020;
inline constexpr uint32_t kFlagOwnerReadAllowed = 0x0040;
inline constexpr uint32_t kFlagOwnerEncrypted = 0x0100;
}  // namespace handle_reply

namespace gateway_reply {
inline constexpr size_t kMajorVersion = 0;  // u16
inline constexpr size_t kMinorVersion = 2;
inline constexpr size_t kPatchLevel = 4;
inline constexpr size_t kPlatform = 6;
inline constexpr size_t kName = 8;
inline constexpr size_t kNameLength = 64;
}  // namespace gateway_reply

namespace lock_owner_reply {
inline constexpr size_t kServiceAgentIdentifier = 12;  // u16
inline constexpr size_t kClientIdentifier = 14;        // u16
inline constexpr size_t kFlags = 16;                   // u32
inline constexpr size_t kTimeInTransaction = 20;
inline constexpr size_t kIndex = 24;  // i32
inline constexpr size_t kTransactionLevel = 28;
inline constexpr size_t kName = 40;
inline constexpr size_t kNameLength = 64;
inline constexpr uint32_t kFlagImplicitLock = 0x0001;
inline constexpr uint32_t kFlagExplicitLock = 0x0002;
inline constexpr uint32_t kFlagFileLock = 0x0010;
inline constexpr uint32_t kFlagPageLock = 0x0020;
inline constexpr uint32_t kFlagRecordLock = 0x0040;
inline constexpr uint32_t kFlagDataPage = 0x0100;
inline constexpr uint32_t kFlagIndexPage = 0x0200;
inline constexpr uint32_t kFlagVariablePage = 0x0400;
inline constexpr uint32_t kFlagSameProcess = 0x0800;
inline constexpr uint32_t kFlagWriteNoWait = 0x1000;
inline constexpr uint32_t kFlagWriteHold = 0x2000;
inline constexpr uint32_t kMaskExplicitLockMode = 0xC000;
inline constexpr uint32_t kFlagExplicitNoWait = 0x4000;
inline constexpr uint32_t kFlagExplicitMultiple = 0x8000;
}  // namespace lock_owner_reply

namespace integrity_reply {
inline constexpr size_t kFileName = 0;
inline constexpr size_t kFileNameLength = 255;
inline constexpr size_t kOperationCode = 255;
inline constexpr size_t kCursorPosition = 259;  // u32
}  // namespace integrity_reply

namespace security_reply {
inline constexpr size_t kHandleFlags = 0;    // u32
inline constexpr size_t kDatabaseFlags = 4;  // u32
inline constexpr size_t kPermissions = 8;    // u32
inline constexpr size_t kNameLengths = 12;   // five u16 lengths
inline constexpr size_t kNames = 22;
inline constexpr size_t kNameCount = 5;
inline constexpr size_t kNameLengthSize = 2;

// The order of the names (and of their lengths).
inline constexpr size_t kHandleDatabaseName = 0;
inline constexpr size_t kHandleTableName = 1;
inline constexpr size_t kHandleUserName = 2;
inline constexpr size_t kCurrentDatabaseName = 3;
inline constexpr size_t kCurrentUserName = 4;

// Security flags: the same layout in the handle word and the database word.
inline constexpr uint32_t kFlagTrusted = 0x0001;
inline constexpr uint32_t kFlagImplicit = 0x0002;
inline constexpr uint32_t kFlagExplicit = 0x0004;
inline constexpr uint32_t kFlagAuthenticationByDatabase = 0x0008;
inline constexpr uint32_t kFlagAuthorizationByDatabase = 0x0010;
inline constexpr uint32_t kFlagWindowsNamedPipe = 0x0020;
inline constexpr uint32_t kFlagWorkgroup = 0x0040;
inline constexpr uint32_t kFlagCvpasswd = 0x0080;
inline constexpr uint32_t kFlagPAM = 0x0100;
inline constexpr uint32_t kFlagRTSSComplete = 0x0200;
inline constexpr uint32_t kFlagRTSSPreauthorized = 0x0400;
inline constexpr uint32_t kFlagRTSSDisabled = 0x0800;

// Permissions word. Open and read share one bit.
inline constexpr uint32_t kPermissionOpen = 0x0001;
inline constexpr uint32_t kPermissionRead = 0x0001;
inline constexpr uint32_t kPermissionCreateRecord = 0x0002;
inline constexpr uint32_t kPermissionUpdate = 0x0004;
inline constexpr uint32_t kPermissionCreateFile = 0x0008;
inline constexpr uint32_t kPermissionDelete = 0x0010;
inline constexpr uint32_t kPermissionExecute = 0x0020;
inline constexpr uint32_t kPermissionAlter = 0x0040;
inline constexpr uint32_t kPermissionRefer = 0x0080;
inline constexpr uint32_t kPermissionCreateView = 0x0100;
inline constexpr uint32_t kPermissionCreateStoredProcedure = 0x0200;
}  // namespace security_reply

namespace segment_reply {
inline constexpr size_t kSegmentTotal = 0;  // u32
inline constexpr size_t kEntryCount = 4;    // u32
inline constexpr size_t kEntries = 8;       // u32 length, then the name bytes
inline constexpr size_t kEntryLengthSize = 4;
}  // namespace segment_reply

namespace system_index_reply {
inline constexpr size_t kPresent = 0;  // u8
inline constexpr size_t kUsed = 1;
inline constexpr size_t kLoggable = 2;
inline constexpr size_t kLogIndex = 3;
inline constexpr size_t kSize = 4;     // u16
inline constexpr size_t kVersion = 6;  // u16
}  // namespace system_index_reply

}  // namespace corvane

#endif  // CORVANE_FOUNDATION_ENGINE_FORMATS_H
