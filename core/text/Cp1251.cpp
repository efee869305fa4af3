/*
 * Converts between Windows-1251 and UTF-8 using one 64-entry table and two computed ranges, which
 * both directions share. The string functions walk their input and leave single characters to
 * toUnicode and fromUnicode, and the UTF-8 form to utf. No state is kept between calls.
 */
#include "core/text/Cp1251.h"

#include "core/text/Utf.h"

#include <array>

namespace core::text::cp1251 {
namespace {

// Characters of bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

} // namespace

char32_t toUnicode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return kHigh[byte - 0x80];
}

int fromUnicode(char32_t ch)
{
    if (ch < 0x80)
        return static_cast<int>(ch);
    if (ch >= 0x0410 && ch <= 0x044F)
        return static_cast<int>(0xC0 + (ch - 0x0410));
    // Searched by value, as the table is ordered by byte: U+0401 is found at index 40, giving 0x80
    // + 40 = 0xA8.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == ch)
            return static_cast<int>(0x80 + i);
    return -1;
}

std::string toUtf8(std::string_view bytes)
{
    // ASCII is the same in both: runs of it are copied whole, the rest converted byte by byte.
    std::size_t i = utf::asciiPrefixLength(bytes);
    if (i == bytes.size())
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    out.append(bytes.data(), i);
    while (i < bytes.size()) {
        const std::size_t run = utf::asciiPrefixLength(bytes.substr(i));
        out.append(bytes.data() + i, run);
        i += run;
        // Stops at the next ASCII byte, so each outer pass takes a run of either kind and always
        // moves on.
        for (; i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x80; ++i)
            utf::appendUtf8(out, toUnicode(static_cast<unsigned char>(bytes[i])));
    }
    return out;
}

std::string fromUtf8(std::string_view utf8)
{
    std::string out;
    // Enough for the whole result: each byte written uses up at least one byte read.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const utf::Decoded decoded = utf::decodeUtf8At(utf8, i);
        if (decoded.length == 0) {
            out += '?';
            ++i;
            continue;
        }
        const int byte = fromUnicode(decoded.ch);
        // A valid character the table lacks gives a single '?', however many bytes it took.
        out += byte < 0 ? '?' : static_cast<char>(byte);
        i += decoded.length;
    }
    return out;
}

} // namespace core::text::cp1251
