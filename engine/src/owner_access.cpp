// Owners on open files: admission at open, set and remove owner, and the
// sealing and opening of record bytes for the encryption modes.
#include "owner_access.h"

#include <algorithm>
#include <cstring>
#include <shared_mutex>
#include <string_view>

#include "environment.h"
#include "foundation/byte_order.h"
#include "record_envelope.h"
#include "foundation/engine_formats.h"
#include "handles.h"
#include "request.h"
#include "statuses.h"
#include "transactions.h"

namespace corvane::engine {

namespace {

constexpr char kMetaScrub[] = "scrub";  // filler that overwrites freed pages, never left behind
// A value of a page less its header takes exactly one overflow page.
constexpr size_t kPageHeader = 16;
constexpr size_t kMaximumScrubPages = size_t{1} << 20;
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

// Whether the handle's view still matches the file's owner in `txn`: 0 or
// 51. A read snapshot that matched once is not looked at again.
int32_t CheckCurrent(Handle& handle, MDB_txn* txn) {
  OwnerView& view = handle.owner;
  const bool snapshot = txn == handle.readTxn;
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
    if (LoadVersion(txn, form.versions, address, expected, found) != 0 || !found ||
        !EnvelopeVersion(record, carried) || carried != expected) {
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
int32_t MakeStored(MDB_txn* txn, const RecordForm& form, uint32_t address, MDB_val& record, std::string& buffer) {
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
    const int32_t stored = PutStatus(StoreVersion(txn, form.versions, address, version));
    if (stored != 0) return stored;
    const SealBinding binding{address, *form.identifier, version};
    if (!SealRecord(*form.key, binding, bytes, record.mv_size, buffer, envelope::kSealedRecord)) {
      return kOutOfMemory;
    }
    StoreU64(reinterpret_cast<uint8_t*>(buffer.data()), envelope::kVersion, version);
  }
  record = MDB_val{buffer.size(), buffer.data()};
  return 0;
}

// Rewrites every record of the file in `txn` from the form `from` into
// the form `to`. 0, 2 (a record that fails to open), 101, or an LMDB status.
int32_t RewriteRecords(MDB_txn* txn, const Environment& environment, const RecordForm& from, const RecordForm& to,
                       OwnerView& view) {
  WriteCursors cursors(txn);
  MDB_cursor* cursor = cursors.Cursor(environment.records);
  if (cursor == nullptr) return status::kInputOutput;
  MDB_val k, v;
  int rc;
  for (rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
    if (k.mv_size != 4) return status::kInputOutput;
    uint8_t addressBytes[4];
    std::memcpy(addressBytes, k.mv_data, 4);  // the page may move under the put
    const uint32_t address = LoadAddress(addressBytes);
    int32_t result = OpenStored(txn, from, address, v, view.plain);
    if (result == 0) result = MakeStored(txn, to, address, v, view.sealed);
    if (result != 0) return result;
    MDB_val at{4, addressBytes};
    const int32_t put = PutStatus(mdb_cursor_put(cursor, &at, &v, MDB_CURRENT));
    if (put != 0) return put;
  }
  if (rc != MDB_NOTFOUND) return StatusFromLmdb(rc);
  // Plain records keep no versions.
  return to.key == nullptr && to.format >= kFormatWithRecordEnvelopes
             ? PutStatus(mdb_drop(txn, environment.versions, 0))
             : 0;
}

// The number of pages on the file's free list, as `txn` sees it.
size_t FreePageCount(MDB_txn* txn) {
  MDB_cursor* cursor = nullptr;
  if (mdb_cursor_open(txn, 0, &cursor) != 0) return 0;  // database 0: the free list
  size_t count = 0;
  MDB_val key, value;
  for (int rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0;
       rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    size_t pages = 0;  // each entry: a page count, then that many page numbers
    if (value.mv_size >= sizeof pages) std::memcpy(&pages, value.mv_data, sizeof pages);
    count += pages;
  }
  mdb_cursor_close(cursor);
  return count;
}

std::string ScrubKey(size_t i) { return std::string(kMetaScrub) + std::to_string(i); }

// Sealing rewrites every record, and the pages that held the plain records
// go to the free list with their bytes still in them. Three writes overwrite
// them: one moves the transaction on so those pages become reusable, one
// fills every free page with zeros (a one-page value each), one removes the
// filler, whose pages then go free holding zeros. Pages that a reader of an
// older snapshot still holds cannot be reused yet; the filler then extends
// the file instead, and those pages keep their bytes until later writes
// reuse them.
void ScrubFreedPages(Environment& environment) {
  MDB_stat stat;
  if (mdb_env_stat(environment.env, &stat) != 0 || stat.ms_psize <= kPageHeader) return;
  const std::string zeros(stat.ms_psize - kPageHeader, '\0');
  auto put = [&](MDB_txn* txn, const std::string& name, const std::string& bytes) {
    MDB_val key{name.size(), const_cast<char*>(name.data())};
    MDB_val value{bytes.size(), const_cast<char*>(bytes.data())};
    return PutStatus(mdb_put(txn, environment.meta, &key, &value, 0));
  };
  size_t filled = 0;
  if (RunWrite(environment, [&](MDB_txn* txn) { return put(txn, kMetaScrub, std::string(1, '\0')); }) != 0) return;
  RunWrite(environment, [&](MDB_txn* txn) -> int32_t {
    filled = std::min(FreePageCount(txn), kMaximumScrubPages);
    for (size_t i = 0; i < filled; ++i) {
      const int32_t result = put(txn, ScrubKey(i), zeros);
      if (result != 0) return result;
    }
    return 0;
  });
  RunWrite(environment, [&](MDB_txn* txn) -> int32_t {
    for (size_t i = 0; i <= filled; ++i) {
      const std::string name = i < filled ? ScrubKey(i) : std::string(kMetaScrub);
      MDB_val key{name.size(), const_cast<char*>(name.data())};
      const int rc = mdb_del(txn, environment.meta, &key, nullptr);
      if (rc != 0 && rc != MDB_NOTFOUND) return PutStatus(rc);
    }
    return 0;
  });
}

}  // namespace

int32_t AdmitOwner(Environment& environment, const Request& request, OwnerView& view) {
  view = OwnerView{};
  {
    std::shared_lock<std::shared_mutex> gate(environment.gate);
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
    if (result == 0 && found) view.stamp.assign(static_cast<const char*>(value.mv_data), value.mv_size);
    mdb_txn_abort(txn);
    if (result != 0) return result;
  }
  if (view.stamp.empty()) return 0;  // no owner: any name is ignored
  OwnerProtection protection;
  if (!ParseOwnerProtection(reinterpret_cast<const uint8_t*>(view.stamp.data()), view.stamp.size(),
                            protection)) {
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
  int32_t result = CheckCurrent(handle, txn);
  if (result != 0) return result;
  const Environment& environment = *handle.environment;
  OwnerView& view = handle.owner;
  result = OpenStored(txn, FormOf(environment, view), address, record, view.plain);
  if (result != 0) return result;
  // Every reader of a record takes its fixed part for granted.
  return record.mv_size < environment.fixedLength ? status::kInputOutput : 0;
}

int32_t StoredRecord(Handle& handle, MDB_txn* txn, uint32_t address, MDB_val& record) {
  const int32_t result = CheckCurrent(handle, txn);
  if (result != 0) return result;
  OwnerView& view = handle.owner;
  return MakeStored(txn, FormOf(*handle.environment, view), address, record, view.sealed);
}

int32_t ForgetStoredRecord(Handle& handle, MDB_txn* txn, uint32_t address) {
  const Environment& environment = *handle.environment;
  if (!handle.owner.hasKey || environment.format < kFormatWithRecordEnvelopes) return 0;
  return PutStatus(ForgetVersion(txn, environment.versions, address));
}

int32_t SetOwner(Handle& handle, Transaction* transaction, Request& request) {
  // The change of owner (and the sealing of every record) takes effect for
  // the whole file at once: not inside a client transaction.
  if (transaction != nullptr) return status::kOperationNotAllowed;
  OwnerView& view = handle.owner;
  if (view.wrongOwner) return kInvalidOwner;
  if (handle.readOnly) return status::kAccessDenied;
  if (request.keyNumber < 0 || request.keyNumber > 3) return status::kInvalidFunction;
  const auto mode = static_cast<uint8_t>(request.keyNumber + 1);
  const std::string_view name = OwnerName(request);
  if (name.empty()) return kInvalidOwner;
  if (request.base == op::kSetOwner && name.size() > kShortOwnerName) return status::kDataLength;
  if (!view.stamp.empty()) return kOwnerAlreadySet;

  // The slow derivations run before the writer lock is taken.
  OwnerProtection protection;
  if (!CreateOwnerProtection(name, mode, protection)) return kOutOfMemory;
  RecordKey key;
  const bool encrypts = OwnerModeEncrypts(mode);
  if (encrypts) {
    const bool keyed = mode == owner_mode::kEncryptionRead ? StoredRecordKey(protection, key)
                                                           : DeriveRecordKey(protection, name, key);
    if (!keyed) return kOutOfMemory;
  }
  std::string stamp = SerializeOwnerProtection(protection);
  if (stamp.empty()) return kOutOfMemory;

  Environment& environment = *handle.environment;
  const int32_t result = RunWrite(environment, [&](MDB_txn* txn) -> int32_t {
    bool found = false;
    MDB_val value;
    int32_t status = ReadOwner(txn, environment, found, value);
    if (status != 0) return status;
    if (found) return kOwnerAlreadySet;  // set meanwhile by another process
    if (encrypts) {
      RecordForm sealed = FormOf(environment, view);
      sealed.key = &key;
      status = RewriteRecords(txn, environment, FormOf(environment, view), sealed, view);
      if (status != 0) return status;
    }
    MDB_val ownerKey = OwnerKey();
    MDB_val ownerValue{stamp.size(), stamp.data()};
    return PutStatus(mdb_put(txn, environment.meta, &ownerKey, &ownerValue, 0));
  });
  view.sealed.clear();
  view.plain.clear();
  if (result != 0) return result;
  if (encrypts) ScrubFreedPages(environment);
  view.mode = mode;
  view.wrongOwner = false;
  view.hasKey = encrypts;
  view.key = std::move(key);
  view.stamp = std::move(stamp);
  view.checkedSnapshot = 0;
  return 0;
}

int32_t ClearOwner(Handle& handle, Transaction* transaction, Request& request) {
  (void)request;  // operation 30 carries no name: the handle's admission decides
  if (transaction != nullptr) return status::kOperationNotAllowed;
  OwnerView& view = handle.owner;
  if (view.wrongOwner) return kInvalidOwner;
  if (handle.readOnly) return status::kAccessDenied;
  Environment& environment = *handle.environment;
  const int32_t result = RunWrite(environment, [&](MDB_txn* txn) -> int32_t {
    bool found = false;
    MDB_val value;
    int32_t status = ReadOwner(txn, environment, found, value);
    if (status != 0) return status;
    if (!found) return view.stamp.empty() ? 0 : kInvalidOwner;  // no owner: nothing to remove
    if (!SameStamp(value, view.stamp)) return kInvalidOwner;   // changed by another process
    if (view.hasKey) {
      RecordForm plain = FormOf(environment, view);
      plain.key = nullptr;
      status = RewriteRecords(txn, environment, FormOf(environment, view), plain, view);
      if (status != 0) return status;
    }
    MDB_val ownerKey = OwnerKey();
    return PutStatus(mdb_del(txn, environment.meta, &ownerKey, nullptr));
  });
  view.plain.clear();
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
