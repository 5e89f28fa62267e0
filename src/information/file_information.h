// File information: the nine engine replies laid end to end, the key buffer
// of the stat request and the last status code.
#ifndef CORVANE_INFORMATION_FILE_INFORMATION_H
#define CORVANE_INFORMATION_FILE_INFORMATION_H

#include <cstdint>

#include "corvaneC.h"
#include "protocol/engine_formats.h"

struct CorvaneFileInformation {
  uint8_t statReply[corvane::stat_reply::kSize];
  uint8_t conflictReply[corvane::extended_stat::kDuplicateConflictSize];
  uint8_t handleReply[corvane::extended_stat::kHandleSize];
  uint8_t gatewayReply[corvane::extended_stat::kGatewaySize];
  uint8_t lockOwnerReply[corvane::extended_stat::kLockOwnerSize];
  uint8_t integrityReply[corvane::extended_stat::kReferentialIntegritySize];
  uint8_t securityReply[corvane::extended_stat::kSecuritySize];
  uint8_t segmentReply[corvane::extended_stat::kSegmentFilesSize];
  uint8_t systemIndexReply[corvane::extended_stat::kSystemIndexSize];
  uint8_t statKeyBuffer[corvane::kKeyBufferSize];
  int32_t lastStatusCode;
};

#endif  // CORVANE_INFORMATION_FILE_INFORMATION_H
