/*
 * Translates between data type values and the engine's key type codes through one compile-time
 * table, so both directions follow the same rows. Going out, the value indexes the table directly;
 * coming back, the rows are scanned for the code. A static check ties each row's position to its
 * data type, which both lookups rely on.
 */
#include <iterator>

#include "foundation/enumerations.h"
#include "protocol/engine_formats.h"

namespace corvane {
namespace {

// The engine's key type code of each data type, in the order of the data
// type values (the two legacy forms have no type code: flags mark them).
struct DataTypeCode {
  CorvaneDataType dataType;
  uint8_t code;
};
constexpr DataTypeCode kDataTypeCodes[] = {
    {CORVANE_DATA_TYPE_CHAR, key_type::kChar},
    {CORVANE_DATA_TYPE_ZSTRING, key_type::kZString},
    {CORVANE_DATA_TYPE_INTEGER, key_type::kInteger},
    {CORVANE_DATA_TYPE_UNSIGNED_BINARY, key_type::kUnsignedBinary},
    {CORVANE_DATA_TYPE_FLOAT, key_type::kFloat},
    {CORVANE_DATA_TYPE_AUTOINCREMENT, key_type::kAutoincrement},
    {CORVANE_DATA_TYPE_DATE, key_type::kDate},
    {CORVANE_DATA_TYPE_NUMERIC_STS, key_type::kNumericSTS},
    {CORVANE_DATA_TYPE_TIME, key_type::kTime},
    {CORVANE_DATA_TYPE_NUMERIC_SA, key_type::kNumericSA},
    {CORVANE_DATA_TYPE_DECIMAL, key_type::kDecimal},
    {CORVANE_DATA_TYPE_CURRENCY, key_type::kCurrency},
    {CORVANE_DATA_TYPE_MONEY, key_type::kMoney},
    {CORVANE_DATA_TYPE_TIMESTAMP, key_type::kTimestamp},
    {CORVANE_DATA_TYPE_LOGICAL, key_type::kLogical},
    {CORVANE_DATA_TYPE_WSTRING, key_type::kWString},
    {CORVANE_DATA_TYPE_NUMERIC, key_type::kNumeric},
    {CORVANE_DATA_TYPE_WZSTRING, key_type::kWZString},
    {CORVANE_DATA_TYPE_BFLOAT, key_type::kBFloat},
    {CORVANE_DATA_TYPE_GUID, key_type::kGUID},
    {CORVANE_DATA_TYPE_LSTRING, key_type::kLString},
    {CORVANE_DATA_TYPE_NULL_INDICATOR_SEGMENT, key_type::kNullIndicator},
};

// The table is indexed by data type value.
constexpr bool InValueOrder() {
  for (size_t i = 0; i < std::size(kDataTypeCodes); ++i) {
    if (kDataTypeCodes[i].dataType != static_cast<CorvaneDataType>(i)) return false;
  }
  return true;
}
// Swapping the first two rows, for instance, would put value 1 in row 0 and stop the build,
// instead of sending wrong codes.
static_assert(InValueOrder());

constexpr int32_t kEngineCodedTypes = static_cast<int32_t>(std::size(kDataTypeCodes));

}  // namespace

CorvaneStatusCode DataTypeToEngineCode(uint8_t* typeCode, CorvaneDataType dataType) {
  if (typeCode == nullptr) return CORVANE_STATUS_INVALID_POINTER;
  // Must come before the lookup, which indexes unchecked. With 22 rows, 21 passes while 22, 23 and
  // -7 are refused.
  if (dataType < 0 || dataType >= kEngineCodedTypes) return CORVANE_STATUS_INVALID_OPTION;
  *typeCode = kDataTypeCodes[dataType].code;
  return CORVANE_STATUS_SUCCESS;
}

CorvaneDataType EngineCodeToDataType(uint8_t typeCode) {
  for (int32_t value = 0; value < kEngineCodedTypes; ++value) {
    // The row number itself is the answer. If two rows shared a code, the lower data type would
    // win.
    if (kDataTypeCodes[value].code == typeCode) return value;
  }
  return CORVANE_NO_VALUE;
}

}  // namespace corvane
