// Conversions between wide-character texts and the multibyte texts the
// engine receives, in the encoding of the current locale.
#ifndef CORVANE_FOUNDATION_WIDE_TEXT_H
#define CORVANE_FOUNDATION_WIDE_TEXT_H

#include <cstddef>
#include <cwchar>

#include "corvaneC.h"
#include "protocol/engine_formats.h"

namespace corvane {

// Room for a converted wide text: at most 254 bytes and the terminator.
inline constexpr size_t kWideTextBufferSize = kKeyBufferSize;

// Converts a wide text for a W variant. A null text gives 2007, stored in the
// client when there is one. A text whose whole multibyte form needs more than
// 254 bytes, or that holds a character with no multibyte form in the current
// locale, gives 2002 and is stored nowhere: such a text is never sent cut
// short, since a shortened name could name another file.
CorvaneStatusCode ConvertWideText(CorvaneClient* client, const wchar_t* text, char (&buffer)[kWideTextBufferSize]);

// Converts a multibyte text into a caller's wide buffer of `size` elements.
// 2002 when it does not fit with its terminator (the buffer then holds its
// first characters without one) or does not convert; 0 otherwise.
CorvaneStatusCode ConvertToWide(const char* text, wchar_t* buffer, size_t size);

}  // namespace corvane

#endif  // CORVANE_FOUNDATION_WIDE_TEXT_H
