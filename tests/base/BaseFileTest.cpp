/*
 * Checks the rules for base files: how a line splits into key and value, how a caption gives its
 * group key, where the separator comes from and how letters are lowered. Both parseLine and
 * groupKey yield lower-cased CP1251 bytes, which lets a caption find its line whatever the case of
 * either.
 */
#include "base/BaseFile.h"
#include "settings/SettingsFile.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class BaseFileTest : public RussianLocale {};

} // namespace

// Blanks belong to the key: "The Beatles = Rock" is filed under "the beatles " with a trailing
// blank, which differs from the key of "the beatles=Rock". Only the key is lowered. A line without
// an equals sign has an empty key and is wholly value.
TEST_F(BaseFileTest, LineSplitsAtFirstEqualsWithoutTrimming)
{
    const struct {
        QByteArray line;
        QByteArray key;
        QByteArray value;
    } cases[] = {
        {"the beatles=Rock", "the beatles", "Rock"},
        {"The Beatles = Rock", "the beatles ", " Rock"},
        {"AC/DC=Hard Rock", "ac/dc", "Hard Rock"},
        {"a=b=c", "a", "b=c"},
        {"=Folk", "", "Folk"},
        {"beatles=", "beatles", ""},
        {"no equals here", "", "no equals here"},
        {"", "", ""},
        {"\tTab\t=\t", "\ttab\t", "\t"},
        {cp("КИНО=Рок"), cp("кино"), cp("Рок")},
        {cp("Ёлки=ЁЖ"), cp("ёлки"), cp("ЁЖ")},
    };
    for (const auto &c : cases) {
        const base::Entry entry = base::parseLine(c.line);
        EXPECT_EQ(entry.key, c.key) << c.line.toStdString();
        EXPECT_EQ(entry.value, c.value) << c.line.toStdString();
    }
}

TEST_F(BaseFileTest, GroupKeyIsTheLowerCasedTextBeforeTheFirstSeparator)
{
    // An empty key is the result for a caption without the separator and for an empty separator.
    // The decomposed "ö" is joined before conversion, so it costs one question mark: "bj?rk" and
    // not "bjo?rk".
    const QString standard = QStringLiteral("  \\  ");
    const struct {
        const char *caption;
        QString separator;
        QByteArray key;
    } cases[] = {
        {"The Beatles  \\  Abbey Road", standard, "the beatles"},
        {"THE BEATLES  \\  Help", standard, "the beatles"},
        {"КИНО  \\  Группа крови", standard, cp("кино")},
        {"Group  \\  Album  \\  CD1", standard, "group"},
        {" Spaced   \\  Album", standard, " spaced "},
        {"  \\  Album", standard, ""},
        {"No separator here", standard, ""},
        {"Group \\ Album", standard, ""},
        {"AC=DC  \\  Back in Black", standard, "ac=dc"},
        {"Bjo\xCC\x88rk  \\  Post", standard, "bj?rk"}, // composed first: the code page lacks "ö"
        {"Σigma  \\  X", standard, "?igma"},
        {"Group - Album", QStringLiteral(" - "), "group"},
        {"Group X Album", QStringLiteral(" x "), ""}, // the separator is matched with its case
        {"Group  \\  Album", QString(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(base::groupKey(QString::fromUtf8(c.caption), c.separator), c.key) << c.caption;
}

TEST_F(BaseFileTest, SeparatorIsReadFromTheSettingsWithItsDefault)
{
    QTemporaryDir dir;
    settings::SettingsFile settings(dir.filePath("set.ini"));
    // The file does not exist yet, so this is the default; the same settings object must then see
    // the value written below. The quotes there keep the blanks around the dash.
    EXPECT_EQ(base::readSeparator(settings), "  \\  ");
    testsupport::writeBytes(settings.path(), "[options]\r\nseparator_G_A=\" - \"\r\n");
    EXPECT_EQ(base::readSeparator(settings), " - ");
}

TEST_F(BaseFileTest, FileNamesAndCellsOfTheTwoBases)
{
    EXPECT_EQ(base::pathIn("/x/app", base::Target::Genre), "/x/app/genrebd.txt");
    EXPECT_EQ(base::pathIn("/x/app", base::Target::Country), "/x/app/countrybd.txt");
    EXPECT_EQ(base::presetName(base::Target::Genre), "genrebd");
    EXPECT_EQ(base::presetName(base::Target::Country), "countrybd");
    // The numbers are positions in a row's cells, counted from 0.
    EXPECT_EQ(base::cellOf(base::Target::Genre), 2);
    EXPECT_EQ(base::cellOf(base::Target::Country), 3);
}

TEST_F(BaseFileTest, LoweringByBytesAgreesWithLoweringTheText)
{
    // Zero is left out; the other 255 byte values go through in one pass.
    QByteArray everyByte;
    for (int byte = 1; byte < 256; ++byte)
        everyByte.append(static_cast<char>(byte));
    // Lowering depends on the language: Turkish has its own rule for the Latin capital I. The
    // expected bytes are therefore computed for each locale, and the fixed sample below contains
    // no such letter.
    for (const QLocale &locale : {QLocale(QLocale::Russian), QLocale(QLocale::Turkish), QLocale(QLocale::German)}) {
        const testsupport::LocalePin pin(locale);
        const QByteArray lowered = base::lowerCp1251(everyByte);
        EXPECT_EQ(lowered, core::toCp1251(locale.toLower(core::fromCp1251(everyByte)))) << locale.name().toStdString();
        EXPECT_EQ(base::lowerCp1251(cp("ЁЛКИ Beatles")), cp("ёлки beatles")) << locale.name().toStdString();
    }
}
