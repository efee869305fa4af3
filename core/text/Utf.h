#pragma once
// UTF-8 and UTF-16, the Unicode forms tag texts come in and every text inside the program is kept in.
// Standard C++ only, so that the audio readers use the same code as the Qt side.

#include <cstddef>
#include <string>
#include <string_view>

namespace core::text::utf {

// The character starting at bytes[at] and its length in bytes; length 0 when no valid UTF-8
// sequence starts there (a stray follower, a bad or cut sequence, an overlong form, a surrogate,
// a code above U+10FFFF).
struct Decoded {
    char32_t ch = 0;
    std::size_t length = 0;
};
Decoded decodeUtf8At(std::string_view bytes, std::size_t at);

bool isValidUtf8(std::string_view bytes);

// How many bytes at the start of the text are ASCII (below 0x80).
std::size_t asciiPrefixLength(std::string_view bytes);

// Appends the character in UTF-8; a surrogate or a code above U+10FFFF becomes U+FFFD.
void appendUtf8(std::string &out, char32_t ch);

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view units);

// A text cut by a length cap may end inside a character; the cut character is dropped whole, so
// that the rest is taken for what it is (not as invalid UTF-8, not with a U+FFFD).
// UTF-8 bytes without an incomplete sequence at their end.
std::string_view withoutCutUtf8(std::string_view bytes);
// UTF-16 units without a high surrogate whose partner was cut off.
std::u16string_view withoutCutSurrogate(std::u16string_view units);

// The first count characters of a UTF-8 text.
std::string firstCharacters(std::string_view utf8, std::size_t count);

} // namespace core::text::utf
