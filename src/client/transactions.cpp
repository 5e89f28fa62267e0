// Transactions and continuous operation: client-level requests that the
// library only forwards. No state is kept for either; nesting and pairing of
// begin and end are the engine's business, and every engine status is
// returned without being stored.
#include "client/client.h"
#include "foundation/engine_call.h"
#include "foundation/text_limits.h"
#include "foundation/wide_text.h"

using namespace corvane;

namespace {

// Operation of a transaction begin, by transaction mode; the lock bias is
// added on top.
constexpr int32_t kBeginOperations[] = {op::kBeginTransaction, op::kBeginTransactionMode1, op::kBeginTransactionMode2};
constexpr uint32_t kTransactionModes = sizeof(kBeginOperations) / sizeof(kBeginOperations[0]);

CorvaneStatusCode SendTransactionRequest(CorvaneClient* client, int32_t operation) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  return InvokeEngine(operation, nullptr, nullptr, nullptr, nullptr, 0, client->identifierBlock);
}

// The path list travels in the data buffer with its terminating zero byte.
CorvaneStatusCode SendContinuousOperation(CorvaneClient* client, const char* paths, int32_t keyNumber) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (paths == nullptr) {
    client->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  uint32_t dataLength = DataTextLength(paths);
  if (dataLength == 0) return CORVANE_STATUS_INVALID_OPTION;
  // The engine only reads the path list.
  return InvokeEngine(op::kContinuousOperation, nullptr, const_cast<char*>(paths), &dataLength, nullptr, keyNumber,
                      client->identifierBlock);
}

CorvaneStatusCode SendContinuousOperationW(CorvaneClient* client, const wchar_t* paths, int32_t keyNumber) {
  char converted[kWideTextBufferSize];
  CorvaneStatusCode status = ConvertWideText(client, paths, converted);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return SendContinuousOperation(client, converted, keyNumber);
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneClientTransactionBegin(CorvaneClient* client, CorvaneTransactionMode mode,
                                                CorvaneLockMode lockMode) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (static_cast<uint32_t>(mode) >= kTransactionModes) return CORVANE_STATUS_INVALID_OPTION;
  int32_t operation = kBeginOperations[mode];
  CorvaneStatusCode status = ApplyLockMode(&operation, lockMode);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return SendTransactionRequest(client, operation);
}

CorvaneStatusCode CorvaneClientTransactionEnd(CorvaneClient* client) {
  return SendTransactionRequest(client, op::kEndTransaction);
}

CorvaneStatusCode CorvaneClientTransactionAbort(CorvaneClient* client) {
  return SendTransactionRequest(client, op::kAbortTransaction);
}

CorvaneStatusCode CorvaneClientContinuousOperationBegin(CorvaneClient* client, const char* paths) {
  return SendContinuousOperation(client, paths, op::kContinuousBeginKeyNumber);
}

CorvaneStatusCode CorvaneClientContinuousOperationBeginW(CorvaneClient* client, const wchar_t* paths) {
  return SendContinuousOperationW(client, paths, op::kContinuousBeginKeyNumber);
}

CorvaneStatusCode CorvaneClientContinuousOperationEnd(CorvaneClient* client, const char* paths) {
  return SendContinuousOperation(client, paths, op::kContinuousEndKeyNumber);
}

CorvaneStatusCode CorvaneClientContinuousOperationEndW(CorvaneClient* client, const wchar_t* paths) {
  return SendContinuousOperationW(client, paths, op::kContinuousEndKeyNumber);
}

}  // extern "C"
