#include "audio/TagText.h"

#include "core/text/Cp1251.h"

#include <charconv>
#include <cmath>

namespace audio {

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string_view trimmedRight(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::string joinValues(std::string_view text)
{
    if (text.find('\0') == std::string_view::npos)
        return std::string(text);
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view value = text.substr(start, end - start);
        if (!value.empty()) {
            if (!out.empty())
                out += " / ";
            out += value;
        }
        start = end + 1;
    }
    return out;
}

std::string textFromCp1251(std::string_view bytes)
{
    return cp1251::toUtf8(joinValues(bytes));
}

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length;
        char32_t ch;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            ch = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            ch = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            ch = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            ch = ch << 6 | (next & 0x3F);
        }
        const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (ch < minimum || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string textFromUtf8(std::string_view bytes)
{
    std::string joined = joinValues(bytes);
    if (isValidUtf8(joined))
        return joined;
    return cp1251::toUtf8(joined);
}

void appendUtf8(std::string &out, char32_t ch)
{
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        ch = 0xFFFD;
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string textFromUtf16(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return joinValues(out);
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
    const auto lead = static_cast<unsigned char>(bytes[start]);
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    return bytes.size() - start < length ? bytes.substr(0, start) : bytes;
}

std::u16string_view withoutCutSurrogate(std::u16string_view units)
{
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF)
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

namespace {

template <typename Int>
std::optional<Int> parseInteger(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ')
        ++begin;
    text.remove_prefix(begin);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int32_t> parseInt32(std::string_view text) { return parseInteger<std::int32_t>(text); }
std::optional<std::int64_t> parseInt64(std::string_view text) { return parseInteger<std::int64_t>(text); }

std::int32_t numberBeforeSlash(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos)
        text = text.substr(0, slash);
    return parseInt32(text).value_or(0);
}

std::uint16_t roundToLow16(double value)
{
    // A value outside this range cannot come from a real file; the cast would be undefined.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e15)
        return 0;
    const double rounded = std::nearbyint(value);
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded)));
}

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace audio
