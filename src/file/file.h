// The open-file object and the keyed engine call.
//
// The position block is the object's first member: the file's address is the
// position block handed to the engine with every request on the file.
#ifndef CORVANE_FILE_FILE_H
#define CORVANE_FILE_FILE_H

#include <cstdint>

#include "client/client.h"
#include "corvaneC.h"
#include "protocol/engine_formats.h"

struct CorvaneFile {
  uint8_t positionBlock[corvane::kPositionBlockSize];
  int32_t lastStatusCode;
  CorvaneClient* client;  // null until an open succeeds
  int32_t currentIndex;   // -7 until a keyed request succeeds
  uint8_t keyBuffer[corvane::kKeyBufferSize];
  uint32_t savedChunkPosition;  // cursor position of the last chunk retrieval
};

namespace corvane {

// The current index of a file on which no keyed request has succeeded yet.
// It is never sent: -1 goes in its place.
inline constexpr int32_t kNoCurrentIndex = -7;

// The keyed engine call: copies the caller's key (at most 255 bytes) into the
// file's key buffer, sends the file's index as key number (-1 for -7), and on
// status 0 or 22 makes the index the file's current index. 2007 for a null
// file (nothing stored) and for a file without client (stored). The status is
// returned, not stored.
CorvaneStatusCode InvokeFileEngine(CorvaneFile* file, int32_t operation, void* dataBuffer, uint32_t* dataLength,
                                   const void* key, int32_t keyLength, int32_t index);

// The key number that stands for an index: -1 while the index is -7.
inline int32_t KeyNumberForIndex(int32_t index) { return index == kNoCurrentIndex ? -1 : index; }

// Calls the engine directly with the file's position block and its client's
// identifier block; the current index is left alone. The caller has checked
// that the file has a client.
CorvaneStatusCode InvokeEngineOnFile(CorvaneFile* file, int32_t operation, void* dataBuffer, uint32_t* dataLength,
                                     void* keyBuffer, int32_t keyNumber);

}  // namespace corvane

#endif  // CORVANE_FILE_FILE_H
