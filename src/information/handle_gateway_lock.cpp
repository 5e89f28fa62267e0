// Handle, gateway, lock owner, duplicate-record conflict and referential
// integrity information, read from their extended-stat replies.
#include "information/file_information.h"
#include "information/reply_fields.h"

using namespace corvane;

namespace {

// Each constant points to a reply member and is passed as a template argument to the readers in
// reply_fields.h. Its type carries the array's size, which lets ReplySize check an offset against
// the right reply while compiling. Pairing a constant with another reply's offset still compiles
// whenever that offset happens to fit.
constexpr auto kConflict = &CorvaneFileInformation::conflictReply;
constexpr auto kHandle = &CorvaneFileInformation::handleReply;
constexpr auto kGateway = &CorvaneFileInformation::gatewayReply;
constexpr auto kLockOwner = &CorvaneFileInformation::lockOwnerReply;
constexpr auto kIntegrity = &CorvaneFileInformation::integrityReply;

// Rows are compared for equality with the masked owner bits, so each row spells out its whole
// combination. The encrypted bit without a read bit has no row; the lookup then gives -7 and
// stores 2002.
constexpr EnginePattern kOwnerModes[] = {
    {0, CORVANE_OWNER_MODE_NONE},
    {handle_reply::kFlagOwnerNoRead, CORVANE_OWNER_MODE_NO_ENCRYPTION_NO_READ},
    {handle_reply::kFlagOwnerReadAllowed, CORVANE_OWNER_MODE_NO_ENCRYPTION_READ},
    {handle_reply::kFlagOwnerEncrypted | handle_reply::kFlagOwnerNoRead, CORVANE_OWNER_MODE_ENCRYPTION_NO_READ},
    {handle_reply::kFlagOwnerEncrypted | handle_reply::kFlagOwnerReadAllowed, CORVANE_OWNER_MODE_ENCRYPTION_READ},
};

// The explicit lock mode of a lock held explicitly; every pattern of the two
// bits has a mode.
constexpr EnginePattern kExplicitLockModes[] = {
    {0, CORVANE_LOCK_MODE_SINGLE_WAIT},
    {lock_owner_reply::kFlagExplicitNoWait, CORVANE_LOCK_MODE_SINGLE_NO_WAIT},
    {lock_owner_reply::kFlagExplicitMultiple, CORVANE_LOCK_MODE_MULTIPLE_WAIT},
    {lock_owner_reply::kFlagExplicitMultiple | lock_owner_reply::kFlagExplicitNoWait,
     CORVANE_LOCK_MODE_MULTIPLE_NO_WAIT},
};

// The page lock type bits in the order they are tested: the first set wins.
constexpr EnginePattern kPageLockTypes[] = {
    {lock_owner_reply::kFlagDataPage, CORVANE_PAGE_LOCK_TYPE_DATA_PAGE},
    {lock_owner_reply::kFlagIndexPage, CORVANE_PAGE_LOCK_TYPE_INDEX_PAGE},
    {lock_owner_reply::kFlagVariablePage, CORVANE_PAGE_LOCK_TYPE_VARIABLE_PAGE},
};

// Fixes the reply, offset and width of the handle flags, so that a getter names only its bit. The
// result is 1, 0 or, for a null object, -1, and the stored status stays as it was.
template <uint32_t Bit>
int32_t ReadHandleFlag(const CorvaneFileInformation* information) {
  return ReadFlag<kHandle, handle_reply::kFlags, uint32_t, Bit>(information);
}

// The same for the lock owner's flags. The bit must come from lock_owner_reply: a handle_reply
// constant is accepted by the template too, but would test an unrelated bit.
template <uint32_t Bit>
int32_t ReadLockFlag(const CorvaneFileInformation* information) {
  return ReadFlag<kLockOwner, lock_owner_reply::kFlags, uint32_t, Bit>(information);
}

// The lock owner's identifiers answer a null object with 2007, like the
// client's identifier getters.
template <size_t Offset>
int32_t ReadLockOwnerIdentifier(const CorvaneFileInformation* information) {
  // The last argument replaces the default null answer of -1. The field is 16 bits widened with
  // zeros, so it yields 0 to 65535.
  return ReadNumber<kLockOwner, Offset, uint16_t, int32_t, CORVANE_STATUS_INVALID_POINTER>(information);
}

// A text field of fixed length: the copy holds at most Length - 1
// characters, and a buffer smaller than the field is refused.
template <auto Reply, size_t Offset, size_t Length>
CorvaneStatusCode CopyTextField(CorvaneFileInformation* information, char* buffer, int32_t size) {
  static_assert(Offset + Length <= ReplySize(Reply), "text field lies outside its reply");
  // Without an object there is nowhere to record the status, so it is only returned. A null buffer
  // must be refused here too, because CopyReplyName writes to it unchecked.
  if (information == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (buffer == nullptr) return StoreStatus(information, CORVANE_STATUS_INVALID_POINTER);
  // With a Length of 8 and a size of 20, bytes 0 to 7 are written, byte 7 is always NUL and bytes
  // 8 to 19 keep their contents. A size of 7 gives 2002 even when the text itself is short.
  return CopyReplyName(information, (information->*Reply) + Offset, Length, buffer, size, Length - 1);
}

// The raw flags, for getters that test one bit before they interpret others. It takes a reference,
// so callers check for null first.
uint32_t LockFlags(const CorvaneFileInformation& information) {
  return LoadReplyField<kLockOwner, lock_owner_reply::kFlags, uint32_t>(information);
}

}  // namespace

extern "C" {

// Widening with zeros keeps stored positions apart from the null answer: 0xFFFFFFFF comes back as
// 4294967295, not -1.
int64_t CorvaneFileInformationGetDuplicateRecordConflictCursorPosition(const CorvaneFileInformation* information) {
  return ReadCursorPosition<kConflict, conflict_reply::kCursorPosition>(information);
}

// This index is an unsigned 16-bit field, unlike the lock owner's index, which is read as a signed
// 32-bit one.
CorvaneIndex CorvaneFileInformationGetDuplicateRecordConflictIndex(const CorvaneFileInformation* information) {
  return ReadIndex<kConflict, conflict_reply::kIndex, uint16_t>(information);
}

// The 32 bits are returned unchanged in a signed type, so a stored value of 0x80000000 or more
// comes back negative. The same holds for the other 32-bit numbers read through ReadNumber into
// int32_t.
int32_t CorvaneFileInformationGetIdentifier(const CorvaneFileInformation* information) {
  return ReadNumber<kHandle, handle_reply::kIdentifier, uint32_t>(information);
}

int32_t CorvaneFileInformationGetHandleCount(const CorvaneFileInformation* information) {
  return ReadNumber<kHandle, handle_reply::kHandleCount, uint32_t>(information);
}

// The number is passed on as the reply holds it, with no conversion to a calendar time.
int32_t CorvaneFileInformationGetOpenTimestamp(const CorvaneFileInformation* information) {
  return ReadNumber<kHandle, handle_reply::kOpenTimestamp, uint32_t>(information);
}

int32_t CorvaneFileInformationGetUsageCount(const CorvaneFileInformation* information) {
  return ReadNumber<kHandle, handle_reply::kUsageCount, uint32_t>(information);
}

// This and the handle flag getters after it test bits of one field filled by a single request, so
// their answers belong to the same moment. None of them asks the engine again.
int32_t CorvaneFileInformationGetExplicitLocks(const CorvaneFileInformation* information) {
  return ReadHandleFlag<handle_reply::kFlagExplicitLocks>(information);
}

int32_t CorvaneFileInformationGetClientTransactions(const CorvaneFileInformation* information) {
  return ReadHandleFlag<handle_reply::kFlagClientTransactions>(information);
}

int32_t CorvaneFileInformationGetReadOnly(const CorvaneFileInformation* information) {
  return ReadHandleFlag<handle_reply::kFlagReadOnly>(information);
}

int32_t CorvaneFileInformationGetContinuousOperation(const CorvaneFileInformation* information) {
  return ReadHandleFlag<handle_reply::kFlagContinuousOperation>(information);
}

int32_t CorvaneFileInformationGetReferentialIntegrityConstraints(const CorvaneFileInformation* information) {
  return ReadHandleFlag<handle_reply::kFlagReferentialIntegrity>(information);
}

int32_t CorvaneFileInformationGetWrongOwner(const CorvaneFileInformation* information) {
  return ReadHandleFlag<handle_reply::kFlagWrongOwner>(information);
}

// The object is not const because an unknown pattern is recorded in it. A match leaves the earlier
// status in place, so a stored status alone does not show that this call failed.
CorvaneOwnerMode CorvaneFileInformationGetOwnerMode(CorvaneFileInformation* information) {
  // The mask removes the unrelated handle flags before the lookup; since rows are matched by
  // equality, one stray bit would make every row fail.
  return ReadEnumeration<kHandle, handle_reply::kFlags, uint32_t, handle_reply::kMaskOwnerMode>(information,
                                                                                                kOwnerModes);
}

// The gateway numbers are unsigned 16-bit fields, so -1 can only mean a null object.
int32_t CorvaneFileInformationGetGatewayMajorVersion(const CorvaneFileInformation* information) {
  return ReadNumber<kGateway, gateway_reply::kMajorVersion, uint16_t>(information);
}

int32_t CorvaneFileInformationGetGatewayMinorVersion(const CorvaneFileInformation* information) {
  return ReadNumber<kGateway, gateway_reply::kMinorVersion, uint16_t>(information);
}

int32_t CorvaneFileInformationGetGatewayPatchLevel(const CorvaneFileInformation* information) {
  return ReadNumber<kGateway, gateway_reply::kPatchLevel, uint16_t>(information);
}

// The platform is the reply's own number, not looked up in a table of library values.
int32_t CorvaneFileInformationGetGatewayPlatform(const CorvaneFileInformation* information) {
  return ReadNumber<kGateway, gateway_reply::kPlatform, uint16_t>(information);
}

// The buffer needs at least kNameLength bytes whatever the name's actual length. Both success and
// failure replace the object's stored status, unlike the number getters.
CorvaneStatusCode CorvaneFileInformationGetGatewayName(CorvaneFileInformation* information, char* buffer,
                                                       int32_t size) {
  return CopyTextField<kGateway, gateway_reply::kName, gateway_reply::kNameLength>(information, buffer, size);
}

int32_t CorvaneFileInformationGetLockOwnerServiceAgentIdentifier(const CorvaneFileInformation* information) {
  return ReadLockOwnerIdentifier<lock_owner_reply::kServiceAgentIdentifier>(information);
}

int32_t CorvaneFileInformationGetLockOwnerClientIdentifier(const CorvaneFileInformation* information) {
  return ReadLockOwnerIdentifier<lock_owner_reply::kClientIdentifier>(information);
}

int32_t CorvaneFileInformationGetLockOwnerImplicitLock(const CorvaneFileInformation* information) {
  return ReadLockFlag<lock_owner_reply::kFlagImplicitLock>(information);
}

int32_t CorvaneFileInformationGetLockOwnerFileLock(const CorvaneFileInformation* information) {
  return ReadLockFlag<lock_owner_reply::kFlagFileLock>(information);
}

int32_t CorvaneFileInformationGetLockOwnerRecordLock(const CorvaneFileInformation* information) {
  return ReadLockFlag<lock_owner_reply::kFlagRecordLock>(information);
}

int32_t CorvaneFileInformationGetLockOwnerSameProcess(const CorvaneFileInformation* information) {
  return ReadLockFlag<lock_owner_reply::kFlagSameProcess>(information);
}

int32_t CorvaneFileInformationGetLockOwnerWriteNoWait(const CorvaneFileInformation* information) {
  return ReadLockFlag<lock_owner_reply::kFlagWriteNoWait>(information);
}

int32_t CorvaneFileInformationGetLockOwnerWriteHold(const CorvaneFileInformation* information) {
  return ReadLockFlag<lock_owner_reply::kFlagWriteHold>(information);
}

CorvaneLockMode CorvaneFileInformationGetLockOwnerExplicitLockMode(CorvaneFileInformation* information) {
  if (information == nullptr) return CORVANE_NO_VALUE;
  const uint32_t flags = LockFlags(*information);
  // This bit has to be tested first: mode bits of 0 also match the single-wait row, so without the
  // test a file with no explicit lock would be reported as locked with single wait.
  if ((flags & lock_owner_reply::kFlagExplicitLock) == 0) return CORVANE_LOCK_MODE_NONE;
  return MatchPattern(information, flags & lock_owner_reply::kMaskExplicitLockMode, kExplicitLockModes);
}

CorvanePageLockType CorvaneFileInformationGetLockOwnerPageLockType(CorvaneFileInformation* information) {
  if (information == nullptr) return CORVANE_NO_VALUE;
  const uint32_t flags = LockFlags(*information);
  // Without a page lock the type bits are not looked at, and the answer is a valid NONE rather
  // than an error.
  if ((flags & lock_owner_reply::kFlagPageLock) == 0) return CORVANE_PAGE_LOCK_TYPE_NONE;
  for (const EnginePattern& type : kPageLockTypes) {
    // A bit test rather than equality, so several set bits are accepted: data page and index page
    // together give data page, the earlier row.
    if ((flags & type.engineValue) != 0) return type.value;
  }
  // Reached when a page lock is reported with none of the three type bits. The outcome matches
  // that of MatchPattern for an unknown pattern.
  StoreStatus(information, CORVANE_STATUS_INVALID_OPTION);
  return CORVANE_NO_VALUE;
}

int32_t CorvaneFileInformationGetLockOwnerTimeInTransaction(const CorvaneFileInformation* information) {
  return ReadNumber<kLockOwner, lock_owner_reply::kTimeInTransaction, uint32_t>(information);
}

// Read as signed, so a negative index in the reply keeps its sign: 0xFFFFFFFF gives -1.
CorvaneIndex CorvaneFileInformationGetLockOwnerIndex(const CorvaneFileInformation* information) {
  return ReadIndex<kLockOwner, lock_owner_reply::kIndex, int32_t>(information);
}

int32_t CorvaneFileInformationGetLockOwnerTransactionLevel(const CorvaneFileInformation* information) {
  return ReadNumber<kLockOwner, lock_owner_reply::kTransactionLevel, uint32_t>(information);
}

CorvaneStatusCode CorvaneFileInformationGetLockOwnerName(CorvaneFileInformation* information, char* buffer,
                                                         int32_t size) {
  return CopyTextField<kLockOwner, lock_owner_reply::kName, lock_owner_reply::kNameLength>(information, buffer, size);
}

// The length limit is that of this reply's own field, so a buffer size that suits the gateway or
// lock owner name need not suit this one.
CorvaneStatusCode CorvaneFileInformationGetReferentialIntegrityFileName(CorvaneFileInformation* information,
                                                                        char* buffer, int32_t size) {
  return CopyTextField<kIntegrity, integrity_reply::kFileName, integrity_reply::kFileNameLength>(information, buffer,
                                                                                                 size);
}

int32_t CorvaneFileInformationGetReferentialIntegrityOperationCode(const CorvaneFileInformation* information) {
  return ReadNumber<kIntegrity, integrity_reply::kOperationCode, uint32_t>(information);
}

int64_t CorvaneFileInformationGetReferentialIntegrityCursorPosition(const CorvaneFileInformation* information) {
  return ReadCursorPosition<kIntegrity, integrity_reply::kCursorPosition>(information);
}

}  // extern "C"
