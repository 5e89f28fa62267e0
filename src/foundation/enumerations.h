// Enumeration values and their engine forms shared across subsystems.
#ifndef CORVANE_FOUNDATION_ENUMERATIONS_H
#define CORVANE_FOUNDATION_ENUMERATIONS_H

#include <cstdint>

#include "corvaneC.h"

namespace corvane {

// Writes the engine key type code of a data type into *typeCode: 2007 for a
// null pointer, 2002 (byte unchanged) for values outside 0..21.
CorvaneStatusCode DataTypeToEngineCode(uint8_t* typeCode, CorvaneDataType dataType);

// The data type of an engine key type code, or -7 for a code that no data
// type has. Never yields the legacy types, which live in key flags alone.
CorvaneDataType EngineCodeToDataType(uint8_t typeCode);

}  // namespace corvane

#endif  // CORVANE_FOUNDATION_ENUMERATIONS_H
