// Owners on open files: admission at open, set and remove owner, and the
// sealing and opening of record bytes for the encryption modes.
#include "owners/owner_access.h"

#include <sodium.h>

#include <cstring>
#include <shared_mutex>
#include <string_view>

#include "entry/client_sessions.h"
#include "entry/request.h"
#include "handles/handles.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "storage/environment.h"
#include "storage/record_envelope.h"
#include "transactions/transactions.h"

namespace corvane::engine {

namespace {

using status::kInvalidOwner;
using status::kOutOfMemory;
using status::kOwnerAlreadySet;
// The short set-owner form takes names of at most 8 bytes; the long-name
// form takes any length the data buffer holds.
constexpr size_t kShortOwnerName = 8;

MDB_val OwnerKey() { return MDB_val{sizeof kMetaOwner - 1, const_cast<char*>(kMetaOwner)}; }

int32_t PutStatus(int rc) { return rc == MDB_MAP_FULL ? kMapFullRetry : StatusFromLmdb(rc); }

// The owner name of a request: the data buffer up to its first zero byte, or
// all of the data length when it holds none. Nothing past the length is read.
std::string_view OwnerName(const Request& request) {
  if (request.data == nullptr) return {};
  const uint32_t room = request.DataRoom();
  const void* end = std::memchr(request.data, 0, room);
  const size_t length = end != nullptr ? static_cast<const uint8_t*>(end) - request.data : room;
  return std::string_view(reinterpret_cast<const char*>(request.data), length);
}

// The owner metadata in `txn`: 0 with `found` set, or 2.
int32_t ReadOwner(MDB_txn* txn, const Environment& environment, bool& found, MDB_val& value) {
  MDB_val key = OwnerKey();
  const int rc = mdb_get(txn, environment.meta, &key, &value);
  found = rc == 0;
  return rc == 0 || rc == MDB_NOTFOUND ? 0 : status::kInputOutput;
}

bool SameStamp(const MDB_val& value, const std::string& stamp) {
  return value.mv_size == stamp.size() && std::memcmp(value.mv_data, stamp.data(), stamp.size()) == 0;
}

// How a file keeps its records: its format, and for a sealed form the key,
// the file's identifier and the versions sub-database.
struct RecordForm {
  uint32_t format = 0;
  const RecordKey* key = nullptr;  // null: plain records
  const FileIdentifier* identifier = nullptr;
  MDB_dbi versions = 0;
};

RecordForm FormOf(const Environment& environment, const OwnerView& view) {
  return RecordForm{environment.format, view.hasKey ? &view.key : nullptr, &environment.identifier,
                    environment.versions};
}

// Replaces `record` (the bytes stored at `address`) by the record they
// hold: in place for a plain envelope, opened into `buffer` for a sealed
// one. 0, or 2 for bytes that are damaged, moved, rolled back or not
// sealed with this key.
int32_t OpenStored(MDB_txn* txn, const RecordForm& form, uint32_t address, MDB_val& record, std::string& buffer) {
  const auto* bytes = static_cast<const uint8_t*>(record.mv_data);
  if (form.format < kFormatWithRecordEnvelopes) {
    if (form.key == nullptr) return 0;  // bare
    if (!OpenRecord(*form.key, address, bytes, record.mv_size, buffer)) return status::kInputOutput;
  } else if (form.key == nullptr) {
    return OpenPlainEnvelope(address, record) ? 0 : status::kInputOutput;
  } else {
    // The version kept for the address must be the one the record carries,
    // and the seal must hold for address, file and version together.
    uint64_t expected = 0, carried = 0;
    bool found = false;
    if (LoadVersion(txn, form.versions, address, expected, found) != 0 || !found || !EnvelopeVersion(record, carried) ||
        carried != expected) {
      return status::kInputOutput;
    }
    const SealBinding binding{address, *form.identifier, expected};
    if (!OpenRecord(*form.key, binding, bytes + envelope::kSealedRecord, record.mv_size - envelope::kSealedRecord,
                    buffer)) {
      return status::kInputOutput;
    }
  }
  record = MDB_val{buffer.size(), buffer.data()};
  return 0;
}

// The bytes to store for `record` (the record's own bytes) at `address`:
// `record` is replaced by them, built in `buffer` (not the record's own).
// A sealed record's version goes one up (1 for a new one) in the same
// write. 0, 101, or an LMDB status.
int32_t MakeStored(MDB_txn* txn, const RecordForm& form, uint32_t address, MDB_val& record, std::string& buffer,
                   uint64_t* given = nullptr) {
  if (given != nullptr) *given = 0;
  const auto* bytes = static_cast<const uint8_t*>(record.mv_data);
  if (form.format < kFormatWithRecordEnvelopes) {
    if (form.key == nullptr) return 0;  // bare
    if (!SealRecord(*form.key, address, bytes, record.mv_size, buffer)) return kOutOfMemory;
  } else if (form.key == nullptr) {
    if (!WrapPlainRecord(address, bytes, record.mv_size, buffer)) return kOutOfMemory;
  } else {
    uint64_t version = 0;
    bool found = false;
    if (LoadVersion(txn, form.versions, address, version, found) != 0) return status::kInputOutput;
    ++version;
    if (given != nullptr) {
      *given = version;
    } else {
      const int32_t stored = PutStatus(StoreVersion(txn, form.versions, address, version));
      if (stored != 0) return stored;
    }
    const SealBinding binding{address, *form.identifier, version};
    if (!SealRecord(*form.key, binding, bytes, record.mv_size, buffer, envelope::kSealedRecord)) {
      return kOutOfMemory;
    }
    StoreU64(reinterpret_cast<uint8_t*>(buffer.data()), envelope::kVersion, version);
  }
  record = MDB_val{buffer.size(), buffer.data()};
  return 0;
}

// Takes the handle to the environment of the file written afresh.
void JoinEnvironment(Handle& handle) {
  JoinFile(handle);
  handle.read.definition.reset();
  handle.read.definitionVersion = 0;  // the next request takes the new file's definition and cursors
  handle.read.metadataChecked = 0;
  handle.read.cursorsStale = true;
}

// An owner change that must leave no record's plain bytes (or, removing
// an owner, no sealing key) anywhere in the file: the file is written
// afresh with every record in the form `to` (the copy's own identifier and
// versions bound in), put in place in one rename, and the handle carries on
// with the copy. Needs the file to itself (85 otherwise; other opens answer
// 85 meanwhile). 0 or a status; on a failure before the copy is in place
// the file is as it was.
int32_t RewriteWithOwner(Handle& handle, const std::string& owner, const RecordKey* key) {
  Environment& environment = *handle.environment;
  int32_t result = TakeSoleUse(environment);
  if (result != 0) return result;
  int token = 0;
  result = AcquireWriter(environment, &token, false);
  if (result != 0) {
    GiveUpSoleUse(environment);
    return result;
  }
  OwnerView& view = handle.owner;
  // Another process may have changed the owner since this handle looked.
  {
    std::shared_lock<Gate> gate(environment.gate);
    MDB_txn* txn = nullptr;
    result = StatusFromLmdb(BeginReadTransaction(environment.env, &txn));
    if (result == 0) {
      result = CheckOwnerCurrent(handle, txn);
      mdb_txn_abort(txn);
    }
  }
  const RecordForm from = FormOf(environment, view);
  RewrittenCopy copy;
  if (result == 0) {
    result = WriteRewrittenCopy(
        environment, owner,
        [&](MDB_txn* source, MDB_txn* target, MDB_dbi versions, const FileIdentifier& identifier, uint32_t address,
            MDB_val& record) {
          const RecordForm to{kFormatWithRecordEnvelopes, key, &identifier, versions};
          const int32_t opened = OpenStored(source, from, address, record, view.plain);
          return opened != 0 ? opened : MakeStored(target, to, address, record, view.sealed);
        },
        copy);
  }
  sodium_memzero(view.plain.data(), view.plain.size());
  view.plain.clear();
  view.sealed.clear();
  ReleaseWriter(environment, &token);
  if (result != 0) {
    GiveUpSoleUse(environment);
    return result;
  }
  LeaveFile(handle);
  result = PutCopyInPlace(handle.environment, copy);
  if (!handle.environment) {
    CloseHandle(handle, true);  // the copy is in place, but could not be opened again
    return result;
  }
  JoinEnvironment(handle);
  if (result != 0) GiveUpSoleUse(*handle.environment);  // the rename failed: the old file goes on
  return result;
}

}  // namespace

int32_t CheckOwnerCurrent(Handle& handle, MDB_txn* txn) {
  OwnerView& view = handle.owner;
  const bool snapshot = txn == handle.read.txn;
  const uint64_t id = mdb_txn_id(txn);
  if (snapshot && id != 0 && view.checkedSnapshot == id) return 0;
  bool found = false;
  MDB_val value;
  const int32_t result = ReadOwner(txn, *handle.environment, found, value);
  if (result != 0) return result;
  if (found ? !SameStamp(value, view.stamp) : !view.stamp.empty()) return kInvalidOwner;
  if (snapshot) view.checkedSnapshot = id;
  return 0;
}

int32_t AdmitOwner(Environment& environment, const Request& request, OwnerView& view) {
  std::string stamp;
  {
    std::shared_lock<Gate> gate(environment.gate);
    MDB_txn* txn = nullptr;
    int rc = BeginReadTransaction(environment.env, &txn);
    if (rc == MDB_MAP_RESIZED) {
      gate.unlock();
      GrowMap(environment, 0);  // another process grew the file
      gate.lock();
      rc = BeginReadTransaction(environment.env, &txn);
    }
    if (rc != 0) return StatusFromLmdb(rc);
    bool found = false;
    MDB_val value;
    const int32_t result = ReadOwner(txn, environment, found, value);
    if (result == 0 && found) stamp.assign(static_cast<const char*>(value.mv_data), value.mv_size);
    mdb_txn_abort(txn);
    if (result != 0) return result;
  }
  return AdmitStamp(stamp, request, view);
}

int32_t AdmitStamp(const std::string& stamp, const Request& request, OwnerView& view) {
  view = OwnerView{};
  view.stamp = stamp;
  if (view.stamp.empty()) return 0;  // no owner: any name is ignored
  OwnerProtection protection;
  if (!ParseOwnerProtection(reinterpret_cast<const uint8_t*>(view.stamp.data()), view.stamp.size(), protection)) {
    return status::kInputOutput;
  }
  view.mode = protection.mode;
  // The verifier runs for every open of an owned file, with or without a
  // name, and does the same work for every guess.
  const bool rightName = VerifyOwnerName(protection, OwnerName(request));
  if (!rightName) {
    if (!OwnerModeAllowsRead(protection.mode)) return kInvalidOwner;
    view.wrongOwner = true;
  }
  if (OwnerModeEncrypts(protection.mode)) {
    // Mode 4 keeps its key in the file; mode 3 derives it from the name.
    const bool keyed = protection.mode == owner_mode::kEncryptionRead
                           ? StoredRecordKey(protection, view.key)
                           : DeriveRecordKey(protection, OwnerName(request), view.key);
    if (!keyed) return kOutOfMemory;
    view.hasKey = true;
  }
  return 0;
}

int32_t PlainRecord(Handle& handle, MDB_txn* txn, uint32_t address, MDB_val& record) {
  int32_t result = CheckOwnerCurrent(handle, txn);
  if (result != 0) return result;
  const Environment& environment = *handle.environment;
  OwnerView& view = handle.owner;
  result = OpenStored(txn, FormOf(environment, view), address, record, view.plain);
  if (result != 0) return result;
  // Every reader of a record takes its fixed part for granted.
  return record.mv_size < environment.fixedLength ? status::kInputOutput : 0;
}

int32_t StoredRecord(Handle& handle, MDB_txn* txn, uint32_t address, MDB_val& record, uint64_t* version) {
  const int32_t result = CheckOwnerCurrent(handle, txn);
  if (result != 0) return result;
  OwnerView& view = handle.owner;
  return MakeStored(txn, FormOf(*handle.environment, view), address, record, view.sealed, version);
}

int32_t CheckIndexedRecord(Handle& handle, const IndexDefinition& index, const MDB_val& entryKey,
                           const MDB_val& record) {
  if (index.directForm != DirectForm::kNone && !index.nullAll && !index.nullAny) {
    // One segment of a direct form, no null values to keep out: its key
    // made on the stack.
    const SegmentSpec& segment = index.segments.front();
    uint8_t key[limits::kSegmentLength];
    EncodeDirect(index.directForm, segment, static_cast<const uint8_t*>(record.mv_data) + segment.position - 1, key);
    const bool same = entryKey.mv_size == segment.length && std::memcmp(key, entryKey.mv_data, segment.length) == 0;
    return same ? 0 : status::kInputOutput;
  }
  std::string& key = handle.owner.indexKey;
  if (!BuildRecordKey(index, static_cast<const uint8_t*>(record.mv_data), key)) return status::kInputOutput;
  const bool same = key.size() == entryKey.mv_size && std::memcmp(key.data(), entryKey.mv_data, key.size()) == 0;
  return same ? 0 : status::kInputOutput;
}

int32_t ForgetStoredRecord(Handle& handle, MDB_txn* txn, uint32_t address) {
  const Environment& environment = *handle.environment;
  if (!handle.owner.hasKey || environment.format < kFormatWithRecordEnvelopes) return 0;
  return PutStatus(ForgetVersion(txn, environment.versions, address));
}

int32_t PrepareNewOwner(const Handle& handle, bool inTransaction, const Request& request, NewOwner& owner) {
  // The change of owner (and the sealing of every record) takes effect for
  // the whole file at once: not inside a client transaction.
  if (inTransaction) return status::kOperationNotAllowed;
  const OwnerView& view = handle.owner;
  if (view.wrongOwner) return kInvalidOwner;
  if (handle.readOnly) return status::kAccessDenied;
  const int32_t requestedMode = op::OwnerModeOfKeyNumber(request.keyNumber);
  if (requestedMode < op::kLowestOwnerMode || requestedMode > op::kHighestOwnerMode) {
    return status::kInvalidFunction;
  }
  owner.mode = static_cast<uint8_t>(requestedMode);
  const std::string_view name = OwnerName(request);
  if (name.empty()) return kInvalidOwner;
  if (request.base == op::kSetOwner && name.size() > kShortOwnerName) return status::kDataLength;
  if (!view.stamp.empty()) return kOwnerAlreadySet;

  // The slow derivations run before any lock is taken.
  OwnerProtection protection;
  if (!CreateOwnerProtection(name, owner.mode, protection)) return kOutOfMemory;
  owner.encrypts = OwnerModeEncrypts(owner.mode);
  if (owner.encrypts) {
    const bool keyed = owner.mode == owner_mode::kEncryptionRead ? StoredRecordKey(protection, owner.key)
                                                                 : DeriveRecordKey(protection, name, owner.key);
    if (!keyed) return kOutOfMemory;
  }
  owner.stamp = SerializeOwnerProtection(protection);
  return owner.stamp.empty() ? kOutOfMemory : 0;
}

void AdoptNewOwner(Handle& handle, NewOwner& owner) {
  RememberOwnerProof(handle.client, owner.stamp);
  OwnerView& view = handle.owner;
  view.mode = owner.mode;
  view.wrongOwner = false;
  view.hasKey = owner.encrypts;
  view.key = std::move(owner.key);
  view.stamp = std::move(owner.stamp);
  view.checkedSnapshot = 0;
}

int32_t CheckOwnerRemoval(const Handle& handle, bool inTransaction) {
  if (inTransaction) return status::kOperationNotAllowed;
  if (handle.owner.wrongOwner) return kInvalidOwner;
  if (handle.readOnly) return status::kAccessDenied;
  return 0;
}

int32_t SetOwner(Handle& handle, Transaction* transaction, Request& request) {
  NewOwner owner;
  int32_t result = PrepareNewOwner(handle, transaction != nullptr, request, owner);
  if (result != 0) return result;
  const std::string& stamp = owner.stamp;
  if (owner.encrypts) {
    result = RewriteWithOwner(handle, stamp, &owner.key);
  } else {
    Environment& environment = *handle.environment;
    result = RunWrite(environment, [&](MDB_txn* txn) -> int32_t {
      bool found = false;
      MDB_val value;
      const int32_t status = ReadOwner(txn, environment, found, value);
      if (status != 0) return status;
      if (found) return kOwnerAlreadySet;  // set meanwhile by another process
      NoteMetadataChange(environment, txn);
      MDB_val ownerKey = OwnerKey();
      MDB_val ownerValue{stamp.size(), const_cast<char*>(stamp.data())};
      return PutStatus(mdb_put(txn, environment.meta, &ownerKey, &ownerValue, 0));
    });
  }
  if (result != 0) return result;
  AdoptNewOwner(handle, owner);
  return 0;
}

int32_t ClearOwner(Handle& handle, Transaction* transaction, Request& request) {
  (void)request;  // operation 30 carries no name: the handle's admission decides
  const int32_t refused = CheckOwnerRemoval(handle, transaction != nullptr);
  if (refused != 0) return refused;
  OwnerView& view = handle.owner;
  // An encrypting owner goes with a file written afresh in plain records:
  // neither the sealed bytes nor the owner's key material stay behind.
  if (view.hasKey) {
    const int32_t result = RewriteWithOwner(handle, std::string(), nullptr);
    if (result == 0) view = OwnerView{};
    return result;
  }
  Environment& environment = *handle.environment;
  const int32_t result = RunWrite(environment, [&](MDB_txn* txn) -> int32_t {
    bool found = false;
    MDB_val value;
    const int32_t status = ReadOwner(txn, environment, found, value);
    if (status != 0) return status;
    if (!found) return view.stamp.empty() ? 0 : kInvalidOwner;  // no owner: nothing to remove
    if (!SameStamp(value, view.stamp)) return kInvalidOwner;    // changed by another process
    NoteMetadataChange(environment, txn);
    MDB_val ownerKey = OwnerKey();
    return PutStatus(mdb_del(txn, environment.meta, &ownerKey, nullptr));
  });
  if (result != 0) return result;
  view = OwnerView{};
  return 0;
}

uint8_t OwnerModeOfHandle(const Handle& handle) { return handle.owner.mode; }

uint32_t OwnerHandleFlags(const Handle& handle) {
  namespace flag = handle_reply;
  const uint8_t mode = handle.owner.mode;
  uint32_t flags = 0;
  if (mode != owner_mode::kNone) {
    flags |= OwnerModeAllowsRead(mode) ? flag::kFlagOwnerReadAllowed : flag::kFlagOwnerNoRead;
    if (OwnerModeEncrypts(mode)) flags |= flag::kFlagOwnerEncrypted;
  }
  if (handle.owner.wrongOwner) flags |= flag::kFlagWrongOwner;
  return flags;
}

}  // namespace corvane::engine
