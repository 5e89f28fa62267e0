// Security information: the security flags of the handle and of the current
// database, the permissions, and the five names of the security reply.
#include "information/file_information.h"
#include "information/reply_fields.h"

using namespace corvane;
using namespace corvane::security_reply;

namespace {

// Names the reply for the flag readers below, and gives them its size for their compile-time
// bounds check.
constexpr auto kSecurity = &CorvaneFileInformation::securityReply;

// Reads the flags of the handle. The same kFlag constants serve ReadDatabaseSecurity, which
// differs only in the field it reads, so a getter that calls the wrong one still compiles and
// answers for the other subject.
template <uint32_t Bit>
int32_t ReadHandleSecurity(const CorvaneFileInformation* information) {
  return ReadFlag<kSecurity, kHandleFlags, uint32_t, Bit>(information);
}

// Reads the flags of the current database, with the same results as for the handle: 1, 0, or -1
// for a null object.
template <uint32_t Bit>
int32_t ReadDatabaseSecurity(const CorvaneFileInformation* information) {
  return ReadFlag<kSecurity, kDatabaseFlags, uint32_t, Bit>(information);
}

// Permissions have a field and bit constants of their own; a kFlag constant passed here would test
// an unrelated permission bit.
template <uint32_t Bit>
int32_t ReadPermission(const CorvaneFileInformation* information) {
  return ReadFlag<kSecurity, kPermissions, uint32_t, Bit>(information);
}

// Reads entry `name` of the table of 16-bit little-endian lengths. It has no bounds check of its
// own: callers keep `name` below kNameCount, which CopySecurityName ensures when compiled.
uint16_t NameLength(const uint8_t* reply, size_t name) { return LoadU16(reply, kNameLengths + name * kNameLengthSize); }

// Copies security name `Name`. The names lie back to back after the lengths,
// so a name starts where the lengths before it end; lengths that carry a name
// past the reply do not fit it and give 22 rather than a read beyond it. The
// terminator goes at position size - 1, which a size of 0 does not have: such
// a call is refused with 2002 even for an empty name.
template <size_t Name>
CorvaneStatusCode CopySecurityName(CorvaneFileInformation* information, char* buffer, int32_t size) {
  static_assert(Name < kNameCount, "the security reply holds five names");
  // The null object is tested before the null buffer because recording a status needs an object.
  if (information == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (buffer == nullptr) return StoreStatus(information, CORVANE_STATUS_INVALID_POINTER);
  const uint8_t* reply = information->securityReply;
  size_t start = kNames;
  // With lengths 5, 8 and 3, name 0 starts at kNames, name 1 at kNames + 5 and name 2 at kNames +
  // 13. The template argument must therefore be the name's position in the reply, and one wrong
  // length moves every later name.
  for (size_t before = 0; before < Name; ++before) start += NameLength(reply, before);
  const size_t length = NameLength(reply, Name);
  // The lengths come from the reply, so the end is checked at run time. A name that ends exactly
  // at the reply's last byte passes. At most five 16-bit lengths are added, so the sum cannot wrap
  // round.
  if (start + length > extended_stat::kSecuritySize) {
    return StoreStatus(information, CORVANE_STATUS_DATA_LENGTH_ERROR);
  }
  // The size is widened before 1 is subtracted, so even the smallest int32_t cannot overflow;
  // CopyReplyName then refuses it. A size equal to the length is accepted, but the terminator
  // replaces the last byte: with both at 9, byte 8 becomes NUL.
  return CopyReplyName(information, reply + start, length, buffer, size, static_cast<int64_t>(size) - 1);
}

}  // namespace

extern "C" {

// The handle getters from here on each test one bit of the same field. They are independent:
// nothing here makes trusted, implicit and explicit exclude one another, so callers should not
// infer one from another.
int32_t CorvaneFileInformationGetSecurityHandleTrusted(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagTrusted>(information);
}

int32_t CorvaneFileInformationGetSecurityHandleImplicit(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagImplicit>(information);
}

int32_t CorvaneFileInformationGetSecurityHandleExplicit(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagExplicit>(information);
}

int32_t CorvaneFileInformationGetSecurityHandleAuthenticationByDatabase(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagAuthenticationByDatabase>(information);
}

int32_t CorvaneFileInformationGetSecurityHandleAuthorizationByDatabase(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagAuthorizationByDatabase>(information);
}

int32_t CorvaneFileInformationGetSecurityHandleWindowsNamedPipe(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagWindowsNamedPipe>(information);
}

int32_t CorvaneFileInformationGetSecurityHandleWorkgroup(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagWorkgroup>(information);
}

int32_t CorvaneFileInformationGetSecurityHandleCvpasswd(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagCvpasswd>(information);
}

int32_t CorvaneFileInformationGetSecurityHandlePAM(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagPAM>(information);
}

// The three RTSS states are separate bits, not one enumeration, so each is reported as it stands
// even when the reply sets several or none.
int32_t CorvaneFileInformationGetSecurityHandleRTSSComplete(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagRTSSComplete>(information);
}

int32_t CorvaneFileInformationGetSecurityHandleRTSSPreauthorized(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagRTSSPreauthorized>(information);
}

int32_t CorvaneFileInformationGetSecurityHandleRTSSDisabled(const CorvaneFileInformation* information) {
  return ReadHandleSecurity<kFlagRTSSDisabled>(information);
}

// From here the same bits are read from the current database's field, so an answer may differ from
// that of the matching handle getter for the same object.
int32_t CorvaneFileInformationGetSecurityCurrentDatabaseTrusted(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagTrusted>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseImplicit(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagImplicit>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseExplicit(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagExplicit>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseAuthenticationByDatabase(
    const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagAuthenticationByDatabase>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseAuthorizationByDatabase(
    const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagAuthorizationByDatabase>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseWindowsNamedPipe(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagWindowsNamedPipe>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseWorkgroup(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagWorkgroup>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseCvpasswd(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagCvpasswd>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabasePAM(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagPAM>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseRTSSComplete(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagRTSSComplete>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseRTSSPreauthorized(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagRTSSPreauthorized>(information);
}

int32_t CorvaneFileInformationGetSecurityCurrentDatabaseRTSSDisabled(const CorvaneFileInformation* information) {
  return ReadDatabaseSecurity<kFlagRTSSDisabled>(information);
}

// Each permission getter reports its own bit only and does not derive one right from another.
// Callers should compare with 1, because the -1 for a null object also counts as true in a plain
// condition.
int32_t CorvaneFileInformationGetSecurityPermissionOpen(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionOpen>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionRead(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionRead>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionCreateRecord(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionCreateRecord>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionUpdate(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionUpdate>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionCreateFile(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionCreateFile>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionDelete(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionDelete>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionExecute(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionExecute>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionAlter(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionAlter>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionRefer(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionRefer>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionCreateView(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionCreateView>(information);
}

int32_t CorvaneFileInformationGetSecurityPermissionCreateStoredProcedure(const CorvaneFileInformation* information) {
  return ReadPermission<kPermissionCreateStoredProcedure>(information);
}

// No rights: not one of the 32 permission bits is set.
int32_t CorvaneFileInformationGetSecurityPermissionNoRights(const CorvaneFileInformation* information) {
  // Tested apart from the field, so that a null object is not reported as having no rights.
  if (information == nullptr) return -1;
  // The whole field is compared, not just the bits that have getters. If a bit without a getter is
  // set, this gives 0 although every permission getter may give 0 as well.
  return LoadReplyField<kSecurity, kPermissions, uint32_t>(*information) == 0 ? 1 : 0;
}

// For the security names the smallest accepted size follows from the length in the reply, not from
// a fixed field, and is never below 1. The outcome, good or bad, is stored in the object.
CorvaneStatusCode CorvaneFileInformationGetSecurityHandleDatabaseName(CorvaneFileInformation* information, char* buffer,
                                                                      int32_t size) {
  return CopySecurityName<kHandleDatabaseName>(information, buffer, size);
}

CorvaneStatusCode CorvaneFileInformationGetSecurityHandleTableName(CorvaneFileInformation* information, char* buffer,
                                                                   int32_t size) {
  return CopySecurityName<kHandleTableName>(information, buffer, size);
}

CorvaneStatusCode CorvaneFileInformationGetSecurityHandleUserName(CorvaneFileInformation* information, char* buffer,
                                                                  int32_t size) {
  return CopySecurityName<kHandleUserName>(information, buffer, size);
}

// The current database's name is a separate entry from the handle's database name, with its own
// length, so the two may differ in text and in the room they need.
CorvaneStatusCode CorvaneFileInformationGetSecurityCurrentDatabaseName(CorvaneFileInformation* information,
                                                                       char* buffer, int32_t size) {
  return CopySecurityName<kCurrentDatabaseName>(information, buffer, size);
}

// Finding this name adds up the lengths of the entries before it, so a bad earlier length can make
// this call fail with 22 while a getter for an earlier name still succeeds.
CorvaneStatusCode CorvaneFileInformationGetSecurityCurrentUserName(CorvaneFileInformation* information, char* buffer,
                                                                   int32_t size) {
  return CopySecurityName<kCurrentUserName>(information, buffer, size);
}

}  // extern "C"
