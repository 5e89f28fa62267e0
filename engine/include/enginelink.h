/* The engine's single entry point.
 *
 * Every request of the corvaneC library reaches the record manager through
 * this one function. Any library named libenginelink.so that exports it can
 * stand in for the embedded engine. */
#ifndef ENGINELINK_H
#define ENGINELINK_H

#include <stdint.h>

#if defined(__GNUC__)
#define ENGINELINK_API __attribute__((visibility("default")))
#else
#define ENGINELINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Runs one engine operation. Only the low 16 bits of the result are the
 * status. The data length is in/out: the bytes sent (or the room offered) on
 * the way in, the bytes placed in the data buffer on the way out. */
ENGINELINK_API int32_t EngineEntry(int32_t operation, void* positionBlock, void* dataBuffer, uint32_t* dataLength,
                                   void* keyBuffer, int32_t keyLength, int32_t keyNumber, void* clientIdentifierBlock);

#ifdef __cplusplus
}
#endif

#endif /* ENGINELINK_H */
