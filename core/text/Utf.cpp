#include "core/text/Utf.h"

namespace core::text::utf {
namespace {

bool isSurrogate(char32_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }
bool isHighSurrogate(char32_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool isLowSurrogate(char32_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// The length a lead byte announces; 0 for a follower or a byte no sequence starts with.
std::size_t sequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
}

} // namespace

Decoded decodeUtf8At(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = sequenceLength(lead);
    if (length == 0 || at + length > bytes.size())
        return {};
    if (length == 1)
        return {lead, 1};
    char32_t ch = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80)
            return {};
        ch = ch << 6 | (next & 0x3F);
    }
    const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (ch < minimum || ch > 0x10FFFF || isSurrogate(ch))
        return {};
    return {ch, length};
}

std::size_t asciiPrefixLength(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

bool isValidUtf8(std::string_view bytes)
{
    // Names and tags are mostly ASCII: a run of it is valid without decoding each byte.
    for (std::size_t i = 0; i < bytes.size();) {
        i += asciiPrefixLength(bytes.substr(i));
        if (i == bytes.size())
            break;
        const std::size_t length = decodeUtf8At(bytes, i).length;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

namespace {

// Writes the character's UTF-8 at `to` and returns the end of it; a surrogate or a code above
// U+10FFFF is written as U+FFFD. At most four bytes.
char *putUtf8(char *to, char32_t ch)
{
    if (ch > 0x10FFFF || isSurrogate(ch))
        ch = 0xFFFD;
    if (ch < 0x80) {
        *to++ = static_cast<char>(ch);
    } else if (ch < 0x800) {
        *to++ = static_cast<char>(0xC0 | (ch >> 6));
        *to++ = static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        *to++ = static_cast<char>(0xE0 | (ch >> 12));
        *to++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        *to++ = static_cast<char>(0xF0 | (ch >> 18));
        *to++ = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        *to++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (ch & 0x3F));
    }
    return to;
}

} // namespace

void appendUtf8(std::string &out, char32_t ch)
{
    // Made in place and appended at once: one capacity check per character, not per byte.
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(putUtf8(bytes, ch) - bytes));
}

std::string utf16ToUtf8(std::u16string_view units)
{
    // The room is made once, at most three bytes a unit (a pair of two gives four), and cut to
    // what was written; an ASCII text, as most tags are, gets its own size.
    std::size_t ascii = 0;
    while (ascii < units.size() && units[ascii] < 0x80)
        ++ascii;
    std::string out(ascii + (units.size() - ascii) * 3, '\0');
    char *to = out.data();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            *to++ = static_cast<char>(unit);
        } else if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            to = putUtf8(to, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            to = putUtf8(to, unit);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

std::string_view withoutCutUtf8(std::string_view bytes)
{
    // The last sequence starts at most three bytes before the end.
    std::size_t start = bytes.size();
    while (start > 0 && bytes.size() - start < 4) {
        --start;
        const auto byte = static_cast<unsigned char>(bytes[start]);
        if ((byte & 0xC0) != 0x80)
            break;
    }
    if (start == bytes.size())
        return bytes;
    const std::size_t length = sequenceLength(static_cast<unsigned char>(bytes[start]));
    return bytes.size() - start < (length == 0 ? 1 : length) ? bytes.substr(0, start) : bytes;
}

std::u16string_view withoutCutSurrogate(std::u16string_view units)
{
    if (!units.empty() && isHighSurrogate(units.back()))
        units.remove_suffix(1);
    return units;
}

std::string firstCharacters(std::string_view utf8, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < utf8.size(); ++n) {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
            ++i;
    }
    return std::string(utf8.substr(0, i));
}

} // namespace core::text::utf
