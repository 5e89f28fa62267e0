// Key retrieval: positions a file on an index entry without reading a
// record. Each request is the key-only form (operation plus 50) with no data
// buffer; the key the engine finds stays in the file's key buffer. Every
// outcome past the null-file check is stored in the file and returned.
#include <optional>

#include "file/file.h"
#include "file/record_retrieval.h"
#include "protocol/engine_formats.h"

using namespace corvane;

namespace {

CorvaneStatusCode Store(CorvaneFile* file, CorvaneStatusCode status) {
  file->lastStatusCode = status;
  return status;
}

// `operation` is the base retrieval operation, or nothing when the caller's
// comparison was not accepted; that is reported after the null-key check.
CorvaneStatusCode RetrieveKey(CorvaneFile* file, std::optional<int32_t> operation, CorvaneIndex index, const void* key,
                              int32_t keyLength) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (key == nullptr) return Store(file, CORVANE_STATUS_INVALID_POINTER);
  if (!operation) return Store(file, CORVANE_STATUS_INVALID_OPTION);
  if (file->client == nullptr) return Store(file, CORVANE_STATUS_INVALID_POINTER);
  if (keyLength < 0) return Store(file, CORVANE_STATUS_INVALID_OPTION);
  uint32_t dataLength = 0;
  return Store(file,
               InvokeFileEngine(file, *operation + op::kKeyOnlyBias, nullptr, &dataLength, key, keyLength, index));
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneFileKeyRetrieve(CorvaneFile* file, CorvaneComparison comparison, CorvaneIndex index,
                                         const void* key, int32_t keyLength) {
  return RetrieveKey(file, ComparisonOperation(comparison), index, key, keyLength);
}

CorvaneStatusCode CorvaneFileKeyRetrieveFirst(CorvaneFile* file, CorvaneIndex index, const void* key,
                                              int32_t keyLength) {
  return RetrieveKey(file, op::kGetFirst, index, key, keyLength);
}

CorvaneStatusCode CorvaneFileKeyRetrieveLast(CorvaneFile* file, CorvaneIndex index, const void* key,
                                             int32_t keyLength) {
  return RetrieveKey(file, op::kGetLast, index, key, keyLength);
}

CorvaneStatusCode CorvaneFileKeyRetrieveNext(CorvaneFile* file, const void* key, int32_t keyLength) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  return RetrieveKey(file, op::kGetNext, file->currentIndex, key, keyLength);
}

CorvaneStatusCode CorvaneFileKeyRetrievePrevious(CorvaneFile* file, const void* key, int32_t keyLength) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  return RetrieveKey(file, op::kGetPrevious, file->currentIndex, key, keyLength);
}

}  // extern "C"
