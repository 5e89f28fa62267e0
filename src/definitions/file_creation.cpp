// File creation: the file attributes, finished with the key specifications
// and collation block of an optional first index, sent as one create request.
#include "client/client.h"
#include "definitions/file_attributes.h"
#include "definitions/index_attributes.h"
#include "foundation/engine_call.h"
#include "foundation/text_limits.h"
#include "foundation/wide_text.h"
#include "protocol/byte_order.h"

using namespace corvane;

namespace {

// The most the data length of a create request may reach, head included.
// A full index (420 specifications and a collation block, 7,001 bytes with
// the head) stays far below it.
constexpr int32_t kCreateCapacity = static_cast<int32_t>(kEngineBufferSize - file_spec::kCreateKeySpecifications);

// Key number of a create request by create mode (rows) and location mode
// (columns); false for modes outside the table.
bool CreateKeyNumber(CorvaneCreateMode createMode, CorvaneLocationMode locationMode, int32_t* keyNumber) {
  static constexpr int32_t kCodes[2][3] = {{0, 6, 99}, {-1, 7, 100}};
  if (static_cast<uint32_t>(createMode) > 1 || static_cast<uint32_t>(locationMode) > 2) {
    return false;
  }
  *keyNumber = kCodes[createMode][locationMode];
  return true;
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneClientFileCreate(CorvaneClient* client, CorvaneFileAttributes* fileAttributes,
                                          CorvaneIndexAttributes* indexAttributes, const char* fileName,
                                          CorvaneCreateMode createMode, CorvaneLocationMode locationMode) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (fileName == nullptr || fileAttributes == nullptr) {
    client->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  if (!FitsKeyBuffer(fileName)) return CORVANE_STATUS_INVALID_OPTION;
  int32_t keyNumber = 0;
  if (!CreateKeyNumber(createMode, locationMode, &keyNumber)) {
    return CORVANE_STATUS_INVALID_OPTION;
  }

  uint8_t* request = fileAttributes->request;
  int32_t dataLength = static_cast<int32_t>(file_spec::kCreateKeySpecifications);
  uint8_t indexCount = 0;
  if (indexAttributes != nullptr) {
    // The index number of the attributes plays no part in file creation:
    // the builder's key number is not used.
    int32_t unusedKeyNumber = 0;
    CorvaneStatusCode status = BuildKeySpecifications(indexAttributes, request + file_spec::kCreateKeySpecifications,
                                                      kCreateCapacity, &dataLength, &unusedKeyNumber);
    if (status != CORVANE_STATUS_SUCCESS) return status;
    if (indexAttributes->segmentCount > 0) indexCount = 1;
  }
  StoreU8(request, file_spec::kIndexCount, indexCount);

  uint32_t length = static_cast<uint32_t>(dataLength);
  return InvokeEngine(op::kCreate, nullptr, request, &length, const_cast<char*>(fileName), keyNumber,
                      client->identifierBlock);
}

CorvaneStatusCode CorvaneClientFileCreateW(CorvaneClient* client, CorvaneFileAttributes* fileAttributes,
                                           CorvaneIndexAttributes* indexAttributes, const wchar_t* fileName,
                                           CorvaneCreateMode createMode, CorvaneLocationMode locationMode) {
  char name[kWideTextBufferSize];
  CorvaneStatusCode status = ConvertWideText(client, fileName, name);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return CorvaneClientFileCreate(client, fileAttributes, indexAttributes, name, createMode, locationMode);
}

}  // extern "C"
