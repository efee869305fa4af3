#pragma once
// Text helpers shared by the audio readers: trimming of codes 0 to 32, decoding of tag bytes
// (Windows-1251, UTF-16, UTF-8) into UTF-8, and the number rules the tags use.

#include "core/text/Utf.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace audio {

// Leading and trailing characters with codes 0 to 32 removed. Works on single-byte text and on
// UTF-8 alike: those codes are never part of a longer UTF-8 sequence.
std::string_view trimmed(std::string_view text);
std::string_view trimmedRight(std::string_view text);

// A zero byte left inside a text separates values (ID3v2.4 lists them so): the values are
// joined with " / " so that no NUL reaches the list. Empty values are dropped.
std::string joinValues(std::string_view text);

// Tag bytes in the 8-bit code page to UTF-8, values joined as above.
std::string textFromCp1251(std::string_view bytes);

// UTF-8 bytes as stored; bytes that are not valid UTF-8 are taken as Windows-1251, since such
// tags come from programs that wrote the code page under the wrong encoding mark.
std::string textFromUtf8(std::string_view bytes);

// UTF-16 code units to UTF-8, values joined as above; a lone surrogate becomes U+FFFD.
std::string textFromUtf16(std::u16string_view units);

// The readers use the codec's pieces by these names.
using core::text::utf::appendUtf8;
using core::text::utf::firstCharacters;
using core::text::utf::isValidUtf8;
using core::text::utf::withoutCutSurrogate;
using core::text::utf::withoutCutUtf8;

// A decimal integer: optional leading blanks, optional sign, digits, nothing after.
// Nothing when the text is not such a number or it does not fit.
std::optional<std::int32_t> parseInt32(std::string_view text);
std::optional<std::int64_t> parseInt64(std::string_view text);

// The number before the first "/" (the whole text without one), 0 when that is not a number.
std::int32_t numberBeforeSlash(std::string_view text);

// Nearest integer, halves to the even neighbour, kept to its low 16 bits; 0 for a value no
// integer type could hold (which no sound file gives).
std::uint16_t roundToLow16(double value);

// ASCII letters a to z raised to capitals, other bytes unchanged.
std::string upperAscii(std::string_view text);

} // namespace audio
