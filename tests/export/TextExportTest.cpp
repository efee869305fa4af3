/*
 * Checks the music and video text lists byte for byte, by saving them and reading the files back.
 * The fixture supplies the settings, the folder and the date; most music tests go through music(),
 * which saves and reads, and compare with musicLines(), which builds the expected bytes from a
 * header and lines in the code page. The middle tests fix the layout: a name padded with blanks, a
 * tab, then details in brackets. The last ones cover where the file goes, what happens when it
 * cannot be written, and the replacement of an older file.
 */
#include "export/TextExport.h"

#include "core/Errors.h"
#include "export/ListFile.h"
#include "tests/export/ExportFixture.h"

#include <QDir>
#include <QFile>

namespace {

// The date must match the fixture's. The Russian word is spelled out in bytes, so the header is
// checked without relying on cp().
const QByteArray kMusicHeader = "~~~ mp3 collection ~~~\r\n"
                                "\xD1\xEE\xE7\xE4\xE0\xED: 22.12.2026\r\n" // "Создан: "
                                "\r\n";
const QByteArray kVideoHeader = "~~~ Video collection ~~~\r\n"
                                "\xD1\xEE\xE7\xE4\xE0\xED: 22.12.2026\r\n"
                                "\r\n";

// 24 and 14 characters.
const QString kKino = QStringLiteral("Кино  \\  Группа крови 88");
const QString kDdt = QStringLiteral("ДДТ  \\  Черным");

// The cells are size, bitrate, genre, country, a dash and the year. The year is the sixth, so a
// shorter row has none.
core::MusicRow fullRow(const QString &name, const QString &year)
{
    return {name, {QStringLiteral("85,3"), QStringLiteral("192"), QStringLiteral("Rock"), QStringLiteral("Russia"),
                   QStringLiteral("-"), year}};
}

// The bitrate is printed before the size, although the size is the first cell.
const QString kFullDetails = QStringLiteral("[ 192 kbps | 85,3 mb | Rock ]");

QString blanks(int count)
{
    return QString(count, u' ');
}

class TextExportTest : public ExportFixture {
protected:
    QByteArray music(const QVector<core::MusicRow> &rows, bool year)
    {
        const QString path = exports::saveMusicText(settings, rows, year, date);
        // Holds only while the settings keep the default file name and the fixture's folder.
        EXPECT_EQ(path, folder + "mp3List.txt");
        return testsupport::readBytes(path);
    }
    QByteArray musicLines(const QStringList &lines)
    {
        QByteArray out = kMusicHeader;
        for (const QString &line : lines)
            out += cp(line) + "\r\n";
        return out;
    }
};

} // namespace

TEST_F(TextExportTest, EmptyListsGiveTheThreeHeaderLines)
{
    EXPECT_EQ(music({}, true), kMusicHeader);
    const QString path = exports::saveVideoText(settings, {}, date);
    EXPECT_EQ(path, folder + "VideoList.txt");
    EXPECT_EQ(testsupport::readBytes(path), kVideoHeader);
}

TEST_F(TextExportTest, NamesArePaddedToTheLongest)
{
    const QVector<core::MusicRow> rows{fullRow(kKino, "1999"), fullRow(kDdt, "-")};
    ASSERT_EQ(kKino.size(), 24);
    ASSERT_EQ(kDdt.size(), 14);

    // The width is the longest name, 24, so the name of 14 gets 10 blanks. A year of "-" counts as
    // no year, so below, where the width is 30, the same name gets 16.
    EXPECT_EQ(music(rows, false),
              musicLines({kKino + "\t" + kFullDetails, kDdt + blanks(10) + "\t" + kFullDetails}));

    // With the year the width is 30; the year takes 7, so the name with it ends one past the width.
    EXPECT_EQ(music(rows, true), musicLines({"Кино  \\  Группа крови 88 (1999)\t" + kFullDetails,
                                             kDdt + blanks(16) + "\t" + kFullDetails}));

    // A name one short of the width still gets its one blank.
    const QString shorter = kDdt + "x";
    EXPECT_EQ(music({fullRow(kDdt + "xy", "-"), fullRow(shorter, "-")}, false),
              musicLines({kDdt + "xy\t" + kFullDetails, shorter + " \t" + kFullDetails}));
}

TEST_F(TextExportTest, RowWithoutYearCellGetsNoYear)
{
    core::MusicRow shortRow = fullRow(kKino, "1999");
    shortRow.cells.removeLast();
    // The width grows by 6 because years were asked for, even if no row has one: 24 + 6 = 30,
    // hence the six blanks.
    EXPECT_EQ(music({shortRow}, true), musicLines({kKino + blanks(6) + "\t" + kFullDetails}));
}

TEST_F(TextExportTest, LongNamesAreCappedAndCut)
{
    const QString group = QStringLiteral("Группа  \\  "); // 11 characters
    const QString name80 = group + digits(69);
    const QString name81 = group + digits(70);
    const QString shortName = QStringLiteral("A  \\  B");
    const QVector<core::MusicRow> rows{fullRow(name80, "-"), fullRow(name81, "-"), fullRow(shortName, "-")};

    // The width stops at 80, so the name of 7 characters gets 73 blanks. A name of 80 stays whole;
    // one of 81 keeps its first 78 characters, 11 + 67, and gets three dots, which makes 81 again.
    EXPECT_EQ(music(rows, false), musicLines({
                                      name80 + "\t" + kFullDetails,
                                      group + digits(67) + "...\t" + kFullDetails,
                                      shortName + blanks(73) + "\t" + kFullDetails,
                                  }));
}

TEST_F(TextExportTest, YearPastTheCapIsCutToo)
{
    const QString name74 = QStringLiteral("Группа  \\  ") + digits(63);
    ASSERT_EQ(name74.size(), 74);
    // The cut is made after the year is added: 74 + 7 = 81 is over 80, so 78 characters remain and
    // the year is left as " (19". The other name takes 14 + 7 = 21 and is filled with 59 blanks.
    EXPECT_EQ(music({fullRow(name74, "1999"), fullRow(kDdt, "2001")}, true),
              musicLines({
                  name74 + " (19...\t" + kFullDetails,
                  kDdt + " (2001)" + blanks(59) + "\t" + kFullDetails,
              }));
}

TEST_F(TextExportTest, DetailsDependOnTheNumberOfCells)
{
    // Fewer than two cells give no details, though the tab is still written. Exactly two give the
    // size first, a bitrate without its unit and an empty third field. From three on the bitrate
    // leads, and cells after the third are not printed.
    struct Case {
        QStringList cells;
        QString details;
    } cases[] = {
        {{}, ""},
        {{"12,5"}, ""},
        {{"12,5", "192"}, "[ 12,5 mb | 192 |  ]"},
        {{"12,5", "192", "Jazz"}, "[ 192 kbps | 12,5 mb | Jazz ]"},
        // No audio file: the bitrate is "-", still three fields.
        {{"12,5", "-", "-", "-", "-"}, "[ - kbps | 12,5 mb | - ]"},
        {{"12,5", "wma 128", "Jazz", "USA", "-", "1975"}, "[ wma 128 kbps | 12,5 mb | Jazz ]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cells.join(u',').toStdString());
        EXPECT_EQ(music({{"G  \\  A", c.cells}}, false), musicLines({"G  \\  A\t" + c.details}));
    }
}

TEST_F(TextExportTest, SeparatorComesFromTheSettings)
{
    settings.write(settings::kTextSeparator, " ; ");
    // The two rows have different numbers of cells, so both forms of the details are checked with
    // the new separator.
    EXPECT_EQ(music({fullRow("X", "-"), {"Y", {"1", "2"}}}, false),
              musicLines({"X\t[ 192 kbps ; 85,3 mb ; Rock ]", "Y\t[ 1 mb ; 2 ;  ]"}));
}

TEST_F(TextExportTest, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // One character each, however many UTF-16 units: the emoji counts once for the width.
    const QVector<core::MusicRow> rows{
        {QStringLiteral("Björk  \\  🎵"), {"1", "2", "Электроника"}},
        {QStringLiteral("Sigur Rós"), {"1", "2", "Post-rock – ambient"}},
    };
    // The first name is 5 + 5 + 1 = 11 characters, so the second, of 9, gets two blanks. Counting
    // UTF-16 units would give three. The long dash is in Windows-1251, as byte 96 hex, and is
    // kept.
    EXPECT_EQ(music(rows, false), kMusicHeader + "Bj?rk  \\  ?\t[ 2 kbps | 1 mb | \xDD\xEB\xE5\xEA\xF2\xF0\xEE\xED\xE8\xEA\xE0 ]\r\n"
                                                 "Sigur R?s  \t[ 2 kbps | 1 mb | Post-rock \x96 ambient ]\r\n");
}

TEST_F(TextExportTest, LineBreaksInsideNamesBecomeSpaces)
{
    // A folder's or a file's name may hold CR or LF; each stays one line of the list.
    const QVector<core::MusicRow> rows{
        {QStringLiteral("A\r\nB  \\  C\rD"), {"1", "2", "Rock\nPop"}},
        {QStringLiteral("E\nF"), {"1", "2", "-"}},
    };
    // CR and LF are replaced one by one, so a CR LF pair leaves two spaces. The first name is 12
    // characters long, and "E F" gets 9 blanks.
    EXPECT_EQ(music(rows, false), musicLines({"A  B  \\  C D\t[ 2 kbps | 1 mb | Rock Pop ]",
                                              "E F" + blanks(9) + "\t[ 2 kbps | 1 mb | - ]"}));
    const QString path = exports::saveVideoText(settings, {{"clip\r\n1.avi", {"1", "2x2", "0:01", "XviD"}}}, date);
    EXPECT_EQ(testsupport::readBytes(path), kVideoHeader + cp("clip  1.avi\t[ 1 mb | 2x2 | 0:01 min | XviD ]\r\n"));
}

TEST_F(TextExportTest, VideoNamesAreNeverCut)
{
    // 95 + 4 = 99 characters, well past the 80 at which music names are cut; the short name is
    // padded to the full 99.
    const QString longName = digits(95) + ".avi";
    const QVector<core::VideoRow> rows{
        {"a.mkv", {"700,1", "720x576", "92:10", "XviD"}},
        {longName, {"1400", "1920x1080", "120:00", "H.264/AVC"}},
    };
    const QString path = exports::saveVideoText(settings, rows, date);
    EXPECT_EQ(testsupport::readBytes(path), kVideoHeader + cp("a.mkv" + blanks(94) + "\t[ 700,1 mb | 720x576 | 92:10 min | XviD ]\r\n" +
                                                 longName + "\t[ 1400 mb | 1920x1080 | 120:00 min | H.264/AVC ]\r\n"));
}

TEST_F(TextExportTest, FileNamesAndFolderComeFromTheSettings)
{
    settings.write(settings::kMusicTextName, "music.txt");
    settings.write(settings::kVideoTextName, "clips.txt");
    EXPECT_EQ(exports::saveMusicText(settings, {}, false, date), folder + "music.txt");
    EXPECT_EQ(exports::saveVideoText(settings, {}, date), folder + "clips.txt");
    EXPECT_EQ(exports::confirmationMessage(settings, settings::kVideoTextName),
              QStringLiteral("файл \"clips.txt\" создан на диске \"%1\"").arg(folder));

    // The folder is joined to the name as it is.
    settings.write(settings::kSaveDir, dir.path() + "/out");
    // No slash is added between them, so a save folder without a final slash becomes the start of
    // the file name.
    EXPECT_EQ(exports::saveMusicText(settings, {}, false, date), dir.path() + "/outmusic.txt");
    EXPECT_EQ(testsupport::readBytes(dir.path() + "/outmusic.txt"), kMusicHeader);
}

TEST_F(TextExportTest, DefaultFolderIsTheHomeFolder)
{
    settings::SettingsFile empty(dir.filePath("empty.ini"));
    // Only the path and the message are asked for, so the test saves nothing into the real home
    // folder.
    EXPECT_EQ(exports::outputPlace(empty, settings::kMusicTextName).path(), QDir::homePath() + "/mp3List.txt");
    EXPECT_EQ(exports::confirmationMessage(empty, settings::kMusicTextName),
              QStringLiteral("файл \"mp3List.txt\" создан на диске \"%1/\"").arg(QDir::homePath()));
}

TEST_F(TextExportTest, FailureNamesTheFileAndKeepsTheOldOne)
{
    settings.write(settings::kSaveDir, dir.path() + "/missing/");
    try {
        exports::saveMusicText(settings, {fullRow(kKino, "-")}, false, date);
        FAIL() << "no error";
    } catch (const core::CommandError &error) {
        EXPECT_TRUE(error.message().contains(dir.path() + "/missing/mp3List.txt")) << error.message().toStdString();
    }
    // A missing save folder is an error and is not created on the way.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing"));

    // A folder standing where the file should go cannot be replaced; it stays as it was.
    settings.write(settings::kSaveDir, folder);
    ASSERT_TRUE(QDir(folder).mkdir("mp3List.txt"));
    EXPECT_THROW(exports::saveMusicText(settings, {}, false, date), core::CommandError);
    EXPECT_TRUE(QFileInfo(folder + "mp3List.txt").isDir());
    // The failed save must not leave a partly written file beside the settings.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"set.ini"});
}

TEST_F(TextExportTest, ExistingFileIsReplacedWhole)
{
    // Longer than the new list, so any old bytes left after it would show in the comparison.
    testsupport::writeBytes(folder + "mp3List.txt", QByteArray(5000, 'x'));
    EXPECT_EQ(music({}, false), kMusicHeader);
}
