// quelmoro-cli's --xlsx: the list written to a workbook, nothing opened.

#include "tests/export/SpreadsheetReadBack.h"
#include "tests/support/Files.h"

#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ScanTree.h"

#include "tests/support/CliRun.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

using testsupport::CliRun;
using testsupport::runCli;

namespace {



// Runs the command-line tool with --xlsx and reads the workbook back, comparing its cells with the
// rows printed on standard output and with fixed values. Two fixtures supply the input, a folder
// of clips for the video command and a tree of albums for scan. Both keep the settings file and
// the workbook in a temporary folder of their own, so that neither turns up in the listing. In
// both sheets the list starts at row 3, so printed entry i is looked up at row i + 3. Further
// tests cover refused sheet names, misuse of the option and the user's locale.
class ExcelExportCli : public testing::Test {
protected:
    void SetUp() override
    {
        // any file below the folder is a row of the clip list
        testsupport::writeBytes(clips_.filePath(QStringLiteral("Сталкер.avi")), QByteArray(3 * 1024 * 1024 / 2, 'x'));
        // The second file lies in a subfolder, so a listing has to descend to find both. Tests
        // here count on exactly two rows.
        testsupport::writeBytes(clips_.filePath(QStringLiteral("sub/notes.txt")), "hello\n");
    }
    QString workbook() const { return out_.filePath(QStringLiteral("clips.xlsx")); }
    // Runs again on each call of videoArguments(), so a value that a test has written through
    // SettingsFile has to survive a repeated call for the same path.
    QString settingsPath() const { return testsupport::settingsFile(out_.filePath(QStringLiteral("set.ini"))); }
    // The command word comes first and the folder last, with the options under test between them.
    // Misuse builds one list by hand, since there --xlsx must be the very last argument.
    QStringList videoArguments(const QStringList &options) const
    {
        return QStringList{QStringLiteral("video")} + options
            + QStringList{QStringLiteral("--settings"), settingsPath(), clips_.path()};
    }

    QTemporaryDir clips_;
    QTemporaryDir out_;
};

TEST_F(ExcelExportCli, VideoWorkbookHoldsTheListTheCommandPrints)
{
    // The reference run, without --xlsx: its output gives the expected cells and is compared byte
    // for byte with the output of the second run.
    const CliRun listed = runCli(videoArguments({QStringLiteral("--json")}));
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    QJsonArray rows; // one object per line
    // trimmed() drops the final newline, which would otherwise leave an empty last piece and a
    // third, empty row.
    for (const QByteArray &line : listed.out.trimmed().split('\n'))
        rows.append(QJsonDocument::fromJson(line).object());
    // Stops here on a wrong count, since the loop below would pass without checking anything if
    // the list were empty.
    ASSERT_EQ(rows.size(), 2);

    // the listing is printed as without the option
    const CliRun run = runCli(videoArguments({QStringLiteral("--json"), QStringLiteral("--xlsx"), workbook()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, listed.out);
    const SheetReadBack sheet = readOnlySheet(workbook());
    EXPECT_EQ(sheet.name(), QStringLiteral("Video"));
    EXPECT_EQ(sheet.text("B1"), QStringLiteral("Размер (mb)"));
    // Row 1 holds the headings and A2 is empty; the first clip is in row 3.
    EXPECT_TRUE(sheet.isEmpty("A2"));
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        const QString r = QString::number(i + 3);
        EXPECT_EQ(sheet.text("A" + r), row.value("name").toString());
        const QJsonArray cells = row.value("cells").toArray();
        EXPECT_EQ(sheet.type("B" + r), QStringLiteral("number")) << cells[0].toString().toStdString();
        EXPECT_DOUBLE_EQ(sheet.number("B" + r), cells[0].toString().replace(u',', u'.').toDouble());
        EXPECT_EQ(sheet.text("C" + r), cells[1].toString());
    }
    // Two clips give 4: the two rows above the list and one for each clip, with nothing after
    // them.
    EXPECT_EQ(sheet.maxRow(), rows.size() + 2);
}

TEST_F(ExcelExportCli, SheetNameFromTheSettingsFile)
{
    // Written before the run starts, into the same file that videoArguments() passes with
    // --settings.
    settings::SettingsFile(settingsPath()).write(settings::kVideoSheetName, QStringLiteral("Клипы"));
    const CliRun run = runCli(videoArguments({QStringLiteral("--xlsx"), workbook()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(readOnlySheet(workbook()).name(), QStringLiteral("Клипы"));
}

TEST_F(ExcelExportCli, RejectedSheetNameFailsAndWritesNoFile)
{
    // Excel does not allow an asterisk in a sheet name.
    settings::SettingsFile(settingsPath()).write(settings::kVideoSheetName, QStringLiteral("a*b"));
    const CliRun run = runCli(videoArguments({QStringLiteral("--xlsx"), workbook()}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("a*b"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(workbook()));

    // a workbook already there stays as it was
    testsupport::writeBytes(workbook(), "earlier");
    // The settings file still holds the refused name, so this run fails for the same reason as the
    // one before, this time with a file to lose.
    EXPECT_EQ(runCli(videoArguments({QStringLiteral("--xlsx"), workbook()})).exitCode, 1);
    EXPECT_EQ(testsupport::readBytes(workbook()), QByteArray("earlier"));
}

TEST_F(ExcelExportCli, Misuse)
{
    // The folder "missing" is not created by the test, so there is nowhere to write this workbook.
    const QString missingFolder = out_.filePath(QStringLiteral("missing/clips.xlsx"));
    // A workbook that cannot be written comes after the rows are printed; misuse prints none.
    const struct {
        QStringList arguments;
        int exitCode;
        QString message;
        // Lines expected on standard output, counted by their newlines: both clips when only the
        // writing fails, none when the command line is refused.
        int rows;
    } cases[] = {
        {{QStringLiteral("video"), clips_.path(), QStringLiteral("--xlsx")}, 2, QStringLiteral("--xlsx: нужно значение ФАЙЛ"), 0},
        {videoArguments({QStringLiteral("--xlsx"), missingFolder}), 1, missingFolder, 2},
    };
    for (const auto &entry : cases) {
        const CliRun run = runCli(entry.arguments);
        EXPECT_EQ(run.exitCode, entry.exitCode) << entry.message.toStdString();
        EXPECT_TRUE(run.err.contains(entry.message)) << run.err.toStdString();
        EXPECT_EQ(run.out.count('\n'), entry.rows);
    }
    EXPECT_FALSE(QFileInfo::exists(workbook()));
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
}

// The counterpart for scan. Each test fills tree_ itself before it runs the tool, so there is no
// common set-up.
class ExcelExportScanCli : public testing::Test {
protected:
    QStringList scanArguments(const QStringList &options) const
    {
        return QStringList{QStringLiteral("scan"), QStringLiteral("--settings"), settingsPath_} + options
            + QStringList{QString::fromStdString(tree_.root().string())};
    }
    QString workbook() const { return out_.filePath(QStringLiteral("albums.xlsx")); }

    testsupport::Tree tree_;
    QTemporaryDir out_;
    // Built from out_, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    QString settingsPath_ = testsupport::settingsFile(out_.filePath(QStringLiteral("set.ini")));
};

// Three albums with different gaps: one has style, country and year, one only a style, one no
// audio at all. The sheet is checked against the printed lines first and then against fixed
// values, since a mistake shared by the list and the workbook would pass the first check.
TEST_F(ExcelExportScanCli, ScannedTreeGoesToTheWorkbookWithTheYear)
{
    // The country is taken out of the comment tag: "Country: СССР" has to reach column E as СССР
    // alone.
    ASSERT_TRUE(testsupport::makeMp3(tree_.path("Кино/Группа крови/01.mp3"),
                                  {.genre = "Rock", .comment = "Country: СССР", .year = "1988"}));
    tree_.file("Кино/Группа крови/pad.bin", 15 * testsupport::kMB);
    ASSERT_TRUE(testsupport::makeMp3(tree_.path("Aria/Hero/01.mp3"), {.genre = "Metal"}));
    // 12 MB and a half give the 12.5 expected in column C further down, a size that needs its
    // decimal.
    tree_.file("Aria/Hero/pad.bin", 12 * testsupport::kMB + testsupport::kMB / 2);
    tree_.file("Zoo/No audio/pad.bin", 11 * testsupport::kMB);

    const CliRun run = runCli(scanArguments({QStringLiteral("--year"), QStringLiteral("--xlsx"), workbook()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();

    const SheetReadBack sheet = readOnlySheet(workbook());
    EXPECT_EQ(sheet.name(), QStringLiteral("mp3"));
    EXPECT_EQ(sheet.text("B1"), QStringLiteral("Битрейт\n(kbps)"));
    // Three albums below the two top rows: 3 + 2 = 5.
    EXPECT_EQ(sheet.maxRow(), 5);
    // the rows in the printed order: name, size, bitrate, style, country, reserved, year
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u'\t');
        // Fields 0 to 4 are read by index below, which is out of range on a shorter line.
        ASSERT_GE(fields.size(), 5) << lines[i].toStdString();
        const QString r = QString::number(i + 3);
        // value() gives an empty string when the field is missing, so a line without a year column
        // fails the next comparison instead of reading past the end.
        const QString year = fields.value(6);
        // The sheet has no year column here: 1988 is appended to the name in brackets, and a dash
        // leaves the name as it is.
        EXPECT_EQ(sheet.text("A" + r), year == QLatin1String("-") ? fields[0] : fields[0] + " (" + year + ")");
        // Size and bitrate change places: printed field 1 is column C and field 2 is column B. The
        // field is copied because replace() alters the string it is called on.
        EXPECT_DOUBLE_EQ(sheet.number("C" + r), QString(fields[1]).replace(u',', u'.').toDouble());
        if (fields[2] == QLatin1String("-"))
            EXPECT_EQ(sheet.text("B" + r), QStringLiteral("-"));
        else
            EXPECT_DOUBLE_EQ(sheet.number("B" + r), fields[2].toDouble());
        EXPECT_EQ(sheet.text("D" + r), fields[3]);
        EXPECT_EQ(sheet.text("E" + r), fields[4]);
    }
    // and against the tree itself
    const int kino = static_cast<int>(lines.indexOf(QRegularExpression(QStringLiteral("^Кино.*")))) + 3;
    // indexOf() wants the expression to match the whole line, hence the ".*" after the name.
    const int aria = static_cast<int>(lines.indexOf(QRegularExpression(QStringLiteral("^Aria.*")))) + 3;
    // A line that is not found gives -1, and -1 + 3 = 2, so anything below 3 means the album is
    // missing.
    ASSERT_GE(kino, 3);
    ASSERT_GE(aria, 3);
    EXPECT_EQ(sheet.text(QStringLiteral("A%1").arg(kino)), QStringLiteral("Кино  \\  Группа крови (1988)"));
    EXPECT_DOUBLE_EQ(sheet.number(QStringLiteral("B%1").arg(kino)), 192);
    EXPECT_EQ(sheet.text(QStringLiteral("E%1").arg(kino)), QStringLiteral("СССР"));
    EXPECT_DOUBLE_EQ(sheet.number(QStringLiteral("C%1").arg(aria)), 12.5);
    // The cell keeps the number 12.5 and leaves the one decimal to its format.
    EXPECT_EQ(sheet.cell(QStringLiteral("C%1").arg(aria)).value("number_format").toString(), QStringLiteral("0.0"));
}

TEST_F(ExcelExportScanCli, RejectedSheetNameFailsAndWritesNoFile)
{
    tree_.file("Group/Album/pad.bin", 11 * testsupport::kMB);
    // Square brackets are not allowed in a sheet name either.
    settings::SettingsFile(settingsPath_).write(settings::kMusicSheetName, QStringLiteral("Rock [live]"));
    const CliRun run = runCli(scanArguments({QStringLiteral("--xlsx"), workbook()}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Rock [live]"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(workbook()));

    // No value follows --xlsx, so the command line itself is refused: status 2, not the 1 of a run
    // that failed.
    const CliRun misuse = runCli({QStringLiteral("scan"), QStringLiteral("--xlsx")});
    EXPECT_EQ(misuse.exitCode, 2);
    EXPECT_TRUE(misuse.err.contains(QStringLiteral("--xlsx"))) << misuse.err.toStdString();
}

// One part of a workbook's zip, as written.
QByteArray workbookPart(const QString &path, const QString &part)
{
    // Python's zipfile unpacks the part, and sys.stdout.buffer passes its bytes on without any
    // change of encoding or line ends.
    QProcess python;
    python.start(QStringLiteral(QUELMORO_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
                  path, part});
    // Also taken when Python does not start or needs more than a minute. The failure is recorded
    // but does not stop the caller, which gets an empty array.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "cannot read " << part.toStdString() << " of " << path.toStdString();
        return {};
    }
    return python.readAllStandardOutput();
}

// The user's locale changes the separator of the sizes the list shows, never the workbook: its
// XML holds numbers in the C form (a comma there makes the file unreadable), whatever the
// C library's locale.
TEST_F(ExcelExportScanCli, WorkbookIsTheSameInEveryLocale)
{
    ASSERT_TRUE(testsupport::makeMp3(tree_.path("Aria/Hero/01.mp3"), {.genre = "Metal"}));
    tree_.file("Aria/Hero/pad.bin", 12 * testsupport::kMB + testsupport::kMB / 2);
    tree_.file("Zoo/No audio/pad.bin", 11 * testsupport::kMB);

    const struct {
        const char *name;
        const char *size; // of Aria's album, as the list shows it
    } locales[] = {{"C.UTF-8", "12.5"}, {"ru_RU.UTF-8", "12,5"}, {"de_DE.UTF-8", "12,5"}};
    // Filled in the first pass, under C.UTF-8, and compared with in the later ones.
    QByteArray firstSheet;
    QByteArray firstStyles;
    for (const auto &locale : locales) {
        SCOPED_TRACE(locale.name);
        // One workbook for each locale, so that no pass can read a file left by the one before.
        const QString book = out_.filePath(QStringLiteral("%1.xlsx").arg(QLatin1String(locale.name)));
        const CliRun run = runCli(scanArguments({QStringLiteral("--xlsx"), book}), QLatin1String(locale.name));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.text().startsWith(QStringLiteral("Aria  \\  Hero\t%1\t").arg(QLatin1String(locale.size))))
            << run.out.toStdString();

        const SheetReadBack sheet = readOnlySheet(book);
        EXPECT_EQ(sheet.type("C3"), QStringLiteral("number"));
        EXPECT_DOUBLE_EQ(sheet.number("C3"), 12.5);
        EXPECT_DOUBLE_EQ(sheet.number("C4"), 11.0);
        EXPECT_EQ(sheet.cell("C3").value("number_format").toString(), QStringLiteral("0.0"));

        const QByteArray sheetXml = workbookPart(book, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QByteArray stylesXml = workbookPart(book, QStringLiteral("xl/styles.xml"));
        // Looks at the raw XML, as a reader could hide how the number is spelled.
        EXPECT_TRUE(sheetXml.contains("<v>12.5</v>")) << sheetXml.toStdString();
        if (firstSheet.isEmpty()) {
            firstSheet = sheetXml;
            firstStyles = stylesXml;
        } else {
            // Equal byte for byte, so nothing that varies from run to run may enter these two
            // parts.
            EXPECT_EQ(sheetXml, firstSheet);
            EXPECT_EQ(stylesXml, firstStyles);
        }
    }
}

} // namespace
