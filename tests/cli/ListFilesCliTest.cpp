// quelmoro-cli writing the text and HTML lists after a scan or a clip listing.

#include "core/Codepage.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ScanTree.h"
#include "tests/support/Files.h"
#include "tests/support/Clips.h"

#include "tests/support/CliRun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QProcess>
#include <QProcessEnvironment>

using testsupport::CliRun;
using testsupport::runCli;

namespace {



// Runs the tool with --txt and --html and checks the files it writes, its exit status and what it
// prints. The video tests share a fixture with one real clip and one text file, while the scan
// tests build their own trees. Both lists are written in code page 1251 with CRLF line ends, so
// expected text goes through core::toCp1251 and is compared as bytes; standard output is compared
// as text. The rows are printed even when a list cannot be written, and the first list that fails
// ends the run with status 1.
class VideoListFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A subfolder, so that the settings file and the lists written into dir are not listed as
    // clips. Both paths are built from dir, which therefore has to be declared first.
    QString clips = dir.filePath("clips");
    QString settings = dir.filePath("set.ini");

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(clips));
        // The name tries two things at once: Cyrillic letters for the code page and an ampersand
        // for the escaping in the page. The tag XVID is the one expected in the codec column.
        ASSERT_TRUE(testsupport::makeClip(clips + QStringLiteral("/Клип & co.avi"),
                                       {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"),
                                        QStringLiteral("XVID")}));
        // Not a video, yet it is listed: its six bytes show as 1 mb, with 0x0 for the picture and
        // no length or codec.
        ASSERT_TRUE(testsupport::writeBytes(clips + "/notes.txt", "hello\n"));
        // Bold off, as the window would start with it.
        testsupport::writeBytes(settings, "[options]\r\nalbumboldfont=0\r\n");
    }
};

} // namespace

TEST_F(VideoListFilesTest, WritesBothListsToTheFilesGiven)
{
    const QString text = dir.filePath("list.txt");
    const QString page = dir.filePath("list.htm");
    const CliRun run = runCli({"video", "--settings", settings, "--txt", text, "--html", page, clips});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QByteArray textBytes = testsupport::readBytes(text);
    EXPECT_TRUE(textBytes.startsWith("~~~ Video collection ~~~\r\n")) << textBytes.constData();
    // Names are padded to the longest one: "Клип & co.avi" has 13 characters, so "notes.txt" with
    // its 9 gets four spaces before the tab.
    EXPECT_TRUE(textBytes.endsWith("\r\n\r\nnotes.txt    \t[ 1 mb | 0x0 |  min |  ]\r\n"
                                   + core::toCp1251(u"Клип & co.avi")
                                   + "\t[ 1 mb | 32x24 | 00:02 min | XVID MPEG-4 ]\r\n"))
        << textBytes.constData();

    const QByteArray pageBytes = testsupport::readBytes(page);
    // The number 1 has to agree in the row's id, the checkbox's id and the MarkRow call, which
    // ties the box to its row. The ampersand is escaped here, while the text list keeps it plain.
    EXPECT_TRUE(pageBytes.contains("<tr id=\"tr1\">\r\n"
                                   "\t<td><input type=\"checkbox\" id=\"input1\" onclick=\"MarkRow(1)\" /></td>\r\n"
                                   "\t<td class=\"artist\">"
                                   + core::toCp1251(u"Клип &amp; co.avi") + "</td>\r\n"))
        << pageBytes.constData();
    EXPECT_TRUE(pageBytes.contains("function MarkRow(n)")); // the template next to the tool
    // With a path given, no list may appear under this other name in the same folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("VideoList.txt")));
}

TEST_F(VideoListFilesTest, FailuresComeAfterTheRows)
{
    // Expected in full for both failed writes: the listing does not depend on whether the file can
    // be written. The two empty fields of notes.txt still have their tabs.
    const QString rows = QStringLiteral("notes.txt\t1\t0x0\t\t\nКлип & co.avi\t1\t32x24\t00:02\tXVID MPEG-4\n");
    const struct {
        // Appended to "video --settings" and its path. In the first case --txt stands last, so
        // that no argument is left to be its value.
        QStringList arguments;
        int exitCode;
        QString message; // the first line on standard error
        QString out;
    } cases[] = {
        {{clips, "--txt"}, 2, "quelmoro-cli: video: --txt: нужно значение ФАЙЛ", ""},
        {{"--html", dir.filePath("no/such/page.htm"), clips}, 1,
         "quelmoro-cli: Не удаётся записать файл: " + dir.filePath("no/such/page.htm"), rows},
        {{"--txt", dir.filePath("no/list.txt"), clips}, 1, "quelmoro-cli: Не удаётся записать файл: " + dir.filePath("no/list.txt"),
         rows},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun run = runCli(QStringList{"video", "--settings", settings} + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
        // first() must not be called on an empty list, so a silent run stops this case here.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(c.message)) << run.err.toStdString();
        // A failed write is told in a single line; a refused command line has one more after the
        // message.
        EXPECT_EQ(lines.size(), c.exitCode == 1 ? 1 : 2) << run.err.toStdString();
        EXPECT_EQ(run.text(), c.out);
    }
}

TEST(ScanListFiles, AFailedListIsReportedAfterTheRows)
{
    testsupport::Tree tree;
    tree.file("Ария/Герой/pad.bin", 15 * testsupport::kMB);
    QTemporaryDir dir;
    // The folder "no" does not exist, so the text list cannot be written, whereas the page beside
    // it could be.
    const QString missing = dir.filePath("no/albums.txt");
    const CliRun run = runCli({"scan", "--settings", testsupport::settingsFile(dir.filePath("set.ini")), "--txt", missing, "--html",
                               dir.filePath("albums.htm"), QString::fromStdString(tree.root().native())});
    EXPECT_EQ(run.exitCode, 1);
    // Without audio only the name and the size are known, and the other four fields are dashes.
    EXPECT_EQ(run.text(), "Ария  \\  Герой\t15\t-\t-\t-\t-\n");
    EXPECT_TRUE(run.err.startsWith("quelmoro-cli: Не удаётся записать файл: " + missing)) << run.err.toStdString();
    // A single line: nothing is said about the page, which was not attempted.
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    // The steps end at the first failure.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("albums.htm")));
}

// Either list is written when it alone is asked for, and neither when none is.
TEST(ScanListFiles, EachListAloneOrNone)
{
    // One tree serves all three cases, since only the lists, written elsewhere, differ between
    // them.
    testsupport::Tree tree;
    tree.file("Ария/Герой/pad.bin", 15 * testsupport::kMB);
    const struct {
        bool text;
        bool page;
    } cases[] = {{true, false}, {false, true}, {false, false}};
    for (const auto &c : cases) {
        // A new folder for each case, so that a list from an earlier one cannot pass for this
        // one's.
        QTemporaryDir dir;
        const QString text = dir.filePath("albums.txt");
        const QString page = dir.filePath("albums.htm");
        QStringList arguments{"scan", "--settings", testsupport::settingsFile(dir.filePath("set.ini"))};
        if (c.text)
            arguments << "--txt" << text;
        if (c.page)
            arguments << "--html" << page;
        arguments << QString::fromStdString(tree.root().native());
        const CliRun run = runCli(arguments);
        // The run has to succeed in the third case too, where no list is asked for.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.text(), "Ария  \\  Герой\t15\t-\t-\t-\t-\n");
        EXPECT_EQ(QFileInfo::exists(text), c.text) << c.text << c.page;
        EXPECT_EQ(QFileInfo::exists(page), c.page) << c.text << c.page;
        if (c.page) {
            EXPECT_TRUE(testsupport::readBytes(page).contains(core::toCp1251(u"Герой"))) << c.page;
        }
    }
}

TEST(ScanListFiles, WritesBothListsWithTheScansOptions)
{
    testsupport::Tree tree;
    // Only this album has a year, so the other shows what --year does to a name without one.
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Ария/Герой/01.mp3"), {.genre = "Rock", .year = "1999"}));
    tree.file("Ария/Герой/pad.bin", 15 * testsupport::kMB);
    // The name contains an ampersand and something that looks like a tag, which must be escaped in
    // the page and left alone in the text list.
    tree.file("Браво/Ёж & <b>/a.bin", 11 * testsupport::kMB);
    QTemporaryDir dir;
    const QString text = dir.filePath("albums.txt");
    const QString page = dir.filePath("albums.htm");
    const CliRun run = runCli({"scan", "--settings", testsupport::settingsFile(dir.filePath("set.ini")), "--year", "--separator", " / ", "--txt",
                               text, "--html", page, QString::fromStdString(tree.root().native())});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // The width is the longest name plus six for the year.
    const QByteArray textBytes = testsupport::readBytes(text);
    EXPECT_TRUE(textBytes.startsWith("~~~ mp3 collection ~~~\r\n"));
    // "Браво / Ёж & <b>" has 16 characters, so the width is 16 + 6 = 22; "Ария / Герой (1999)" has
    // 19 and gets three spaces. The size reads 15,0 because the mp3 is added to the 15 MB of
    // padding, which alone is shown as 15 in the tests above.
    EXPECT_TRUE(textBytes.endsWith("\r\n\r\n"
                                   + core::toCp1251(u"Ария / Герой (1999)   \t[ 192 kbps | 15,0 mb | Rock ]\r\n"
                                                    u"Браво / Ёж & <b>      \t[ - kbps | 11 mb | - ]\r\n")))
        << textBytes.constData();

    // The page splits the names at the separator the scan joined them with.
    const QByteArray pageBytes = testsupport::readBytes(page);
    // Only the part before the separator is bold, so a page that split at the default separator
    // instead of " / " would not match.
    EXPECT_TRUE(pageBytes.contains(core::toCp1251(u"\t<td class=\"artist\"><b>Ария</b> / Герой (1999)</td>\r\n"
                                                  u"\t<td>192</td>\r\n\t<td>15,0</td>\r\n\t<td>Rock</td>\r\n")))
        << pageBytes.constData();
    // The bold tags around the group are markup, while the <b> in the album's own name has to come
    // out as text.
    EXPECT_TRUE(pageBytes.contains(core::toCp1251(u"<b>Браво</b> / Ёж &amp; &lt;b&gt;</td>")));
}
