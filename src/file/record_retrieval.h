// The shared routine of the record retrievals and the comparison table that
// record and key retrieval both use.
#ifndef CORVANE_FILE_RECORD_RETRIEVAL_H
#define CORVANE_FILE_RECORD_RETRIEVAL_H

#include <cstdint>
#include <optional>

#include "corvaneC.h"

namespace corvane {

// The retrieval operation that a comparison selects (equal 5, greater 8,
// less 10, greater or equal 9, less or equal 11), or nothing for a comparison
// that retrievals do not accept.
std::optional<int32_t> ComparisonOperation(CorvaneComparison comparison);

// Reads one record into `record` through the keyed engine call. Adds the lock
// bias, or the key-only bias 50 when there is no record buffer and the size
// is 0. Every outcome past the null-file check is stored in the file's last
// status code. Returns the record length the engine gave (also after status
// 22), or -1.
int32_t RetrieveRecord(int32_t operation, CorvaneFile* file, CorvaneIndex index, const void* key, int32_t keyLength,
                       void* record, int32_t recordSize, CorvaneLockMode lockMode);

}  // namespace corvane

#endif  // CORVANE_FILE_RECORD_RETRIEVAL_H
