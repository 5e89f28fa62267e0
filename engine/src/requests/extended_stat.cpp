// The extended stat (65): a request that starts with "ExSt" and a
// subfunction, answered in the same data buffer with one of eight replies.
// A reply is written only when the whole of it fits the data length given;
// nothing is ever written past it.
#include <cstring>
#include <string>

#include "entry/operations.h"
#include "handles/handles.h"
#include "locks/record_locks.h"
#include "owners/owner_access.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "server/server.h"

#ifndef CORVANE_VERSION_MAJOR
#define CORVANE_VERSION_MAJOR 0
#endif
#ifndef CORVANE_VERSION_MINOR
#define CORVANE_VERSION_MINOR 0
#endif
#ifndef CORVANE_VERSION_PATCH
#define CORVANE_VERSION_PATCH 0
#endif

namespace corvane::engine {

namespace {

// The gateway: this engine, with the version numbers of the build (those of
// the version reply) and the platform it runs on.
constexpr char kGatewayName[] = "Corvane embedded engine";
constexpr uint16_t kPlatformLinux = 1;
static_assert(sizeof kGatewayName <= gateway_reply::kNameLength);

// Our files are single files: one segment.
constexpr uint32_t kSegmentTotal = 1;

uint32_t ReplySize(uint32_t subfunction, const Handle& handle) {
  switch (subfunction) {
    case extended_stat::kSegmentFiles:
      return static_cast<uint32_t>(segment_reply::kEntries + segment_reply::kEntryLengthSize + handle.name.size() + 1);
    case extended_stat::kSystemIndex:
      return extended_stat::kSystemIndexSize;
    case extended_stat::kDuplicateConflict:
      return extended_stat::kDuplicateConflictSize;
    case extended_stat::kHandle:
      return extended_stat::kHandleSize;
    case extended_stat::kGateway:
      return extended_stat::kGatewaySize;
    case extended_stat::kLockOwner:
      return extended_stat::kLockOwnerSize;
    case extended_stat::kSecurity:
      return static_cast<uint32_t>(security_reply::kNames);  // the five names are empty
    case extended_stat::kReferentialIntegrity:
      return extended_stat::kReferentialIntegritySize;
    default:
      return 0;
  }
}

// The name the file was opened by (resolved against the client's
// directory). The entry's length counts the name's terminating zero, which
// readers of the entry overwrite with their own terminator.
void WriteSegmentFiles(const Handle& handle, uint8_t* out) {
  const std::string& name = handle.name;
  StoreU32(out, segment_reply::kSegmentTotal, kSegmentTotal);
  StoreU32(out, segment_reply::kEntryCount, 1);
  StoreU32(out, segment_reply::kEntries, static_cast<uint32_t>(name.size() + 1));
  std::memcpy(out + segment_reply::kEntries + segment_reply::kEntryLengthSize, name.c_str(), name.size() + 1);
}

// No system index. Loggable: every change is durable when its LMDB
// transaction commits (the engine never turns synchronous commits off), so
// a crash loses no committed change, which is what a logged file promises.
void WriteSystemIndex(uint8_t* out) { StoreU8(out, system_index_reply::kLoggable, 1); }

void WriteConflict(const Handle& handle, uint8_t* out) {
  StoreU32(out, conflict_reply::kCursorPosition, handle.stats.conflictAddress);
  StoreU16(out, conflict_reply::kIndex, handle.stats.conflictIndex);
}

// The facts a handle's backend keeps: its locks, the holder of the lock its
// last refused request met, and the handles this process has open on its
// file.
bool HoldsLocks(const Handle& handle) {
  return handle.server ? server::ServerHandleHoldsLocks(handle) : HandleHoldsAnyLock(handle);
}

bool LastConflict(const Handle& handle, LockOwnerInfo& owner) {
  return handle.server ? server::ServerLastConflict(handle, owner) : LockOwnerOfLastConflict(handle, owner);
}

uint32_t HandlesOnFile(const Handle& handle) {
  return handle.server ? server::ServerHandlesOnFile(handle)
                       : static_cast<uint32_t>(OpenHandleCount(*handle.environment));
}

void WriteHandle(const Handle& handle, const Transaction* transaction, uint8_t* out) {
  uint32_t flags = OwnerHandleFlags(handle) & (handle_reply::kMaskOwnerMode | handle_reply::kFlagWrongOwner);
  if (HoldsLocks(handle)) flags |= handle_reply::kFlagExplicitLocks;
  if (transaction != nullptr) flags |= handle_reply::kFlagClientTransactions;
  if (handle.readOnly) flags |= handle_reply::kFlagReadOnly;
  if (handle.stats.continuousOperation) flags |= handle_reply::kFlagContinuousOperation;
  StoreU32(out, handle_reply::kIdentifier, handle.slot);
  StoreU32(out, handle_reply::kHandleCount, HandlesOnFile(handle));
  StoreU32(out, handle_reply::kOpenTimestamp, handle.stats.openTime);
  StoreU32(out, handle_reply::kUsageCount, handle.stats.usageCount);
  StoreU32(out, handle_reply::kFlags, flags);
}

void WriteGateway(uint8_t* out) {
  StoreU16(out, gateway_reply::kMajorVersion, CORVANE_VERSION_MAJOR);
  StoreU16(out, gateway_reply::kMinorVersion, CORVANE_VERSION_MINOR);
  StoreU16(out, gateway_reply::kPatchLevel, CORVANE_VERSION_PATCH);
  StoreU16(out, gateway_reply::kPlatform, kPlatformLinux);
  std::memcpy(out + gateway_reply::kName, kGatewayName, sizeof kGatewayName);
}

// The owner of the lock that refused the handle's last request with 84 or
// 85; no conflict leaves the reply all zeros. The lock table does not track
// the holder's index (0) nor its time in the transaction (0); a lock taken
// inside a transaction reports transaction level 1.
void WriteLockOwner(const Handle& handle, uint8_t* out) {
  LockOwnerInfo owner;
  if (!LastConflict(handle, owner)) return;
  std::memcpy(out + lock_owner_reply::kServiceAgentIdentifier,
              owner.client.data() + client_block::kServiceAgentIdentifier, 4);
  StoreU32(out, lock_owner_reply::kFlags, LockOwnerFlags(owner));
  StoreU32(out, lock_owner_reply::kTransactionLevel, owner.transaction ? 1 : 0);
}

// No database security: no security flags, no names, and the permissions
// the open grants. A read-only open may open and read; any other open may
// also create, update and delete records, create and drop indexes (alter),
// and the client may create files.
void WriteSecurity(const Handle& handle, uint8_t* out) {
  uint32_t permissions = security_reply::kPermissionOpen;
  if (!handle.readOnly) {
    permissions |= security_reply::kPermissionCreateRecord | security_reply::kPermissionUpdate |
                   security_reply::kPermissionCreateFile | security_reply::kPermissionDelete |
                   security_reply::kPermissionAlter;
  }
  StoreU32(out, security_reply::kPermissions, permissions);
}

}  // namespace

int32_t ExtendedStat(Handle& handle, Transaction* transaction, Request& request) {
  const uint32_t room = request.DataRoom();
  if (room < extended_stat::kRequestSize) return status::kDataLength;
  uint8_t* out = request.data;
  if (std::memcmp(out + extended_stat::kSignature, extended_stat::kSignatureText,
                  sizeof extended_stat::kSignatureText) != 0) {
    return status::kInvalidGetExpression;
  }
  const uint32_t subfunction = LoadU32(out, extended_stat::kSubfunction);
  const uint32_t size = ReplySize(subfunction, handle);
  if (size == 0) return status::kInvalidGetExpression;
  if (subfunction == extended_stat::kSegmentFiles) {
    // The segment request carries three more words; the engine knows the one
    // form the library sends (0, 32, 1) and refuses others rather than guess.
    if (room < extended_stat::kSegmentRequestSize) return status::kDataLength;
    if (LoadU32(out, extended_stat::kSegmentArgument0) != extended_stat::kSegmentArgument0Value ||
        LoadU32(out, extended_stat::kSegmentArgument1) != extended_stat::kSegmentArgument1Value ||
        LoadU32(out, extended_stat::kSegmentArgument2) != extended_stat::kSegmentArgument2Value) {
      return status::kInvalidGetExpression;
    }
  }
  if (room < size) return status::kDataLength;
  std::memset(out, 0, size);
  switch (subfunction) {
    case extended_stat::kSegmentFiles:
      WriteSegmentFiles(handle, out);
      break;
    case extended_stat::kSystemIndex:
      WriteSystemIndex(out);
      break;
    case extended_stat::kDuplicateConflict:
      WriteConflict(handle, out);
      break;
    case extended_stat::kHandle:
      WriteHandle(handle, transaction, out);
      break;
    case extended_stat::kGateway:
      WriteGateway(out);
      break;
    case extended_stat::kLockOwner:
      WriteLockOwner(handle, out);
      break;
    case extended_stat::kSecurity:
      WriteSecurity(handle, out);
      break;
    default:
      break;  // referential integrity: none, all zeros
  }
  *request.dataLength = size;
  return 0;
}

}  // namespace corvane::engine
