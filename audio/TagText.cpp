#include "audio/TagText.h"

#include "core/text/Cp1251.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>

namespace audio {
namespace {

// The codes a trim removes: the controls and the space.
bool isTrimmedAway(char c) { return static_cast<unsigned char>(c) <= 32; }

// Where the text ends once a fill of zero bytes after it is gone: eight at a time, as a tag
// frame kept in a fixed buffer is mostly fill.
std::size_t endBeforeZeroFill(std::string_view text)
{
    std::size_t end = text.size();
    while (end >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + end - 8, 8);
        if (word != 0)
            break;
        end -= 8;
    }
    return end;
}

} // namespace

std::string_view trimmed(std::string_view text)
{
    // The end first: an empty frame is all fill, which is skipped eight bytes at a time.
    std::size_t end = endBeforeZeroFill(text);
    while (end > 0 && isTrimmedAway(text[end - 1]))
        --end;
    std::size_t begin = 0;
    while (begin < end && isTrimmedAway(text[begin]))
        ++begin;
    return text.substr(begin, end - begin);
}

std::string_view trimmedRight(std::string_view text)
{
    std::size_t end = endBeforeZeroFill(text);
    while (end > 0 && isTrimmedAway(text[end - 1]))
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
    return core::text::cp1251::toUtf8(joinValues(bytes));
}

std::string textFromUtf8(std::string_view bytes)
{
    std::string joined = joinValues(bytes);
    if (isValidUtf8(joined))
        return joined;
    return core::text::cp1251::toUtf8(joined);
}

std::string textFromUtf16(std::u16string_view units)
{
    return joinValues(core::text::utf::utf16ToUtf8(units));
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
