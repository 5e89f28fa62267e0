// Record writing: insert, update, delete and unlock. Each is one request on
// the file's position block, sent directly, so the current index stays as it
// was. Statuses are returned, not stored, except 2007 for a file without
// client or a missing record.
#include "file/file.h"
#include "protocol/engine_formats.h"

using namespace corvane;

namespace {

// 2007 for a file without client (stored); 0 when the file can be used.
CorvaneStatusCode CheckClient(CorvaneFile* file) {
  if (file->client != nullptr) return CORVANE_STATUS_SUCCESS;
  file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
  return CORVANE_STATUS_INVALID_POINTER;
}

// Insert and update send the record with the file's key buffer, key number
// -1. The engine's reply length goes to a copy: the caller's length and
// record stay as they were.
CorvaneStatusCode WriteRecord(CorvaneFile* file, int32_t operation, const void* record, uint32_t recordLength) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  CorvaneStatusCode status = CheckClient(file);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  if (recordLength > kEngineBufferSize) return CORVANE_STATUS_INVALID_OPTION;
  // The engine would read a non-empty record through a null pointer.
  if (record == nullptr && recordLength != 0) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  uint32_t dataLength = recordLength;
  return InvokeEngineOnFile(file, operation, const_cast<void*>(record), &dataLength, file->keyBuffer,
                            CORVANE_INDEX_NONE);
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneFileRecordCreate(CorvaneFile* file, const void* record, uint32_t recordLength) {
  return WriteRecord(file, op::kInsert, record, recordLength);
}

CorvaneStatusCode CorvaneFileRecordUpdate(CorvaneFile* file, const void* record, uint32_t recordLength) {
  return WriteRecord(file, op::kUpdate, record, recordLength);
}

CorvaneStatusCode CorvaneFileRecordDelete(CorvaneFile* file) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  CorvaneStatusCode status = CheckClient(file);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return InvokeEngineOnFile(file, op::kDelete, nullptr, nullptr, nullptr, 0);
}

CorvaneStatusCode CorvaneFileRecordUnlock(CorvaneFile* file, CorvaneUnlockMode unlockMode) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  CorvaneStatusCode status = CheckClient(file);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  // What each mode releases is the engine's business; the library only maps
  // mode 0 to key number 0 and mode 1 to key number -2.
  int32_t keyNumber = 0;
  if (unlockMode == CORVANE_UNLOCK_MODE_SINGLE) {
    keyNumber = 0;
  } else if (unlockMode == CORVANE_UNLOCK_MODE_MULTIPLE) {
    keyNumber = op::kUnlockMultipleKeyNumber;
  } else {
    return CORVANE_STATUS_INVALID_OPTION;
  }
  return InvokeEngineOnFile(file, op::kUnlock, nullptr, nullptr, nullptr, keyNumber);
}

}  // extern "C"
