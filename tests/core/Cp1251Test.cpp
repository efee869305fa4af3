/*
 * Checks the conversion between Windows-1251 bytes and Unicode at two levels: functions that take
 * and give UTF-8 in std::string, and those in core that work on QByteArray and QString. Characters
 * the code page lacks become question marks in one conversion and numeric references in the other.
 * Expected bytes are written as hex escapes, so they don't depend on the conversion being tested.
 */
#include "core/Codepage.h"
#include "core/text/Cp1251.h"
#include "core/text/Utf.h"

#include <gtest/gtest.h>

TEST(Cp1251, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(core::text::cp1251::fromUtf8(core::text::cp1251::toUtf8(all)), all);
    // The size is given because the first byte is zero, where a length measured from the pointer
    // would end.
    QByteArray bytes(all.data(), static_cast<qsizetype>(all.size()));
    EXPECT_EQ(core::toCp1251(core::fromCp1251(bytes)), bytes);
}

TEST(Cp1251, CyrillicAndPunctuation)
{
    EXPECT_EQ(core::text::cp1251::toUtf8("\xCA\xE8\xED\xEE"), "Кино");
    EXPECT_EQ(core::fromCp1251("\xA8\xB8\xB9\x96"), QStringLiteral("Ёё№–"));
    EXPECT_EQ(core::toCp1251(u"Группа"), QByteArray("\xC3\xF0\xF3\xEF\xEF\xE0"));
}

// ASCII runs are copied whole: texts where they start, end, alternate with other bytes or are
// all there is convert as byte by byte (each byte's character, in UTF-8).
TEST(Cp1251, AsciiRunsBetweenOtherBytes)
{
    // The literals are split after an escape because a hex escape takes in every hex digit that
    // follows: "\xC0b" would be one number, not a byte and a letter.
    const std::string_view cases[] = {
        "", "Rock", "\xCA\xE8\xED\xEE", "Kino \xCA\xE8\xED\xEE", "\xCA\xE8\xED\xEE 1988",
        "a\xC0" "b\xFF" "c\x98" "d", "\x80\x81\x82" "abc\xB9", "a very long ASCII run before one byte \xA8",
    };
    for (const std::string_view bytes : cases) {
        std::string expected;
        // The cast keeps bytes from 0x80 up positive where char is signed.
        for (const char c : bytes)
            core::text::utf::appendUtf8(expected, core::text::cp1251::toUnicode(static_cast<unsigned char>(c)));
        EXPECT_EQ(core::text::cp1251::toUtf8(bytes), expected) << bytes;
    }
    EXPECT_EQ(core::text::cp1251::toUtf8("Kino \xCA\xE8\xED\xEE \x96 \xB9 1"), "Kino Кино – № 1");
}

TEST(Cp1251, MissingCharactersBecomeQuestionMarks)
{
    // The note lies outside the BMP and takes two UTF-16 units, yet gives one question mark.
    EXPECT_EQ(core::toCp1251(u"Sigur Rós – 日本 🎵"), QByteArray("Sigur R?s \x96 ?? ?"));
    // C3 needs a continuation byte and "(" is none, so only C3 is replaced and the bracket stays.
    EXPECT_EQ(core::text::cp1251::fromUtf8("a\xC3(b\xF0\x9F\x8E\xB5"), "a?(b?");
    EXPECT_EQ(core::text::cp1251::fromUtf8("\xE2\x82"), "??"); // cut sequence
    // The first character past ASCII is not byte 0x80, which is Ђ.
    EXPECT_EQ(core::text::cp1251::fromUnicode(0x80), -1);
    EXPECT_EQ(core::toCp1251(QString(QChar(0x80))), QByteArray("?"));
}

TEST(Cp1251, DecomposedLettersGiveTheComposedBytes)
{
    // In the last pair even the composed letter is missing from the code page, so both forms must
    // give a single substitute, not "o" and a substitute for the mark.
    const struct {
        QString decomposed;
        QString composed;
    } cases[] = {
        {QStringLiteral("Мои\u0306 адрес"), QStringLiteral("Мой адрес")},
        {QStringLiteral("Е\u0308ж и е\u0308лка"), QStringLiteral("Ёж и ёлка")},
        {QStringLiteral("Bjo\u0308rk"), QStringLiteral("Björk")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(core::toCp1251(c.decomposed), core::toCp1251(c.composed)) << c.composed.toStdString();
        EXPECT_EQ(core::toCp1251WithReferences(c.decomposed), core::toCp1251WithReferences(c.composed));
        EXPECT_EQ(core::fitsCp1251(c.decomposed), core::fitsCp1251(c.composed));
    }
    EXPECT_EQ(core::toCp1251(u"Мои\u0306"), QByteArray("\xCC\xEE\xE9"));
}

TEST(Cp1251, MissingCharactersAsReferencesForPages)
{
    // References are decimal code points: the note is U+1F3B5, so its surrogate pair gives the one
    // reference 127925.
    const struct {
        QString text;
        QByteArray page;
        bool fits;
    } cases[] = {
        {QStringLiteral("Björk"), "Bj&#246;rk", false},
        {QStringLiteral("Sigur Rós"), "Sigur R&#243;s", false},
        {QStringLiteral("東京事変"), "&#26481;&#20140;&#20107;&#22793;", false},
        {QStringLiteral("🎵 Кино"), "&#127925; \xCA\xE8\xED\xEE", false},
        {QStringLiteral("Кино – № 1"), "\xCA\xE8\xED\xEE \x96 \xB9 1", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(core::toCp1251WithReferences(c.text), c.page) << c.text.toStdString();
        EXPECT_EQ(core::fitsCp1251(c.text), c.fits) << c.text.toStdString();
    }
}
