// The statuses the request modules (chunks, bulk retrieve, bulk create,
// percentages) answer with.
#ifndef CORVANE_ENGINE_REQUEST_STATUS_H
#define CORVANE_ENGINE_REQUEST_STATUS_H

#include <cstdint>

namespace corvane::engine::request_status {
inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kEndOfFile = 9;
inline constexpr int32_t kDataLength = 22;
inline constexpr int32_t kRejectCountReached = 60;
inline constexpr int32_t kInvalidGetExpression = 62;
inline constexpr int32_t kInvalidExtendedInsert = 63;
inline constexpr int32_t kChunkOffsetTooLong = 103;
inline constexpr int32_t kChunkCannotGetNext = 106;
}  // namespace corvane::engine::request_status

#endif  // CORVANE_ENGINE_REQUEST_STATUS_H
