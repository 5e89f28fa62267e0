// The rows of the operation table (operation_table.h).
#include "entry/operation_table.h"

#include <array>

#include "entry/operations.h"
#include "locks/record_locks.h"
#include "protocol/engine_formats.h"

namespace corvane::engine {

namespace {

// Handlers whose routines take other arguments or choose by key number.
int32_t Close(Handle& handle, Transaction*, Request&) { return CloseFile(handle); }
// Fits GetPosition to the HandleHandler signature so that the table can point at it. The
// transaction is dropped here because GetPosition has no parameter for it.
int32_t Position(Handle& handle, Transaction*, Request& request) { return GetPosition(handle, request); }
int32_t UnlockRecords(Handle& handle, Transaction*, Request& request) { return Unlock(handle, request); }
// Operation 23 has one row for two requests, so the key number picks the routine here. Both share
// that row's flags: with a lock bias, a chunk retrieval on a local file also goes through
// LockedRetrieval, which may call this handler several times for one request.
int32_t Direct(Handle& handle, Transaction* transaction, Request& request) {
  if (request.keyNumber == op::kChunkKeyNumber) return RetrieveChunks(handle, transaction, request);
  return GetDirect(handle, transaction, request);
}

// The kind decides which handler a row must fill. Dispatch calls onRequest of a kF row and
// onHandle of a kH row without a null check, while a kC row may leave both null when Enter's
// switch answers the code itself.
constexpr ActsOn kC = ActsOn::kClient, kF = ActsOn::kFile, kH = ActsOn::kHandle;
// For a local file, kAdds makes Dispatch call CheckInsertLocks before the handler runs, and a
// refusal there ends the request. Rows marked kChanges get no such check from Dispatch.
constexpr Writes kNone = Writes::kNothing, kAdds = Writes::kInserts, kChanges = Writes::kRecords;

// clang-format off
//  code                       acts  bias   key   lands  steps  writes    handler
constexpr Operation kRows[] = {
    {op::kOpen,                kF,   false, false, false, false, kNone,    nullptr, OpenFile},
    {op::kClose,               kH,   false, false, false, false, kNone,    Close, nullptr},
    {op::kInsert,              kH,   false, false, false, false, kAdds,    InsertRecord, nullptr},
    {op::kUpdate,              kH,   false, false, false, false, kChanges, UpdateRecord, nullptr},
    {op::kDelete,              kH,   false, false, false, false, kChanges, DeleteRecord, nullptr},
    {op::kGetEqual,            kH,   true,  true,  true,  true,  kNone,    RetrieveAlongIndex, nullptr},
    {op::kGetNext,             kH,   true,  true,  true,  true,  kNone,    RetrieveAlongIndex, nullptr},
    {op::kGetPrevious,         kH,   true,  true,  true,  true,  kNone,    RetrieveAlongIndex, nullptr},
    {op::kGetGreater,          kH,   true,  true,  true,  true,  kNone,    RetrieveAlongIndex, nullptr},
    {op::kGetGreaterOrEqual,   kH,   true,  true,  true,  true,  kNone,    RetrieveAlongIndex, nullptr},
    {op::kGetLess,             kH,   true,  true,  true,  true,  kNone,    RetrieveAlongIndex, nullptr},
    {op::kGetLessOrEqual,      kH,   true,  true,  true,  true,  kNone,    RetrieveAlongIndex, nullptr},
    {op::kGetFirst,            kH,   true,  true,  true,  true,  kNone,    RetrieveAlongIndex, nullptr},
    {op::kGetLast,             kH,   true,  true,  true,  true,  kNone,    RetrieveAlongIndex, nullptr},
    {op::kCreate,              kF,   false, false, false, false, kNone,    nullptr, CreateDeleteOrRename},
    {op::kStat,                kH,   false, false, false, false, kNone,    StatFile, nullptr},
    {op::kSetDirectory,        kC,   false, false, false, false, kNone,    nullptr, SetDirectory},
    {op::kGetDirectory,        kC,   false, false, false, false, kNone,    nullptr, GetDirectory},
    {op::kBeginTransaction,    kC,   true,  false, false, false, kNone,    nullptr, nullptr},
    {op::kEndTransaction,      kC,   false, false, false, false, kNone,    nullptr, nullptr},
    {op::kAbortTransaction,    kC,   false, false, false, false, kNone,    nullptr, nullptr},
    {op::kGetPosition,         kH,   false, false, false, false, kNone,    Position, nullptr},
    {op::kGetDirect,           kH,   true,  false, true,  false, kNone,    Direct, nullptr},
    {op::kStepNext,            kH,   true,  true,  true,  false, kNone,    StepWithoutIndex, nullptr},
    {op::kStop,                kC,   false, false, false, false, kNone,    nullptr, nullptr},
    {op::kVersion,             kC,   false, false, false, false, kNone,    nullptr, Version},
    {op::kUnlock,              kH,   false, false, false, false, kNone,    UnlockRecords, nullptr},
    {op::kReset,               kC,   false, false, false, false, kNone,    nullptr, nullptr},
    {op::kSetOwner,            kH,   false, false, false, false, kNone,    SetOwner, nullptr},
    {op::kClearOwner,          kH,   false, false, false, false, kNone,    ClearOwner, nullptr},
    {op::kCreateIndex,         kH,   false, false, false, false, kNone,    CreateIndex, nullptr},
    {op::kDropIndex,           kH,   false, false, false, false, kNone,    DropIndex, nullptr},
    {op::kStepFirst,           kH,   true,  true,  true,  false, kNone,    StepWithoutIndex, nullptr},
    {op::kStepLast,            kH,   true,  true,  true,  false, kNone,    StepWithoutIndex, nullptr},
    {op::kStepPrevious,        kH,   true,  true,  true,  false, kNone,    StepWithoutIndex, nullptr},
    {op::kBulkGetNext,         kH,   true,  false, false, false, kNone,    BulkRetrieve, nullptr},
    {op::kBulkGetPrevious,     kH,   true,  false, false, false, kNone,    BulkRetrieve, nullptr},
    {op::kBulkStepNext,        kH,   true,  false, false, false, kNone,    BulkRetrieve, nullptr},
    {op::kBulkStepPrevious,    kH,   true,  false, false, false, kNone,    BulkRetrieve, nullptr},
    {op::kBulkInsert,          kH,   false, false, false, false, kAdds,    BulkCreate, nullptr},
    {op::kContinuousOperation, kC,   false, false, false, false, kNone,    nullptr, ContinuousOperation},
    {op::kGetByPercentage,     kH,   true,  false, true,  false, kNone,    GetByPercentage, nullptr},
    {op::kFindPercentage,      kH,   false, false, false, false, kNone,    FindPercentage, nullptr},
    {op::kChunkUpdate,         kH,   false, false, false, false, kChanges, UpdateChunks, nullptr},
    {op::kExtendedStat,        kH,   false, false, false, false, kNone,    ExtendedStat, nullptr},
    {op::kLogin,               kC,   false, false, false, false, kNone,    nullptr, LoginOrLogout},
    {op::kSetOwnerLongName,    kH,   false, false, false, false, kNone,    SetOwner, nullptr},
};
// clang-format on

// The rows of the codes below 128 by code, for a lookup without a search.
constexpr size_t kDirect = 128;
// Maps each code to its row number, or to -1. An int8_t holds row numbers up to 127, so a table
// grown past 128 rows would need a wider element type.
constexpr std::array<int8_t, kDirect> DirectRows() {
  std::array<int8_t, kDirect> rows{};
  // Zero is a valid row number, the one of open, so the zeroed array can't stand for "no row".
  // Without this fill, code 16, which has no row, would be served as an open.
  for (auto& row : rows) row = -1;
  // Codes must be unique: of two rows with the same small code the later one would win here,
  // whereas the search in FindOperation returns the first.
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // Keeps a code such as 17029 from indexing past the array; FindOperation finds that one by
    // search.
    if (kRows[i].code >= 0 && kRows[i].code < static_cast<int32_t>(kDirect))
      rows[kRows[i].code] = static_cast<int8_t>(i);
  }
  return rows;
}
// Being constexpr, the array is computed at compile time and never changes, so threads can read it
// without a lock.
constexpr std::array<int8_t, kDirect> kDirectRows = DirectRows();

}  // namespace

// Expects the biases to be gone: 205 arrives as 5. Decode also calls it to tell a key-only form
// from a plain code: 55 gives row 5, which has that form, so the base becomes 5; 78 gives row 28,
// which has not, so 78 stays login.
const Operation* FindOperation(int32_t code) {
  if (code >= 0 && code < static_cast<int32_t>(kDirect)) {
    const int8_t row = kDirectRows[static_cast<size_t>(code)];
    // The pointer refers to the static table, so it stays valid for the whole run and callers must
    // not free it.
    return row < 0 ? nullptr : &kRows[row];
  }
  // Reached by codes of 128 and above, and by negative ones. Decode passes unknown large codes
  // through unchanged, so they end here with null, which Enter answers with kInvalidFunction.
  for (const Operation& row : kRows) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// Together with OperationsEnd this gives a half-open range in table order. It includes rows whose
// handlers are both null, such as begin transaction and reset, so test a handler before calling
// it.
const Operation* OperationsBegin() { return std::begin(kRows); }
const Operation* OperationsEnd() { return std::end(kRows); }

}  // namespace corvane::engine
