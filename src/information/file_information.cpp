// The file information object and its filling from an open file: one stat
// request and eight extended-stat requests, each reply written straight into
// its own field of the object.
#include "information/file_information.h"

#include <cstring>

#include "file/file.h"
#include "foundation/allocation.h"
#include "protocol/byte_order.h"

using namespace corvane;

namespace {

// One extended-stat request: its subfunction and the reply field that carries
// the request in and the reply back.
struct ExtendedStatRequest {
  uint32_t subfunction;
  uint8_t* field;
  uint32_t size;
};

// Writes the request of `subfunction` into the first bytes of its reply
// field; the rest of the field is left for the engine to overwrite.
void WriteExtendedStatRequest(const ExtendedStatRequest& request) {
  std::memcpy(request.field + extended_stat::kSignature, extended_stat::kSignatureText,
              sizeof extended_stat::kSignatureText);
  StoreU32(request.field, extended_stat::kSubfunction, request.subfunction);
  if (request.subfunction == extended_stat::kSegmentFiles) {
    StoreU32(request.field, extended_stat::kSegmentArgument0, extended_stat::kSegmentArgument0Value);
    StoreU32(request.field, extended_stat::kSegmentArgument1, extended_stat::kSegmentArgument1Value);
    StoreU32(request.field, extended_stat::kSegmentArgument2, extended_stat::kSegmentArgument2Value);
  }
}

CorvaneStatusCode GatherInformation(CorvaneFile* file, CorvaneFileInformation* information) {
  // Nothing in these requests changes the file's client, so one check
  // covers all nine of them.
  if (file->client == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  uint32_t length = stat_reply::kSize;
  CorvaneStatusCode status =
      InvokeEngineOnFile(file, op::kStat, information->statReply, &length, information->statKeyBuffer, -1);
  if (status != CORVANE_STATUS_SUCCESS) return status;

  // The order in which the engine is asked. The object is not cleared first:
  // after a failure the later fields keep what they held.
  const ExtendedStatRequest requests[] = {
      {extended_stat::kDuplicateConflict, information->conflictReply, sizeof information->conflictReply},
      {extended_stat::kHandle, information->handleReply, sizeof information->handleReply},
      {extended_stat::kGateway, information->gatewayReply, sizeof information->gatewayReply},
      {extended_stat::kLockOwner, information->lockOwnerReply, sizeof information->lockOwnerReply},
      {extended_stat::kReferentialIntegrity, information->integrityReply, sizeof information->integrityReply},
      {extended_stat::kSecurity, information->securityReply, sizeof information->securityReply},
      {extended_stat::kSegmentFiles, information->segmentReply, sizeof information->segmentReply},
      {extended_stat::kSystemIndex, information->systemIndexReply, sizeof information->systemIndexReply},
  };
  for (const ExtendedStatRequest& request : requests) {
    WriteExtendedStatRequest(request);
    length = request.size;
    status = InvokeEngineOnFile(file, op::kExtendedStat, request.field, &length, nullptr, 0);
    if (status != CORVANE_STATUS_SUCCESS) return status;
  }
  return status;
}

}  // namespace

extern "C" {

CorvaneStatusCode CorvaneFileInformationAllocate(CorvaneFileInformation** information) {
  return AllocateObject(information);
}

CorvaneStatusCode CorvaneFileInformationFree(CorvaneFileInformation* information) { return ReleaseObject(information); }

CorvaneStatusCode CorvaneFileInformationGetLastStatusCode(const CorvaneFileInformation* information) {
  return information == nullptr ? CORVANE_STATUS_INVALID_POINTER : information->lastStatusCode;
}

CorvaneStatusCode CorvaneFileGetInformation(CorvaneFile* file, CorvaneFileInformation* information) {
  if (file == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (information == nullptr) {
    file->lastStatusCode = CORVANE_STATUS_INVALID_POINTER;
    return CORVANE_STATUS_INVALID_POINTER;
  }
  return GatherInformation(file, information);
}

}  // extern "C"
