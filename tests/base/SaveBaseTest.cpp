/*
 * Checks how a music list becomes a base file. The first tests take the lines straight from
 * baseLines, without a file: which rows are left out, which other forms of a group are added, how
 * repeated lines are merged and sorted. The later ones call saveBase in a temporary folder and
 * look at the name, the bytes and the errors. Since sorting goes by the locale, the fixture runs
 * under the Russian one, and the tests of merging and order repeat their checks in the C locale.
 */
#include "base/SaveBase.h"
#include "core/Errors.h"
#include "core/Locale.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QFile>

#include <algorithm>
#include <unistd.h>

using base::Target;

namespace {

const QString kSeparator = QStringLiteral("  \\  ");

class SaveBaseTest : public RussianLocale {
protected:
    QTemporaryDir dir;

    static QList<QByteArray> lines(const QVector<core::MusicRow> &rows, Target target = Target::Genre)
    {
        return base::baseLines(rows, target, kSeparator);
    }
};

// Sorts by bytes, which no locale changes, so two lists compare as sets that keep their repeats.
// The order a base really has is left to strictlyAscending.
QList<QByteArray> sortedCopy(QList<QByteArray> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every neighbour strictly ascending by the locale's case-insensitive collation.
bool strictlyAscending(const QList<QByteArray> &lines)
{
    // Lines are decoded first because collation works on text, not on code page bytes. A result of
    // 0 fails too, so lines equal but for case count as a repeat that should have been merged.
    // Lists of no line or one line pass.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (core::locale::compareIgnoringCase(core::fromCp1251(lines[i - 1]), core::fromCp1251(lines[i])) >= 0)
            return false;
    return true;
}

} // namespace

TEST_F(SaveBaseTest, ArticleRulesAddTheOtherForms)
{
    // A leading "the " adds the name without it and the name with ", the" behind. A ", the" adds
    // the name with "the " in front and the name without it. Both start from the group itself and
    // added forms are not expanded again: "The Band, The" yields "the band", but "band" is not in
    // its list.
    const struct {
        const char *group;
        QList<QByteArray> lines; // in the order the rules add them
    } cases[] = {
        {"The Beatles", {"the beatles=Rock", "beatles=Rock", "beatles, the=Rock"}},
        {"Beatles, The", {"beatles, the=Rock", "the beatles=Rock", "beatles=Rock"}},
        {"Кино", {cp("кино=Rock")}},
        {"The The", {"the the=Rock", "the=Rock", "the, the=Rock"}},
        // Both rules at once.
        {"The Band, The",
         {"the band, the=Rock", "the the band=Rock", "the band=Rock", "band, the=Rock", "band, the, the=Rock"}},
        // Only the first ", the" goes, wherever it stands.
        {"Mad, The Kids, The", {"mad, the kids, the=Rock", "the mad kids, the=Rock", "mad kids, the=Rock"}},
        // The article needs its blank: "Theatre" is no article.
        {"Theatre", {"theatre=Rock"}},
        {"Bathe", {"bathe=Rock"}},
        {"Various Artists", {}},
    };
    for (const auto &c : cases) {
        const QList<QByteArray> saved = lines({musicRow(caption(QString::fromUtf8(c.group)), "Rock")});
        EXPECT_EQ(sortedCopy(saved), sortedCopy(c.lines)) << c.group;
        EXPECT_TRUE(strictlyAscending(saved)) << c.group;
    }
}

TEST_F(SaveBaseTest, SkipRulesForGroupsAndValues)
{
    // "VA", "Various Artist" and "Various Artists" are left out in any case, but only as the whole
    // group. The values "~", "-" and empty are left out of both bases; "Other", spelled exactly
    // so, only out of the genres. An empty group gives no line, whether the separator is missing
    // or nothing stands before it.
    const struct {
        QString name;
        const char *value;
        bool genreSaved;
        bool countrySaved;
    } cases[] = {
        {caption("VA"), "Rock", false, false},
        {caption("Various Artists"), "Rock", false, false},
        {caption("VARIOUS ARTIST"), "Rock", false, false},
        {caption("V.A."), "Rock", true, true},
        {caption("Various"), "Rock", true, true},
        {caption(" VA"), "Rock", true, true}, // nothing is trimmed
        {caption("Group"), "Other", false, true},
        {caption("Group"), "other", true, true},
        {caption("Group"), "OTHER", true, true},
        {caption("Group"), "~", false, false},
        {caption("Group"), "-", false, false},
        {caption("Group"), "", false, false},
        {caption("Group"), " ", true, true},
        {caption("Group"), "--", true, true},
        {QStringLiteral("No separator in this caption"), "Rock", false, false},
        {caption(""), "Rock", false, false},
    };
    for (const auto &c : cases) {
        const QString value = QString::fromUtf8(c.value);
        // The same value goes into the style and the country cell, so one row answers for both
        // targets.
        const core::MusicRow row = musicRow(c.name, value, value);
        EXPECT_EQ(!lines({row}, Target::Genre).isEmpty(), c.genreSaved) << c.name.toStdString() << " / " << c.value;
        EXPECT_EQ(!lines({row}, Target::Country).isEmpty(), c.countrySaved) << c.name.toStdString() << " / " << c.value;
    }
}

TEST_F(SaveBaseTest, EachBaseReadsItsOwnCell)
{
    const QVector<core::MusicRow> rows{musicRow(caption("Кино"), "Rock", "СССР")};
    // Only the key is put in lower case; the value keeps its spelling.
    EXPECT_EQ(lines(rows, Target::Genre), QList<QByteArray>{cp("кино=Rock")});
    EXPECT_EQ(lines(rows, Target::Country), QList<QByteArray>{cp("кино=СССР")});
}

// A base is the same set of lines in every locale, the C locale too, where there is no
// collation to ignore case by.
const QLocale kLocales[] = {QLocale(QLocale::Russian, QLocale::Russia), QLocale::c()};

TEST_F(SaveBaseTest, ValuesThatDifferOnlyInCaseKeepTheFirstRow)
{
    for (const QLocale &locale : kLocales) {
        SCOPED_TRACE(locale.name().toStdString());
        // Needs a name to last until the end of the round: an unnamed object would be gone before
        // the first check.
        const testsupport::LocalePin pin(locale);
        EXPECT_EQ(lines({musicRow(caption("Beatles", "A"), "Rock"), musicRow(caption("Beatles", "B"), "rock")}),
                  QList<QByteArray>{"beatles=Rock"});
        // The first row decides, not the value that sorts first or the spelling of the group:
        // "rock" stays and "ROCK" goes. The groups count as one because their keys are already in
        // lower case.
        EXPECT_EQ(lines({musicRow(caption("BEATLES", "B"), "rock"), musicRow(caption("beatles", "A"), "ROCK")}),
                  QList<QByteArray>{"beatles=rock"});
        // Merging works on each added form, so two rows with three forms each come down to three
        // lines.
        EXPECT_EQ(lines({musicRow(caption("The Beatles", "A"), "Rock"), musicRow(caption("THE BEATLES", "B"), "rock")}),
                  (QList<QByteArray>{"beatles, the=Rock", "beatles=Rock", "the beatles=Rock"}));
        // A different value for the same key is no repeat and keeps its own line. Case has to be
        // ignored for Cyrillic letters as well, in both locales.
        EXPECT_EQ(lines({musicRow(caption("Ария", "A"), "Металл"), musicRow(caption("АРИЯ", "B"), "металл"),
                         musicRow(caption("ария", "C"), "альтернатива")}),
                  (QList<QByteArray>{cp("ария=альтернатива"), cp("ария=Металл")}));
    }
}

TEST_F(SaveBaseTest, LinesAreSortedIgnoringCaseWithTheSmallerValueFirst)
{
    // The second ABBA row, with "pop", repeats the first but for case and adds no line.
    const QVector<core::MusicRow> rows{
        musicRow(caption("Beatles", "A"), "Rock"), musicRow(caption("Beatles", "B"), "Pop"),
        musicRow(caption("abba"), "Pop"),          musicRow(caption("ZZ Top"), "Blues"),
        musicRow(caption("Кино"), "Rock"),         musicRow(caption("Алиса"), "Rock"),
        musicRow(caption("ABBA", "Live"), "pop"),
        musicRow(caption("Björk"), "Electronic"), // not saved: the code page lacks "ö"
    };
    for (const QLocale &locale : kLocales) {
        SCOPED_TRACE(locale.name().toStdString());
        const testsupport::LocalePin pin(locale);
        const QList<QByteArray> saved = lines(rows);
        EXPECT_EQ(sortedCopy(saved), sortedCopy({"abba=Pop", "beatles=Pop", "beatles=Rock", "zz top=Blues",
                                                 cp("кино=Rock"), cp("алиса=Rock")}));
        EXPECT_TRUE(strictlyAscending(saved));
        // The order of values matters to a later fill, which takes the first line of a key.
        // indexOf gives -1 for a line that is missing, which would pass as smaller; the comparison
        // of the whole set above reports that case.
        EXPECT_LT(saved.indexOf("beatles=Pop"), saved.indexOf("beatles=Rock"));
        EXPECT_LT(saved.indexOf(cp("алиса=Rock")), saved.indexOf(cp("кино=Rock")));
    }
}

TEST_F(SaveBaseTest, GroupWithEqualsAndShortRowsAreHandled)
{
    const QVector<core::MusicRow> rows{
        musicRow(caption("AC=DC"), "Hard Rock"),
        {caption("Broken"), {"12"}}, // reading its audio file failed: no style cell
        musicRow(caption("Group"), "Ĳssel"), // a letter the code page lacks
    };
    // The "=" of a group is written as it is. A letter the code page lacks becomes "?" in a value,
    // while the same in a group drops the line. The row without a style cell is left out like one
    // with an empty style.
    EXPECT_EQ(sortedCopy(lines(rows)), sortedCopy({"ac=dc=Hard Rock", "group=?ssel"}));
}

TEST_F(SaveBaseTest, TxtExtensionRule)
{
    // Only an exact ".txt" at the very end counts. "base.TXT" and "base.txt.bak" get another one,
    // a folder named "b.txt" has no say, and a final dot stays, which gives "base..txt". A file
    // named just ".txt" is left as it is.
    const struct {
        const char *chosen;
        const char *written;
    } cases[] = {
        {"/b/genrebd", "/b/genrebd.txt"},       {"/b/genrebd.txt", "/b/genrebd.txt"},
        {"/b/base.TXT", "/b/base.TXT.txt"},     {"/b/base.txt.bak", "/b/base.txt.bak.txt"},
        {"/b.txt/base", "/b.txt/base.txt"},     {"/b/.txt", "/b/.txt"},
        {"/b/base.", "/b/base..txt"},           {"relative/base", "relative/base.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(base::withTxtExtension(c.chosen), c.written) << c.chosen;
}

TEST_F(SaveBaseTest, SavedFileHoldsExactlyTheCurrentListInCp1251WithCrLf)
{
    const QString path = dir.filePath("genrebd.txt");
    // Entries already in the file must not survive: a save replaces the base and merges nothing
    // into it.
    testsupport::writeBytes(path, "old=Entry\r\nzzz=Kept?\r\n");
    const QVector<core::MusicRow> rows{musicRow(caption("Кино"), "Рок"), musicRow(caption("Алиса"), "Рок")};
    // The path returned is the one written, with the extension added, and not the one passed in.
    EXPECT_EQ(base::saveBase(rows, Target::Genre, kSeparator, dir.filePath("genrebd")), path);
    // "алиса" comes first although its row was added second. The last line ends in CR LF like the
    // others.
    EXPECT_EQ(testsupport::readBytes(path), "\xE0\xEB\xE8\xF1\xE0=\xD0\xEE\xEA\r\n\xEA\xE8\xED\xEE=\xD0\xEE\xEA\r\n");
    EXPECT_EQ(base::savedStatus(path), QStringLiteral("База сохранена в \"%1\"").arg(path));
}

TEST_F(SaveBaseTest, EveryRowSkippedWritesAnEmptyFile)
{
    const QString path = dir.filePath("base.TXT");
    testsupport::writeBytes(path + ".txt", "old=Entry\r\n");
    // Both rows have "-" as their country, so no line is left to write.
    const QString written =
        base::saveBase({musicRow(caption("VA"), "Rock"), musicRow(caption("X"), "-")}, Target::Country, kSeparator, path);
    EXPECT_EQ(written, path + ".txt");
    EXPECT_TRUE(QFile::exists(written));
    // The old entry is gone, but the file remains: an empty base is still written, neither skipped
    // nor deleted.
    EXPECT_EQ(testsupport::readBytes(written), QByteArray());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SaveBaseTest, UnwritableTargetNamesTheFile)
{
    const QVector<core::MusicRow> rows{musicRow(caption("Beatles"), "Rock")};
    const QString inMissingFolder = dir.filePath("no/such/folder/genrebd.txt");
    // A folder that bears the name of the base. Both paths already end in ".txt", so saveBase
    // keeps them and the message can be searched for the same text.
    const QString folderInTheWay = dir.filePath("taken.txt");
    QDir().mkpath(folderInTheWay);
    for (const QString &path : {inMissingFolder, folderInTheWay}) {
        try {
            base::saveBase(rows, Target::Genre, kSeparator, path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const core::CommandError &error) {
            EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(folderInTheWay).isDir());
}

TEST_F(SaveBaseTest, ReadOnlyBaseIsKeptIntact)
{
    // A read-only base of the user, in a folder where anyone could rename over it: the file's own
    // permission is what refuses the save.
    const QVector<core::MusicRow> rows{musicRow(caption("Beatles"), "Rock")};
    const QString readOnly = dir.filePath("genrebd.txt");
    testsupport::writeBytes(readOnly, "old=Entry\r\n");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(testsupport::giveToCheckingUser(readOnly));
    // In Qt's flags 0x7777 is read, write and execute for everyone, so the folder itself refuses
    // nothing.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
    // Meant to run in a child process, as privileges are dropped and the process ends here. Exit
    // code 0 is a refusal that names the file and ends with the read-only text, 2 is an error with
    // another message, and 1 a save that went through.
    const auto saveAsUser = [&] {
        testsupport::dropPrivileges();
        try {
            base::saveBase(rows, Target::Genre, kSeparator, readOnly);
        } catch (const core::CommandError &error) {
            ::_exit(error.message().contains(readOnly) && error.message().endsWith(QStringLiteral("только для чтения")) ? 0 : 2);
        }
        ::_exit(1);
    };
    // EXPECT_EXIT runs the call in a child, so the test process keeps its rights for the checks
    // below and for the tests after it.
    EXPECT_EXIT(saveAsUser(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(testsupport::readBytes(readOnly), "old=Entry\r\n");
    // Hidden names are listed too, so a temporary file left beside the base by the refused save
    // would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"genrebd.txt"});
}

TEST_F(SaveBaseTest, GroupsTheCodePageCannotHoldAreNotSaved)
{
    const QVector<core::MusicRow> rows = {
        musicRow(caption("東京事変"), "J-Rock"),
        musicRow(caption("少女時代"), "K-Pop"),
        musicRow(caption("Björk"), "Electronic"),
        // Only the group part makes the key: an album name the code page lacks does not matter.
        musicRow(caption("Кино", "東京"), "Рок"),
        // Decomposed letters the code page holds once composed.
        musicRow(caption(QStringLiteral("Мумии\u0306 Тролль")), "Рок"),
    };
    // Two of five rows are left. The second key is saved with the composed letter й, so it equals
    // the key of a group typed that way.
    EXPECT_EQ(lines(rows), (QList<QByteArray>{cp("кино=Рок"), cp("мумий тролль=Рок")}));
}
