// EngineEntry: decodes the operation code, finds the handle, routes a
// client's requests to its transaction's worker while it has one.
#include "enginelink.h"

#include <cstring>

#include "client_sessions.h"
#include "foundation/engine_formats.h"
#include "operations.h"
#include "record_locks.h"
#include "statuses.h"

namespace corvane::engine {

namespace {

// Turns one engine call into the function that serves it. Enter splits the operation code, fills a
// Request and handles transaction control, reset, stop and session requests itself. The rest goes
// to Dispatch, on the transaction's worker if the client has one and otherwise on the calling
// thread. Dispatch finds and locks the handle, checks write locks, lets HandleRequest pick the
// operation and passes the result through LockRetrieved. Reset and stop abort transactions before
// they close handles.
bool IsRetrieval(int32_t base) {
  return (base >= op::kGetEqual && base <= op::kGetLast) || base == op::kStepNext ||
         (base >= op::kStepFirst && base <= op::kStepPrevious);
}

// Splits an operation code into its base, lock bias and key-only bias.
bool Decode(int32_t operation, Request& request) {
  // The begin forms with a mode are tried first, by subtracting each mode's first code, because
  // the split by division further down accepts only codes below five lock steps.
  if (operation >= op::kBeginTransactionMode1) {
    for (int32_t first : {op::kBeginTransactionMode1, op::kBeginTransactionMode2}) {
      const int32_t bias = operation - first;
      // Whole steps from 0 to 4 are accepted. The mode's first code plus two steps becomes
      // kBeginTransaction with a bias of two steps; a code below that first value gives a negative
      // bias and does not match.
      if (bias >= 0 && bias <= 4 * op::kLockBiasStep && bias % op::kLockBiasStep == 0) {
        request.base = op::kBeginTransaction;
        request.lockBias = bias;
        return true;
      }
    }
    request.base = operation;  // served in a later part (owner, long-name form)
    return true;
  }
  if (operation < 0 || operation >= 5 * op::kLockBiasStep) return false;
  // Integer division rounds down to a whole step: a code of two steps plus 5 gives a lock bias of
  // two steps and a rest of 5.
  request.lockBias = operation / op::kLockBiasStep * op::kLockBiasStep;
  int32_t rest = operation % op::kLockBiasStep;
  // The key-only bias comes off only when a retrieval remains. Other operations numbered above the
  // bias keep their number.
  if (rest > op::kKeyOnlyBias && IsRetrieval(rest - op::kKeyOnlyBias)) {
    if (request.lockBias != 0) return false;  // key-only requests take no locks
    request.keyOnly = true;
    rest -= op::kKeyOnlyBias;
  }
  request.base = rest;
  // A lock bias on anything but a read or a begin makes the whole code invalid; it is not silently
  // dropped.
  if (request.lockBias != 0) {
    const bool lockable = IsRetrieval(rest) || rest == op::kBeginTransaction || rest == op::kGetDirect ||
                          rest == op::kGetByPercentage ||
                          (rest >= op::kBulkGetNext && rest <= op::kBulkStepPrevious);
    if (!lockable) return false;
  }
  return true;
}

// Runs with the handle locked by Dispatch; transaction is null when the client has none.
int32_t HandleRequest(Handle& handle, Transaction* transaction, Request& request) {
  // Only a retrieval along an index leaves its cursor on the current entry.
  if (request.base < op::kGetEqual || request.base > op::kGetLast) handle.steppingEpoch = 0;
  switch (request.base) {
    case op::kClose: return CloseFile(handle);
    case op::kInsert: return InsertRecord(handle, transaction, request);
    case op::kUpdate: return UpdateRecord(handle, transaction, request);
    case op::kDelete: return DeleteRecord(handle, transaction, request);
    case op::kStat: return StatFile(handle, transaction, request);
    case op::kGetPosition: return GetPosition(handle, request);
    case op::kGetDirect:
      // The key number tells a chunk retrieval from a plain direct read, as both come under the
      // same operation.
      if (request.keyNumber == op::kChunkKeyNumber) return RetrieveChunks(handle, transaction, request);
      return GetDirect(handle, transaction, request);
    case op::kChunkUpdate: return UpdateChunks(handle, transaction, request);
    case op::kBulkGetNext:
    case op::kBulkGetPrevious:
    case op::kBulkStepNext:
    case op::kBulkStepPrevious:
      return BulkRetrieve(handle, transaction, request);
    case op::kBulkInsert: return BulkCreate(handle, transaction, request);
    case op::kGetByPercentage: return GetByPercentage(handle, transaction, request);
    case op::kFindPercentage: return FindPercentage(handle, transaction, request);
    case op::kCreateIndex: return CreateIndex(handle, transaction, request);
    case op::kDropIndex: return DropIndex(handle, transaction, request);
    case op::kExtendedStat: return ExtendedStat(handle, transaction, request);
    case op::kSetOwner:
    case op::kSetOwnerLongName:
      return SetOwner(handle, transaction, request);
    case op::kClearOwner: return ClearOwner(handle, transaction, request);
    case op::kUnlock: return Unlock(handle, request);
    case op::kStepNext:
    case op::kStepFirst:
    case op::kStepLast:
    case op::kStepPrevious:
      return StepWithoutIndex(handle, transaction, request);
    default:
      if (request.base >= op::kGetEqual && request.base <= op::kGetLast) {
        return RetrieveAlongIndex(handle, transaction, request);
      }
      return status::kInvalidFunction;
  }
}

// Has to agree with the switch in HandleRequest: an operation added there but not here is refused
// by Dispatch before a handle is looked up.
bool NeedsHandle(int32_t base) {
  switch (base) {
    case op::kClose: case op::kInsert: case op::kUpdate: case op::kDelete: case op::kStat:
    case op::kGetPosition: case op::kGetDirect: case op::kCreateIndex: case op::kDropIndex:
    case op::kExtendedStat:
    case op::kSetOwner: case op::kSetOwnerLongName: case op::kClearOwner: case op::kUnlock:
    case op::kChunkUpdate: case op::kBulkGetNext: case op::kBulkGetPrevious: case op::kBulkStepNext:
    case op::kBulkStepPrevious: case op::kBulkInsert: case op::kGetByPercentage: case op::kFindPercentage:
      return true;
    default:
      return IsRetrieval(base);
  }
}

// Requests that run wherever they are made (on the worker when the client
// has a transaction).
int32_t Dispatch(Request& request, Transaction* transaction) {
  // Open and create go first because they do not work on a handle found through the position
  // block.
  if (request.base == op::kOpen) return OpenFile(request);
  if (request.base == op::kCreate) return CreateDeleteOrRename(request);
  if (!NeedsHandle(request.base)) return status::kInvalidFunction;
  std::shared_ptr<Handle> handle = FindHandle(request.positionBlock);
  if (!handle) {
    // A reset or stop closed it already: closing it is no fault, and lets
    // the caller release its file object.
    if (request.base == op::kClose && ForgetClosedByReset(request.positionBlock)) return 0;
    return status::kFileNotOpen;
  }
  std::lock_guard<std::mutex> lock(handle->mutex);
  // Another thread may have closed the handle between the lookup and the lock, so the flag is read
  // again under the lock.
  if (handle->closed) return status::kFileNotOpen;
  ++handle->usageCount;
  // Comes before the operation runs, so a blocked request changes no record. It has already been
  // counted in usageCount.
  const int32_t blocked = CheckWriteLocks(*handle, request);
  if (blocked != 0) return blocked;
  // The position has to be saved before the operation moves it. It is needed only for requests
  // that ask for a lock; the others pass an empty one to LockRetrieved.
  SavedPosition before = request.lockBias != 0 ? SavePosition(*handle) : SavedPosition{};
  const int32_t result = HandleRequest(*handle, transaction, request);
  if (result != 0) DropFailedSnapshot(*handle);
  if (request.base == op::kDelete && result == 0) ForgetDeletedRecord(*handle, handle->address);
  return LockRetrieved(*handle, request, result, before);
}

// Ends a transaction: commit or abort on its worker, then stop the worker.
int32_t FinishTransaction(const std::shared_ptr<Transaction>& transaction, bool commit) {
  int32_t result = 0;
  // The lambda writes to this function's locals by reference, so Run must not return while it can
  // still execute.
  const bool ended = transaction->Run([&] {
    if (commit) {
      result = transaction->Commit();
    } else {
      transaction->Abort();
    }
    // Marked within the same run as the commit or abort, so a request waiting its turn finds the
    // transaction already ended.
    transaction->MarkEnded();
  });
  // Another thread of the client ended it while this one waited.
  if (!ended) return commit ? status::kEndTransactionError : status::kTransactionError;
  // This cleanup follows a failed commit too: the transaction is over whatever result says. The
  // locks are released after the commit or abort has run, so they hold until the outcome is
  // settled.
  ForgetTransaction(transaction->client());
  transaction->StopWorker();
  LocksEndTransaction(transaction->client());  // the locks taken inside it go
  return result;
}

// Reset and stop close handles; their position blocks stay closable.
void CloseHandles(const ClientKey* client) {
  // A null client means the handles of all clients, as stop uses it; reset passes its own.
  for (const std::shared_ptr<Handle>& handle : OpenHandles(client)) {
    std::lock_guard<std::mutex> lock(handle->mutex);
    CloseHandle(*handle, true);
  }
}

}  // namespace

int32_t Enter(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength,
              void* keyBuffer, int32_t keyLength, int32_t keyNumber, void* clientIdentifierBlock) {
  Request request;
  if (!Decode(operation, request)) return status::kInvalidFunction;
  // Stands in when the caller gives no length, so request.dataLength is never null. It has to
  // outlive the request, which ends before Enter returns.
  uint32_t noLength = 0;
  request.positionBlock = static_cast<uint8_t*>(positionBlock);
  request.data = static_cast<uint8_t*>(dataBuffer);
  request.dataLength = dataLength != nullptr ? dataLength : &noLength;
  request.key = static_cast<uint8_t*>(keyBuffer);
  request.keyLength = keyLength;
  request.keyNumber = keyNumber;
  if (clientIdentifierBlock != nullptr) {
    std::memcpy(request.client.data(), clientIdentifierBlock, request.client.size());
  }
  std::shared_ptr<Transaction> transaction = ActiveTransaction(request.client);
  switch (request.base) {
    case op::kBeginTransaction: {
      // A client has at most one transaction; a second begin is refused and leaves the first
      // running.
      if (transaction) return status::kTransactionActive;
      // Steps 2 and 4 mean no waiting; 0, 1 and 3 leave noWait false.
      const bool noWait = request.lockBias == 2 * op::kLockBiasStep || request.lockBias == 4 * op::kLockBiasStep;
      const int32_t begun = BeginTransaction(request.client, noWait);
      // The lock table hears of the transaction only once it has really begun.
      if (begun == 0) LocksBeginTransaction(request.client);
      return begun;
    }
    case op::kEndTransaction:
      return transaction ? FinishTransaction(transaction, true) : status::kEndTransactionError;
    case op::kAbortTransaction:
      if (!transaction) return status::kTransactionError;
      // The result is dropped: if another thread ended the transaction first, the abort still
      // answers 0.
      FinishTransaction(transaction, false);
      return 0;
    case op::kReset:
      // The abort comes before the handles close, so the worker is done with them by then.
      if (transaction) FinishTransaction(transaction, false);
      CloseHandles(&request.client);
      ForgetClientSession(request.client);
      LocksResetClient(request.client);
      return 0;
    case op::kStop:
      // Covers the transactions of all clients, not just the caller's, before any handle is
      // closed.
      for (const auto& active : AllTransactions()) FinishTransaction(active, false);
      CloseHandles(nullptr);
      ForgetAllClientSessions();
      return 0;
    case op::kSetDirectory:
      return SetDirectory(request);
    case op::kGetDirectory:
      return GetDirectory(request);
    case op::kLogin:
      return LoginOrLogout(request);
    case op::kContinuousOperation:
      return ContinuousOperation(request);
    case op::kVersion:
      return Version(request);
    default:
      break;
  }
  if (!transaction) return Dispatch(request, nullptr);
  int32_t result = 0;
  // The local shared pointer keeps the transaction alive while the request waits, even if another
  // thread ends and forgets it.
  if (!transaction->Run([&] { result = Dispatch(request, transaction.get()); })) {
    // The transaction ended while this request waited for its turn.
    return Dispatch(request, nullptr);
  }
  return result;
}

}  // namespace corvane::engine

// C linkage gives callers a plain, unmangled symbol; the arguments pass unchanged to Enter.
extern "C" int32_t EngineEntry(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength,
                               void* keyBuffer, int32_t keyLength, int32_t keyNumber,
                               void* clientIdentifierBlock) {
  return corvane::engine::Enter(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength,
                                keyNumber, clientIdentifierBlock);
}
