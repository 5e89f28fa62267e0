// The version object and the version request. One request (operation 26)
// fills the object's first 15 bytes with the version reply; the getters read
// the three (version, revision, type) triples back.
#include "client/version.h"

#include "client/client.h"
#include "file/file.h"
#include "foundation/allocation.h"
#include "foundation/engine_call.h"
#include "protocol/byte_order.h"

using namespace corvane;

namespace {

int32_t LoadField16(const CorvaneVersion* version, size_t component, size_t field) {
  if (version == nullptr) return -1;
  return LoadU16(version->bytes, component + field);
}

// The version type of a component's type code, or -7 for a code that names
// no type (lower-case letters included).
CorvaneVersionType VersionTypeFromCode(uint8_t code) {
  switch (code) {
    case version_reply::kTypeNone:
      return CORVANE_VERSION_TYPE_NONE;
    case version_reply::kTypeCorvaneEngine:
      return CORVANE_VERSION_TYPE_CORVANE_ENGINE;
    case version_reply::kTypeWorkgroupEngine:
      return CORVANE_VERSION_TYPE_WORKGROUP_ENGINE;
    case version_reply::kTypeDosWorkstation:
      return CORVANE_VERSION_TYPE_DOS_WORKSTATION;
    case version_reply::kTypeClientRequester:
      return CORVANE_VERSION_TYPE_CLIENT_REQUESTER;
    case version_reply::kTypeWindowsServerEngine:
      return CORVANE_VERSION_TYPE_WINDOWS_SERVER_ENGINE;
    case version_reply::kTypeUnix:
      return CORVANE_VERSION_TYPE_UNIX;
    case version_reply::kTypeClientEngine:
      return CORVANE_VERSION_TYPE_CLIENT_ENGINE;
    default:
      return CORVANE_NO_VALUE;
  }
}

// A type code without a type stores 2002 in the version object.
CorvaneVersionType LoadType(CorvaneVersion* version, size_t component) {
  if (version == nullptr) return CORVANE_NO_VALUE;
  CorvaneVersionType type = VersionTypeFromCode(LoadU8(version->bytes, component + version_reply::kTypeCode));
  if (type == CORVANE_NO_VALUE) {
    StoreI32(version->bytes, kVersionLastStatusOffset, CORVANE_STATUS_INVALID_OPTION);
  }
  return type;
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneVersionAllocate(CorvaneVersion** version) { return AllocateObject(version); }

CorvaneStatusCode CorvaneVersionFree(CorvaneVersion* version) { return ReleaseObject(version); }

CorvaneStatusCode CorvaneClientGetVersion(CorvaneClient* client, CorvaneVersion* version, CorvaneFile* file) {
  if (client == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // The engine would write its reply through a null version object; it is
  // refused like any other null pointer argument.
  if (version == nullptr) {
    client->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  // The whole object is offered; the length the engine returns is not used.
  uint32_t dataLength = kVersionObjectSize;
  if (file == nullptr) {
    return InvokeEngine(op::kVersion, nullptr, version->bytes, &dataLength, nullptr, 0, client->identifierBlock);
  }
  if (file->client == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  // A file of another client would pair one client's block with another's
  // position block.
  if (file->client != client) return CORVANE_STATUS_INVALID_OPTION;
  return InvokeEngineOnFile(file, op::kVersion, version->bytes, &dataLength, nullptr, 0);
}

int32_t CorvaneVersionGetClientVersionNumber(const CorvaneVersion* version) {
  return LoadField16(version, version_reply::kClient, version_reply::kVersionNumber);
}

int32_t CorvaneVersionGetClientRevisionNumber(const CorvaneVersion* version) {
  return LoadField16(version, version_reply::kClient, version_reply::kRevisionNumber);
}

CorvaneVersionType CorvaneVersionGetClientVersionType(CorvaneVersion* version) {
  return LoadType(version, version_reply::kClient);
}

int32_t CorvaneVersionGetLocalVersionNumber(const CorvaneVersion* version) {
  return LoadField16(version, version_reply::kLocal, version_reply::kVersionNumber);
}

int32_t CorvaneVersionGetLocalRevisionNumber(const CorvaneVersion* version) {
  return LoadField16(version, version_reply::kLocal, version_reply::kRevisionNumber);
}

CorvaneVersionType CorvaneVersionGetLocalVersionType(CorvaneVersion* version) {
  return LoadType(version, version_reply::kLocal);
}

int32_t CorvaneVersionGetRemoteVersionNumber(const CorvaneVersion* version) {
  return LoadField16(version, version_reply::kRemote, version_reply::kVersionNumber);
}

int32_t CorvaneVersionGetRemoteRevisionNumber(const CorvaneVersion* version) {
  return LoadField16(version, version_reply::kRemote, version_reply::kRevisionNumber);
}

CorvaneVersionType CorvaneVersionGetRemoteVersionType(CorvaneVersion* version) {
  return LoadType(version, version_reply::kRemote);
}

CorvaneStatusCode CorvaneVersionGetLastStatusCode(const CorvaneVersion* version) {
  if (version == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  return LoadI32(version->bytes, kVersionLastStatusOffset);
}

}  // extern "C"
