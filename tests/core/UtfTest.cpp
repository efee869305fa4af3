#include "core/text/Utf.h"

#include <gtest/gtest.h>

TEST(Utf, ValidUtf8)
{
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},
        {"Кино", true},
        {"\xF0\x9F\x8E\xB5", true},
        {"\xC0\x80", false},         // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE2\x82", false},         // cut
        {"\x80", false},             // a follower without a lead
        {"a\xC3(", false},
    };
    for (const auto &[bytes, valid] : cases)
        EXPECT_EQ(core::text::utf::isValidUtf8(bytes), valid) << bytes;
}

// Runs of ASCII are passed over whole: what follows one is still checked, wherever it starts.
TEST(Utf, InvalidBytesAfterAsciiRuns)
{
    const std::pair<std::string_view, bool> cases[] = {
        {"abcdefgh", true},
        {"abcdefgh\x80", false},
        {"abc\xC3(def", false},
        {"abcdefghijklmnop\xE2\x82", false},
        {"abc \xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE def", true},
        {"abc \xD0\x9A\xD0 def", false},
        {"\xD0\x9A abc \xFF", false},
        {"abc\xC0\x80", false},
        {"abc\xF0\x9F\x8E\xB5xyz", true},
    };
    for (const auto &[bytes, valid] : cases)
        EXPECT_EQ(core::text::utf::isValidUtf8(bytes), valid) << bytes;

    const std::pair<std::string_view, std::size_t> prefixes[] = {
        {"", 0}, {"abc", 3}, {"\x80", 0}, {"ab\x7F\x80", 3}, {"a\xD0\x9A", 1},
    };
    for (const auto &[bytes, length] : prefixes)
        EXPECT_EQ(core::text::utf::asciiPrefixLength(bytes), length) << bytes;
}

TEST(Utf, DecodesOneCharacterAtATime)
{
    const std::string_view text = "a\xD0\x99\xF0\x9F\x8E\xB5";
    EXPECT_EQ(core::text::utf::decodeUtf8At(text, 0).ch, U'a');
    EXPECT_EQ(core::text::utf::decodeUtf8At(text, 1).ch, U'Й');
    EXPECT_EQ(core::text::utf::decodeUtf8At(text, 1).length, 2u);
    EXPECT_EQ(core::text::utf::decodeUtf8At(text, 3).ch, U'\U0001F3B5');
    EXPECT_EQ(core::text::utf::decodeUtf8At(text, 2).length, 0u); // inside a character
    // A sequence cut by the end of the view is no character, whatever bytes follow in memory.
    EXPECT_EQ(core::text::utf::decodeUtf8At(text.substr(0, 2), 1).length, 0u);
    EXPECT_FALSE(core::text::utf::isValidUtf8(text.substr(0, 6)));
}

TEST(Utf, EncodesAndReplacesWhatIsNoCharacter)
{
    std::string out;
    for (char32_t ch : {U'a', U'Й', U'€', U'\U0001F3B5', char32_t(0xD800), char32_t(0x110000)})
        core::text::utf::appendUtf8(out, ch);
    EXPECT_EQ(out, "aЙ€\U0001F3B5\uFFFD\uFFFD");
    // Each length's first and last character.
    const std::pair<char32_t, std::string_view> edges[] = {
        {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto &[ch, bytes] : edges) {
        std::string one;
        core::text::utf::appendUtf8(one, ch);
        EXPECT_EQ(one, bytes) << std::hex << static_cast<unsigned>(ch);
    }
    EXPECT_EQ(core::text::utf::utf16ToUtf8(u"Кино \U0001F3B5"), "Кино \U0001F3B5");
    EXPECT_EQ(core::text::utf::utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\uFFFDx");
}

// UTF-16 to UTF-8 for texts of every byte length per unit: ASCII, two and three bytes a unit
// (the most a text can need), pairs, and surrogates without a partner wherever they stand.
TEST(Utf, Utf16OfEveryLengthPerUnit)
{
    const char16_t loneHigh = 0xD83C, loneLow = 0xDFB5;
    const std::pair<std::u16string, std::string_view> cases[] = {
        {u"", ""},
        {u"Rock 1999", "Rock 1999"},
        {u"Кино", "Кино"},
        {u"\uFFFF\uFFFF\uFFFF", "\uFFFF\uFFFF\uFFFF"},
        {u"日本語", "日本語"},
        {u"a\U0001F3B5b\U0010FFFF", "a\U0001F3B5b\U0010FFFF"},
        {std::u16string(1, loneHigh), "\uFFFD"},
        {u"ab" + std::u16string(1, loneLow) + u"c", "ab\uFFFDc"},
        {std::u16string{loneLow, loneHigh}, "\uFFFD\uFFFD"},
        {std::u16string{loneHigh, loneHigh, loneLow}, "\uFFFD\U0001F3B5"},
        {u"\u007F\u0080\u07FF\u0800", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
    };
    for (const auto &[units, bytes] : cases)
        EXPECT_EQ(core::text::utf::utf16ToUtf8(units), bytes) << bytes;
    // A pair cut by the end of the view is no pair, whatever unit follows in memory.
    const std::u16string pair{loneHigh, loneLow};
    EXPECT_EQ(core::text::utf::utf16ToUtf8(std::u16string_view(pair).substr(0, 1)), "\uFFFD");
}

TEST(Utf, ACutCharacterIsDroppedWhole)
{
    EXPECT_EQ(core::text::utf::withoutCutUtf8("ab\xD0"), "ab");
    EXPECT_EQ(core::text::utf::withoutCutUtf8("ab\xF0\x9F\x8E"), "ab");
    EXPECT_EQ(core::text::utf::withoutCutUtf8("ab\xD0\x99"), "ab\xD0\x99");
    EXPECT_EQ(core::text::utf::withoutCutSurrogate(u"ab\xD83C"), u"ab");
    EXPECT_EQ(core::text::utf::withoutCutSurrogate(u"ab"), u"ab");
    EXPECT_EQ(core::text::utf::withoutCutSurrogate(u"ab\U0001F3B5"), u"ab\U0001F3B5"); // a whole pair stays
}

TEST(Utf, FirstCharactersCountsCharactersNotBytes)
{
    EXPECT_EQ(core::text::utf::firstCharacters("2003-05-01", 4), "2003");
    EXPECT_EQ(core::text::utf::firstCharacters("Год 1999", 4), "Год ");
    EXPECT_EQ(core::text::utf::firstCharacters("ab", 4), "ab");
}
