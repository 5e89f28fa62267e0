#include "foundation/enumerations.h"

namespace corvane {
namespace {

// Engine key type code of each data type 0..21, in value order.
constexpr uint8_t kEngineCodes[] = {0,  11, 1,  14, 2, 15, 3,  17, 4,  18, 5,
                                    19, 6,  20, 7,  25, 8, 26, 9,  27, 10, 255};
constexpr int32_t kEngineCodedTypes = sizeof(kEngineCodes) / sizeof(kEngineCodes[0]);

}  // namespace

CorvaneStatusCode DataTypeToEngineCode(uint8_t* typeCode, CorvaneDataType dataType) {
  if (typeCode == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  if (dataType < 0 || dataType >= kEngineCodedTypes) return CORVANE_STATUS_INVALID_OPTION;
  *typeCode = kEngineCodes[dataType];
  return CORVANE_STATUS_SUCCESS;
}

CorvaneDataType EngineCodeToDataType(uint8_t typeCode) {
  for (int32_t value = 0; value < kEngineCodedTypes; ++value) {
    if (kEngineCodes[value] == typeCode) return value;
  }
  return CORVANE_NO_VALUE;
}

}  // namespace corvane
