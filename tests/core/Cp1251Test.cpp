#include "core/Codepage.h"
#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(cp1251::fromUtf8(cp1251::toUtf8(all)), all);
    QByteArray bytes(all.data(), static_cast<qsizetype>(all.size()));
    EXPECT_EQ(toCp1251(fromCp1251(bytes)), bytes);
}

TEST(Cp1251, CyrillicAndPunctuation)
{
    EXPECT_EQ(cp1251::toUtf8("\xCA\xE8\xED\xEE"), "Кино");
    EXPECT_EQ(fromCp1251("\xA8\xB8\xB9\x96"), QStringLiteral("Ёё№–"));
    EXPECT_EQ(toCp1251(u"Группа"), QByteArray("\xC3\xF0\xF3\xEF\xEF\xE0"));
}

TEST(Cp1251, MissingCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(toCp1251(u"Sigur Rós – 日本 🎵"), QByteArray("Sigur R?s \x96 ?? ?"));
    EXPECT_EQ(cp1251::fromUtf8("a\xC3(b\xF0\x9F\x8E\xB5"), "a?(b?");
    EXPECT_EQ(cp1251::fromUtf8("\xE2\x82"), "??"); // cut sequence
}
