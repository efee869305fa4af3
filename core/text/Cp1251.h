#pragma once
// Windows-1251, the 8-bit code page of every text file the program reads or writes.
// One table, used by the readers (standard C++) and by the Qt side (core/Codepage.h).

#include <string>
#include <string_view>

namespace core::text::cp1251 {

// The Unicode character of a byte. 0x98, unassigned in the code page, maps to U+0098
// so that every byte survives a round trip.
char32_t toUnicode(unsigned char byte);

// The byte of a character, or -1 when the code page lacks it.
int fromUnicode(char32_t ch);

// Bytes in Windows-1251 to UTF-8.
std::string toUtf8(std::string_view bytes);

// UTF-8 to Windows-1251; a character the code page lacks, or an invalid UTF-8 sequence, becomes '?'.
std::string fromUtf8(std::string_view utf8);

} // namespace core::text::cp1251
