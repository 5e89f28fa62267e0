// Opening, closing, deleting and renaming files.
#include "client/client.h"
#include "file/file.h"
#include "foundation/allocation.h"
#include "foundation/engine_call.h"
#include "foundation/text_limits.h"
#include "foundation/wide_text.h"

using namespace corvane;

namespace {

// Key number of an open request by open mode (rows) and location mode
// (columns); false for modes outside the table.
bool OpenKeyNumber(CorvaneOpenMode openMode, CorvaneLocationMode locationMode, int32_t* keyNumber) {
  // Open mode 3 with location mode 1 gives 10, and open mode 1 with location mode 0 gives -1.
  // Negative entries are valid key numbers, which is why failure is reported through the bool and
  // not through a special number.
  static constexpr int32_t kCodes[4][3] = {{0, 6, 99}, {-1, 7, 100}, {-2, 8, 101}, {-4, 10, 103}};
  // The casts turn negative modes into large values, so this one test keeps both indexes inside
  // the table and has to come before the lookup.
  if (static_cast<uint32_t>(openMode) > 3 || static_cast<uint32_t>(locationMode) > 2) {
    return false;
  }
  *keyNumber = kCodes[openMode][locationMode];
  return true;
}

// In this file only null pointer arguments are recorded this way; refused options and engine
// statuses are returned without passing through here. The client is dereferenced, so callers check
// it for null first.
CorvaneStatusCode StoreInClient(CorvaneClient* client, CorvaneStatusCode status) {
  client->lastStatusCode = status;
  return status;
}

}  // namespace

extern "C" {

// Arguments are checked before the object is allocated, so a refused argument leaves *file as it
// was. After success the caller holds the object until CorvaneClientFileClose releases it.
CorvaneStatusCode CorvaneClientFileOpen(CorvaneClient* client, CorvaneFile** file, const char* fileName,
                                        const char* ownerName, CorvaneOpenMode openMode,
                                        CorvaneLocationMode locationMode) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (fileName == nullptr || file == nullptr) {
    return StoreInClient(client, CORVANE_STATUS_INVALID_POINTER);
  }
  if (!FitsKeyBuffer(fileName)) return CORVANE_STATUS_INVALID_OPTION;
  uint32_t dataLength = 0;
  // The owner name is optional: null goes to the engine as a null data buffer with length 0. A
  // name that is given but yields length 0 is refused, so it can't pass for a missing one.
  if (ownerName != nullptr) {
    dataLength = DataTextLength(ownerName);
    if (dataLength == 0) return CORVANE_STATUS_INVALID_OPTION;
  }
  int32_t keyNumber = 0;
  if (!OpenKeyNumber(openMode, locationMode, &keyNumber)) return CORVANE_STATUS_INVALID_OPTION;

  CorvaneStatusCode status = AllocateObject(file);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  CorvaneFile* opened = *file;
  // The position block handed over lies inside the new object, so the object must exist before the
  // engine is asked to open the file.
  status = InvokeEngine(op::kOpen, opened->positionBlock, const_cast<char*>(ownerName), &dataLength,
                        const_cast<char*>(fileName), keyNumber, client->identifierBlock);
  if (status != CORVANE_STATUS_SUCCESS) {
    // The engine opened nothing, so there is nothing to close. The object is released and the
    // caller's pointer cleared, so that it doesn't dangle.
    ReleaseObject(opened);
    *file = nullptr;
    return status;
  }
  // The link is set only once the open has succeeded. Close compares it with the client it is
  // given.
  opened->client = client;
  opened->currentIndex = kNoCurrentIndex;
  return CORVANE_STATUS_SUCCESS;
}

// Only the file name is wide; the owner name is passed on unchanged. The converted name lives on
// this stack frame, which lasts until the narrow call returns.
CorvaneStatusCode CorvaneClientFileOpenW(CorvaneClient* client, CorvaneFile** file, const wchar_t* fileName,
                                         const char* ownerName, CorvaneOpenMode openMode,
                                         CorvaneLocationMode locationMode) {
  char name[kWideTextBufferSize];
  CorvaneStatusCode status = ConvertWideText(client, fileName, name);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return CorvaneClientFileOpen(client, file, name, ownerName, openMode, locationMode);
}

// The object is released only after the engine has closed the file. If the engine refuses, the
// caller still holds a valid object; after success the pointer must not be used again.
CorvaneStatusCode CorvaneClientFileClose(CorvaneClient* client, CorvaneFile* file) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // With no client to hold the status, it is stored in the file itself. A null client argument for
  // a file that does have a client is caught by the later comparison, and so returns
  // CORVANE_STATUS_INVALID_OPTION.
  if (file->client == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  // Closing through another client would tell the engine the wrong caller.
  if (client != file->client) return CORVANE_STATUS_INVALID_OPTION;
  CorvaneStatusCode status = InvokeEngineOnFile(file, op::kClose, nullptr, nullptr, nullptr, 0);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  ReleaseObject(file);
  return CORVANE_STATUS_SUCCESS;
}

// Deletion has no operation of its own here: it is a create request whose key number marks it as a
// delete, with the file name in the key buffer. No file object is involved.
CorvaneStatusCode CorvaneClientFileDelete(CorvaneClient* client, const char* fileName) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (fileName == nullptr) return StoreInClient(client, CORVANE_STATUS_INVALID_POINTER);
  if (!FitsKeyBuffer(fileName)) return CORVANE_STATUS_INVALID_OPTION;
  return InvokeEngine(op::kCreate, nullptr, nullptr, nullptr, const_cast<char*>(fileName), op::kDeleteKeyNumber,
                      client->identifierBlock);
}

CorvaneStatusCode CorvaneClientFileDeleteW(CorvaneClient* client, const wchar_t* fileName) {
  char name[kWideTextBufferSize];
  CorvaneStatusCode status = ConvertWideText(client, fileName, name);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return CorvaneClientFileDelete(client, name);
}

// Like deletion, this is a create request told apart by its key number. The first name travels in
// the data buffer and the second in the key buffer, so each is checked against the limit of its
// own buffer.
CorvaneStatusCode CorvaneClientFileRename(CorvaneClient* client, const char* firstName, const char* secondName) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (firstName == nullptr || secondName == nullptr) {
    return StoreInClient(client, CORVANE_STATUS_INVALID_POINTER);
  }
  uint32_t dataLength = DataTextLength(firstName);
  if (dataLength == 0) return CORVANE_STATUS_INVALID_OPTION;
  if (!FitsKeyBuffer(secondName)) return CORVANE_STATUS_INVALID_OPTION;
  return InvokeEngine(op::kCreate, nullptr, const_cast<char*>(firstName), &dataLength, const_cast<char*>(secondName),
                      op::kRenameKeyNumber, client->identifierBlock);
}

// Both names are needed at once, so each has its own buffer. Both are converted before anything is
// sent, so a failure in either one means no rename request is made.
CorvaneStatusCode CorvaneClientFileRenameW(CorvaneClient* client, const wchar_t* firstName, const wchar_t* secondName) {
  char first[kWideTextBufferSize];
  char second[kWideTextBufferSize];
  CorvaneStatusCode status = ConvertWideText(client, firstName, first);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  status = ConvertWideText(client, secondName, second);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return CorvaneClientFileRename(client, first, second);
}

}  // extern "C"
