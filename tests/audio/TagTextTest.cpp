/*
 * Checks the helpers that turn raw tag bytes into clean UTF-8 text and numbers, by tables of
 * inputs and expected results. The cases follow a value's way through a reader: trimming and
 * joining, decoding, then parsing or rounding. Much of the input holds zero bytes, so those
 * literals carry an explicit length, without which they would end at the first zero.
 */
#include "audio/TagText.h"

#include <gtest/gtest.h>

using namespace audio;

namespace {

TEST(TagTextTest, TrimmingRemovesCodesUpTo32)
{
    EXPECT_EQ(trimmed(std::string_view("\0\x01 a b\x1F\x20", 8)), "a b");
    // Only the end is cut; the leading zero and space stay.
    EXPECT_EQ(trimmedRight(std::string_view("\0 a\0", 4)), std::string_view("\0 a", 3));
    EXPECT_EQ(trimmed("   "), "");
    EXPECT_EQ(trimmed("\xA0x\xA0"), "\xA0x\xA0");   // a no-break space of the code page is a character
}

TEST(TagTextTest, TrimmingAFrameKeptInAZeroFilledBuffer)
{
    // Texts of every length up to past two words, each followed by every length of zero fill,
    // with zero bytes and spaces inside the text, which stay.
    for (std::size_t length = 0; length <= 20; ++length)
        for (std::size_t fill = 0; fill <= 20; ++fill) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i)
                text += i % 5 == 2 ? '\0' : i % 7 == 3 ? ' ' : char('a' + i);
            // A text starts with 'a' unless it is empty, so the search finds something. Length 4
            // gives "ab", a zero and a space, of which "ab" is kept.
            const std::string kept = length == 0 ? std::string() : text.substr(0, text.find_last_not_of(std::string(" \0", 2)) + 1);
            const std::string buffer = " \x01" + text + std::string(fill, '\0');
            const std::string_view clean = kept.empty() ? std::string_view() : std::string_view(kept);
            EXPECT_EQ(trimmed(buffer), clean) << length << " " << fill;
            // The two bytes in front stay, unless nothing follows them: then they are trailing
            // too.
            const std::string_view right = kept.empty() ? std::string_view() : std::string_view(buffer).substr(0, 2 + kept.size());
            EXPECT_EQ(trimmedRight(buffer), right) << length << " " << fill;
        }
    EXPECT_EQ(trimmed(std::string(16, '\0')), "");
    EXPECT_EQ(trimmed(std::string("  \x05") + std::string(24, '\0')), "");
}

TEST(TagTextTest, ZeroBytesSeparateValues)
{
    // Empty values are dropped, so no separator doubles or stands at an end.
    const std::pair<std::string, std::string> cases[] = {
        {std::string("Rock\0Pop", 8), "Rock / Pop"},
        {std::string("Rock\0\0Pop\0", 10), "Rock / Pop"},
        {std::string("\0Only", 5), "Only"},
        {"Plain", "Plain"},
        {std::string("\0\0", 2), ""},
    };
    for (const auto &[text, joined] : cases)
        EXPECT_EQ(joinValues(text), joined);
}

TEST(TagTextTest, DecodingIntoUtf8)
{
    EXPECT_EQ(textFromCp1251("\xCA\xE8\xED\xEE \xB8\xA8"), "Кино ёЁ");
    EXPECT_EQ(textFromUtf8("Кино"), "Кино");
    EXPECT_EQ(textFromUtf8("\xCA\xE8\xED\xEE"), "Кино");   // code page bytes under the UTF-8 mark
    EXPECT_EQ(textFromUtf16(u"Кино \U0001F3B5"), "Кино \U0001F3B5");
    EXPECT_EQ(textFromUtf16(std::u16string(1, char16_t(0xD800)) + u"x"), "\uFFFDx");
}

TEST(TagTextTest, Numbers)
{
    // 0 also stands for failure: trailing spaces, doubled signs and numbers beyond 32 bits give
    // it, while a leading space is accepted.
    const std::pair<const char *, std::int32_t> cases[] = {
        {"3/12", 3}, {"12", 12}, {" 7", 7}, {"x", 0}, {"", 0}, {"/5", 0}, {"7 ", 0},
        {"-2", -2},  {"+4", 4},  {"+-4", 0}, {"99999999999", 0},
    };
    for (const auto &[text, number] : cases)
        EXPECT_EQ(numberBeforeSlash(text), number) << text;
    EXPECT_EQ(parseInt64("123456789012"), 123456789012);
    EXPECT_FALSE(parseInt64("12a"));
}

TEST(TagTextTest, RoundingHalvesToEvenAndKeepingLow16Bits)
{
    // 65537.2 rounds to 65537, whose low 16 bits are 1. The low bits of 1.5e16 would be 32768, so
    // its 0 shows that values this large are refused, not masked.
    const std::pair<double, int> cases[] = {
        {128.5, 128}, {129.5, 130}, {128.4999, 128}, {127.6, 128}, {65536.0, 0}, {65537.2, 1}, {-1.0, 65535},
        {1e300, 0}, {1.5e16, 0}, {-1.5e16, 0}, {8.0e15 + 7.0, 7},
    };
    for (const auto &[value, rounded] : cases)
        EXPECT_EQ(roundToLow16(value), rounded) << value;
}

TEST(TagTextTest, UpperAsciiLeavesAllButTheLatinLettersAlone)
{
    // Bytes outside ASCII stay as they are, which keeps UTF-8 intact.
    EXPECT_EQ(upperAscii("az AZ 09 @[`{ жЖ"), "AZ AZ 09 @[`{ жЖ");
}

} // namespace
