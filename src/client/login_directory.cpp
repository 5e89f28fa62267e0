// Login, logout and the current directory: client-level requests that carry
// one text in the key buffer. Login, logout and setting the directory return
// the engine's status without storing it; reading the directory stores every
// outcome in the client, success included.
#include "client/client.h"
#include "foundation/engine_call.h"
#include "foundation/text_limits.h"
#include "foundation/wide_text.h"

using namespace corvane;

namespace {

// The caller's directory buffer must hold the 255 bytes the engine may write.
constexpr int32_t kMinimumDirectoryBufferSize = static_cast<int32_t>(kKeyBufferSize);

CorvaneStatusCode StoreInClient(CorvaneClient* client, CorvaneStatusCode status) {
  client->lastStatusCode = status;
  return status;
}

// Sends a text of at most 254 characters as the key buffer. The engine only
// reads it.
CorvaneStatusCode SendKeyText(CorvaneClient* client, int32_t operation, const char* text, int32_t keyNumber) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (text == nullptr) return StoreInClient(client, CORVANE_STATUS_INVALID_POINTER);
  if (!FitsKeyBuffer(text)) return CORVANE_STATUS_INVALID_OPTION;
  return InvokeEngine(operation, nullptr, nullptr, nullptr, const_cast<char*>(text), keyNumber,
                      client->identifierBlock);
}

CorvaneStatusCode SendKeyTextW(CorvaneClient* client, int32_t operation, const wchar_t* text, int32_t keyNumber) {
  char converted[kWideTextBufferSize];
  CorvaneStatusCode status = ConvertWideText(client, text, converted);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  return SendKeyText(client, operation, converted, keyNumber);
}

// Drives A to Z (0 to 25) send 1 to 26; the default drive (26) sends 0.
int32_t DriveKeyNumber(CorvaneDiskDrive drive) {
  return drive == CORVANE_DISK_DRIVE_DEFAULT ? op::kDefaultDriveKeyNumber : drive + 1;
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneClientLogin(CorvaneClient* client, const char* text) {
  return SendKeyText(client, op::kLogin, text, op::kLoginKeyNumber);
}

CorvaneStatusCode CorvaneClientLoginW(CorvaneClient* client, const wchar_t* text) {
  return SendKeyTextW(client, op::kLogin, text, op::kLoginKeyNumber);
}

CorvaneStatusCode CorvaneClientLogout(CorvaneClient* client, const char* text) {
  return SendKeyText(client, op::kLogin, text, op::kLogoutKeyNumber);
}

CorvaneStatusCode CorvaneClientLogoutW(CorvaneClient* client, const wchar_t* text) {
  return SendKeyTextW(client, op::kLogin, text, op::kLogoutKeyNumber);
}

CorvaneStatusCode CorvaneClientSetCurrentDirectory(CorvaneClient* client, const char* directory) {
  return SendKeyText(client, op::kSetDirectory, directory, 0);
}

CorvaneStatusCode CorvaneClientSetCurrentDirectoryW(CorvaneClient* client, const wchar_t* directory) {
  return SendKeyTextW(client, op::kSetDirectory, directory, 0);
}

CorvaneStatusCode CorvaneClientGetCurrentDirectory(CorvaneClient* client, CorvaneDiskDrive drive, char* buffer,
                                                   int32_t size) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (buffer == nullptr) return StoreInClient(client, CORVANE_STATUS_INVALID_POINTER);
  if (size < kMinimumDirectoryBufferSize) {
    return StoreInClient(client, CORVANE_STATUS_INVALID_OPTION);
  }
  if (static_cast<uint32_t>(drive) > static_cast<uint32_t>(CORVANE_DISK_DRIVE_DEFAULT)) {
    return StoreInClient(client, CORVANE_STATUS_INVALID_OPTION);
  }
  // The engine writes the directory straight into the caller's buffer.
  CorvaneStatusCode status = InvokeEngine(op::kGetDirectory, nullptr, nullptr, nullptr, buffer, DriveKeyNumber(drive),
                                          client->identifierBlock);
  return StoreInClient(client, status);
}

CorvaneStatusCode CorvaneClientGetCurrentDirectoryW(CorvaneClient* client, CorvaneDiskDrive drive, wchar_t* buffer,
                                                    int32_t size) {
  if (size < 1) return CORVANE_STATUS_INVALID_OPTION;
  // A null buffer is refused like any other null pointer argument, before
  // the engine is asked.
  if (buffer == nullptr) {
    if (client != nullptr) client->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  // One byte more than the engine may write, and zero: the directory is
  // terminated even when the engine fills all 255 bytes, so the conversion
  // never reads past the buffer.
  char directory[kKeyBufferSize + 1] = {};
  CorvaneStatusCode status = CorvaneClientGetCurrentDirectory(client, drive, directory, kMinimumDirectoryBufferSize);
  if (status != CORVANE_STATUS_SUCCESS) return status;
  // A directory that does not fit, or does not convert, gives 2002; it is not
  // stored, so the client keeps the 0 stored above.
  return ConvertToWide(directory, buffer, static_cast<size_t>(size));
}

}  // extern "C"
