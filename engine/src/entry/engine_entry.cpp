// EngineEntry: decodes the operation code, finds its row of the operation
// table (operation_table.h) and the handle, and runs a client's requests one
// at a time while it has a transaction.
#include "enginelink.h"

#include <cstring>

#include <algorithm>
#include <vector>

#include "entry/client_sessions.h"
#include "entry/operation_table.h"
#include "entry/operations.h"
#include "locks/record_locks.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "server/server.h"
#include "server/sessions.h"
#include "transactions/commit.h"

namespace corvane::engine {

namespace {

// Splits an operation code into its base, lock bias and key-only bias: false
// for a bias the operation does not take.
bool Decode(int32_t operation, Request& request) {
  if (operation >= op::kBeginTransactionMode1) {
    int32_t mode = 1;
    for (int32_t first : {op::kBeginTransactionMode1, op::kBeginTransactionMode2}) {
      const int32_t bias = operation - first;
      if (bias >= 0 && bias <= 4 * op::kLockBiasStep && bias % op::kLockBiasStep == 0) {
        request.base = op::kBeginTransaction;
        request.lockBias = bias;
        request.transactionMode = mode;
        return true;
      }
      ++mode;
    }
    request.base = operation;  // the long-name set-owner form, or an unknown code
    return true;
  }
  if (operation < 0 || operation >= 5 * op::kLockBiasStep) return false;
  request.lockBias = operation / op::kLockBiasStep * op::kLockBiasStep;
  int32_t rest = operation % op::kLockBiasStep;
  if (rest > op::kKeyOnlyBias) {
    const Operation* keyOnly = FindOperation(rest - op::kKeyOnlyBias);
    if (keyOnly != nullptr && keyOnly->keyOnly) {
      if (request.lockBias != 0) return false;  // key-only requests take no locks
      request.keyOnly = true;
      rest -= op::kKeyOnlyBias;
    }
  }
  request.base = rest;
  if (request.lockBias != 0) {
    const Operation* row = FindOperation(rest);
    if (row == nullptr || !row->lockBias) return false;
  }
  return true;
}

int32_t HandleRequest(const Operation& row, Handle& handle, Transaction* transaction, Request& request) {
  // Only a retrieval along an index leaves its cursor on the current entry.
  if (!row.leavesStepping) handle.read.steppingEpoch = 0;
  return row.onHandle(handle, transaction, request);
}

// A retrieval with a lock bias: lands on a record, locks it, and answers the
// record as committed when the lock was granted. When the lock waited, or a
// commit came between the read and the lock, the retrieval runs again from
// where it started: landing on the same record, that is the answer; landing
// elsewhere, the lock this request took goes and the new record is locked.
class LockedRetrieval {
 public:
  LockedRetrieval(const Operation& row, Handle& handle, Transaction* transaction, Request& request)
      : row_(row), handle_(handle), transaction_(transaction), request_(request), start_(handle.position) {
    key_.assign(request.key, request.key + request.KeyRoom());
    length_ = *request.dataLength;
    data_.assign(request.data, request.data + std::min<uint32_t>(request.DataRoom(), kEngineBufferSize));
  }

  int32_t Run() {
    uint32_t locked = 0;
    bool heldBefore = true;
    for (int attempt = 0;; ++attempt) {
      if (attempt > 0) Restart();
      const int32_t result = HandleRequest(row_, handle_, transaction_, request_);
      const uint64_t seen = handle_.read.kept ? mdb_txn_id(handle_.read.txn) : 0;
      if (result != 0 || !handle_.position.current) {
        if (!heldBefore) UnlockRecordOf(handle_, locked);  // it lands nowhere now
        return result;
      }
      const uint32_t address = handle_.position.address;
      if (address == locked) return result;  // read after the lock was granted
      if (!heldBefore) UnlockRecordOf(handle_, locked);
      heldBefore = HoldsRecordLock(handle_, address);
      bool waited = false;
      const int32_t refused = LockRecordForBias(handle_, request_.lockBias, address, &waited);
      if (refused != 0) {
        // No record comes back and the position stays where it was.
        RestorePosition(handle_, start_);
        *request_.dataLength = 0;
        return refused;
      }
      locked = address;
      MDB_envinfo info;
      const bool unchanged = mdb_env_info(handle_.environment->env, &info) == 0 && info.me_last_txnid == seen;
      if ((!waited && unchanged) || attempt >= kAttempts) return result;
    }
  }

 private:
  static constexpr int kAttempts = 8;

  void Restart() {
    RestorePosition(handle_, start_);
    std::copy(key_.begin(), key_.end(), request_.key);
    *request_.dataLength = length_;
    std::copy(data_.begin(), data_.end(), request_.data);
  }

  const Operation& row_;
  Handle& handle_;
  Transaction* transaction_;
  Request& request_;
  HandlePosition start_;
  std::vector<uint8_t> key_, data_;
  uint32_t length_ = 0;
};

// Requests on a file handle, or the file-level ones.
int32_t Dispatch(const Operation& row, Request& request, Transaction* transaction) {
  if (row.actsOn == ActsOn::kFile) return row.onRequest(request);
  if (row.actsOn != ActsOn::kHandle) return status::kInvalidFunction;
  std::shared_ptr<Handle> handle = FindHandle(request.positionBlock);
  if (!handle) {
    // A reset or stop closed it already: closing it is no fault, and lets
    // the caller release its file object.
    if (request.base == op::kClose && ForgetClosedByReset(request.positionBlock)) return 0;
    return status::kFileNotOpen;
  }
  std::lock_guard<std::mutex> lock(handle->mutex);
  if (handle->closed) return status::kFileNotOpen;
  ++handle->stats.usageCount;
  if (handle->server) return server::Dispatch(row, *handle, transaction, request);
  // A committer that died inside a commit of this file: settled first.
  RecoverIfNeeded(*handle->environment);
  if (row.writes == Writes::kInserts) {
    const int32_t blocked = CheckInsertLocks(*handle, transaction == nullptr || transaction->wait());
    if (blocked != 0) return blocked;
  }
  if (request.lockBias != 0 && row.locksLanded) return LockedRetrieval(row, *handle, transaction, request).Run();
  const int32_t result = HandleRequest(row, *handle, transaction, request);
  if (result != 0) DropFailedSnapshot(*handle);
  if (request.base == op::kDelete && result == 0) ForgetDeletedRecord(*handle, handle->position.address);
  return result;
}

// Ends a transaction: commits or drops its changes, then its locks go.
int32_t FinishTransaction(const std::shared_ptr<Transaction>& transaction, bool commit) {
  int32_t result = 0;
  const bool ended = transaction->Run([&] {
    // The servers first: a refusal there leaves the local files untouched.
    if (commit) result = server::EndTransactionOnServers(transaction->client(), true);
    if (commit && result == 0) {
      result = transaction->Commit();
    } else {
      if (!commit) server::EndTransactionOnServers(transaction->client(), false);
      transaction->Abort();
    }
    transaction->MarkEnded();
  });
  // Another thread of the client ended it while this one waited.
  if (!ended) return commit ? status::kEndTransactionError : status::kTransactionError;
  ForgetTransaction(transaction->client());
  LocksEndTransaction(transaction->client());  // the locks taken inside it go, once its changes are in
  return result;
}

// Reset and stop close handles; their position blocks stay closable.
void CloseHandles(const ClientKey* client) {
  for (const std::shared_ptr<Handle>& handle : OpenHandles(client)) {
    std::lock_guard<std::mutex> lock(handle->mutex);
    CloseHandle(*handle, true);
  }
}

}  // namespace

int32_t Enter(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength, void* keyBuffer,
              int32_t keyLength, int32_t keyNumber, void* clientIdentifierBlock) {
  Request request;
  if (!Decode(operation, request)) return status::kInvalidFunction;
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
      if (transaction) return status::kTransactionActive;
      // Mode 2 and the no-wait lock biases answer lock conflicts at once.
      const bool noWait = request.transactionMode == 2 || request.lockBias == 2 * op::kLockBiasStep ||
                          request.lockBias == 4 * op::kLockBiasStep;
      const int32_t begun = BeginTransaction(request.client, request.transactionMode == 0, !noWait);
      if (begun == 0) LocksBeginTransaction(request.client);
      return begun;
    }
    case op::kEndTransaction:
      return transaction ? FinishTransaction(transaction, true) : status::kEndTransactionError;
    case op::kAbortTransaction:
      if (!transaction) return status::kTransactionError;
      FinishTransaction(transaction, false);
      return 0;
    case op::kReset:
      if (transaction) FinishTransaction(transaction, false);
      CloseHandles(&request.client);
      ForgetClientSession(request.client);
      server::ForgetServerSessions(&request.client);
      LocksResetClient(request.client);
      return 0;
    case op::kStop:
      for (const auto& active : AllTransactions()) FinishTransaction(active, false);
      CloseHandles(nullptr);
      ForgetAllClientSessions();
      server::ForgetServerSessions(nullptr);
      return 0;
    default:
      break;
  }
  const Operation* row = FindOperation(request.base);
  if (row == nullptr) return status::kInvalidFunction;
  if (row->actsOn == ActsOn::kClient)
    return row->onRequest != nullptr ? row->onRequest(request) : status::kInvalidFunction;
  if (!transaction) return Dispatch(*row, request, nullptr);
  int32_t result = 0;
  if (!transaction->Run([&] { result = Dispatch(*row, request, transaction.get()); })) {
    // The transaction ended while this request waited for its turn.
    return Dispatch(*row, request, nullptr);
  }
  return result;
}

}  // namespace corvane::engine

extern "C" int32_t EngineEntry(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength,
                               void* keyBuffer, int32_t keyLength, int32_t keyNumber, void* clientIdentifierBlock) {
  return corvane::engine::Enter(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber,
                                clientIdentifierBlock);
}
