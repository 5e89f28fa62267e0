/* The engine as the linker sees it: EngineEntry and nothing else.
 *
 * libcorvaneC is linked against this library rather than against the
 * embedded engine, so that its reference to EngineEntry carries no symbol
 * version. The dynamic loader then takes EngineEntry from whichever
 * libenginelink.so it finds first: the embedded engine, whose definition is
 * versioned ENGINELINK_1.0, or an engine built without symbol versions. A
 * versioned reference would make the loader refuse the second kind outright.
 *
 * The library is never installed and no installed program finds it. Loaded
 * anyway, it is an engine that is not running: every request answers 20
 * (record manager inactive). The drop-in test loads it for exactly that. */
#include "enginelink.h"

int32_t EngineEntry(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength, void* keyBuffer,
                    int32_t keyLength, int32_t keyNumber, void* clientBlock) {
  (void)operation;
  (void)positionBlock;
  (void)dataBuffer;
  (void)dataLength;
  (void)keyBuffer;
  (void)keyLength;
  (void)keyNumber;
  (void)clientBlock;
  return 20;
}
