/*
 * Runs the video command on folders made for each test and checks its rows, its messages and its
 * status. A small fixture folder with one real clip covers the JSON and the tab-separated form.
 * The remaining tests build larger trees: two stop the command on a terminal, once while it reads
 * files and once around its walk through the folders, and expect status 130. The last one takes
 * away access to folders and expects the readable rows, a count and one named folder.
 */
#include "tests/support/Clips.h"

#include "tests/cli/CliProcess.h"
#include "tests/support/ScanTree.h"
#include "tests/support/CliRun.h"
#include "tests/support/Unprivileged.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>

using testsupport::CliRun;
using testsupport::runCli;

namespace {



// Thumbs.db is written to be left out: three files go in, and the tests expect two rows. A failed
// ASSERT in SetUp() keeps the test body from running without its clip.
class VideoCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::makeClip(folder_.filePath(QStringLiteral("Клип.avi")),
                                       {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"),
                                        QStringLiteral("XVID")}));
        ASSERT_TRUE(testsupport::writeBytes(folder_.filePath(QStringLiteral("notes.txt")), "hello\n"));
        ASSERT_TRUE(testsupport::writeBytes(folder_.filePath(QStringLiteral("Thumbs.db")), "thumbs"));
    }
    QTemporaryDir folder_;
};

TEST_F(VideoCommandTest, JsonRowsInListingOrder)
{
    const CliRun run = runCli({QStringLiteral("video"), QStringLiteral("--json"), folder_.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonArray rows; // one object per line
    for (const QByteArray &line : run.out.trimmed().split('\n')) {
        QJsonParseError error;
        rows.append(QJsonDocument::fromJson(line, &error).object());
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject clip = rows[1].toObject();
    EXPECT_EQ(clip[QStringLiteral("name")].toString(), QStringLiteral("Клип.avi"));
    EXPECT_EQ(clip[QStringLiteral("cells")].toArray(),
              QJsonArray({QStringLiteral("1"), QStringLiteral("32x24"), QStringLiteral("00:02"),
                          QStringLiteral("XVID MPEG-4")}));
    const QJsonObject text = rows[0].toObject();
    EXPECT_EQ(text[QStringLiteral("name")].toString(), QStringLiteral("notes.txt"));
    EXPECT_EQ(text[QStringLiteral("cells")].toArray(),
              QJsonArray({QStringLiteral("1"), QStringLiteral("0x0"), QString(), QString()}));
    // The named fields: numbers as numbers, null where the file gave nothing.
    EXPECT_EQ(clip["size_mb"], 1);
    EXPECT_EQ(clip["width"], 32);
    EXPECT_EQ(clip["height"], 24);
    EXPECT_EQ(clip["duration_s"], 2);
    EXPECT_EQ(clip["codec"], "XVID MPEG-4");
    // isNull() is false for a key that is missing, so this also proves that the keys are written.
    // The cells show the same gaps as "0x0" and empty text.
    for (const char *key : {"width", "height", "duration_s", "codec"})
        EXPECT_TRUE(text[QLatin1String(key)].isNull()) << key;
    // A six-byte file counts as 1, and so do the empty files of the interrupted listing below:
    // neither shows as 0.
    EXPECT_EQ(text["size_mb"], 1);
}

TEST_F(VideoCommandTest, PlainRowsAreTabSeparated)
{
    const CliRun run = runCli({QStringLiteral("video"), folder_.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each row has five columns, so the one for notes.txt ends in two tabs for its empty duration
    // and codec.
    EXPECT_EQ(QString::fromUtf8(run.out), QStringLiteral("notes.txt\t1\t0x0\t\t\nКлип.avi\t1\t32x24\t00:02\tXVID MPEG-4\n"));
}

TEST(VideoCommand, CtrlCKeepsTheRowsRead)
{
    // Enough files that the listing is still reading when the signal comes.
    constexpr int kFiles = 10000;
    testsupport::Tree files(testsupport::manyEntriesFolder());
    // Starting at 100000 gives all names six digits, so sorting by text and by number agree and
    // row i belongs to file i.
    for (int i = 0; i < kFiles; ++i)
        files.file("clips/" + std::to_string(100000 + i) + ".txt", 0);
    const clitest::Ended run = clitest::interruptOnTerminal(
        {QStringLiteral("video"), QString::fromStdString(files.path("clips").native())}, "1 100000.txt");
    // 128 plus 2, the number of SIGINT, is the usual status for an interrupted program.
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 1);
    EXPECT_LT(lines.size(), kFiles);
    for (qsizetype i = 0; i < lines.size(); ++i) // the first files, each row complete
        EXPECT_EQ(lines[i], QString("%1.txt\t1\t0x0\t\t").arg(100000 + i));
}

} // namespace

// The listing's walk shows the folders seen on a terminal before the first clip is read.
TEST(VideoCommand, TheWalkShowsItsFolderCountOnATerminal)
{
    testsupport::Tree files(testsupport::manyEntriesFolder());
    for (int i = 0; i < 2000; ++i)
        files.file("clips/" + std::to_string(100000 + i) + "/a.txt", 0);
    const clitest::Ended run = clitest::interruptOnTerminal(
        {QStringLiteral("video"), QStringLiteral("--jobs"), QStringLiteral("1"),
         QString::fromStdString(files.path("clips").native())},
        "папок: ");
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    // The folder given is itself counted as the first. The space after the 1 keeps 10 or 100 from
    // matching.
    EXPECT_TRUE(run.err.contains(QStringLiteral("папок: 1 ") + QString::fromStdString(files.path("clips").native())))
            << run.err.toStdString();
}

// Folders the listing could not read are a gap in the list, as in scan: every row is printed, then
// the count, then the first of them in walk order with the reason, and status 1. A link leads to
// a folder outside the collection, which the walk enters after the real folders but which comes
// first by its place; with threads reading ahead the result is the same.
TEST(VideoCommand, UnreadableFoldersAreCountedAndNamed)
{
    testsupport::Tree tree;
    tree.file("clips/B/b.txt", 6, "hello\n");
    tree.file("clips/B/Locked/x.txt", 6, "hello\n");
    tree.file("clips/Locked too/y.txt", 6, "hello\n");
    tree.file("clips/c.txt", 6, "hello\n");
    tree.file("outside/Locked/z.txt", 6, "hello\n");
    tree.link("clips/A link", tree.path("outside/Locked"));
    QTemporaryDir settingsDir;
    const QString settings = testsupport::settingsFile(settingsDir.filePath(QStringLiteral("set.ini")));
    // The command is run as another user, because root passes permission checks even on a folder
    // of mode 0. That user must be given the tree and the settings first.
    for (const QString &path : {QString::fromStdString(tree.root().native()), settingsDir.path(), settings})
        ASSERT_TRUE(testsupport::giveToCheckingUser(path));
    // Only now, after the files inside have been written and handed over, are the folders closed.
    for (const char *locked : {"clips/B/Locked", "clips/Locked too", "outside/Locked"})
        ASSERT_EQ(::chmod(tree.path(locked).c_str(), 0), 0);
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const CliRun run = clitest::runCliAsCheckingUser(
            {QStringLiteral("video"), QStringLiteral("--settings"), settings, QStringLiteral("--jobs"),
             QString::fromLatin1(jobs), QString::fromStdString(tree.path("clips").native())});
        // Three folders are counted but only one is named, by its path through the link, "clips/A
        // link", and not by its real place, "outside/Locked".
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.text(), QStringLiteral("b.txt\t1\t0x0\t\t\nc.txt\t1\t0x0\t\t\n"));
        EXPECT_EQ(run.err, QStringLiteral("quelmoro-cli: не удалось прочитать папок: 3\n"
                                          "quelmoro-cli: Не удаётся прочитать папку: ") +
                               QString::fromStdString(tree.path("clips/A link").native()) + QStringLiteral(": ") +
                               core::systemErrorText(EACCES) + u'\n');
    }
    // The folder given is one of them when it cannot be read itself.
    const QString lockedRoot = QString::fromStdString(tree.path("clips/Locked too").native());
    const CliRun run = clitest::runCliAsCheckingUser({QStringLiteral("video"), QStringLiteral("--settings"), settings,
                                                      lockedRoot});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.text(), QString());
    EXPECT_EQ(run.err, QStringLiteral("quelmoro-cli: не удалось прочитать папок: 1\n"
                                      "quelmoro-cli: Не удаётся прочитать папку: ") +
                           lockedRoot + QStringLiteral(": ") + core::systemErrorText(EACCES) + u'\n');
    // The checks made while the folders are closed are EXPECTs, so a mismatch still gets here and
    // the folders can be opened again for removal.
    for (const char *locked : {"clips/B/Locked", "clips/Locked too", "outside/Locked"})
        ::chmod(tree.path(locked).c_str(), 0755);
}
