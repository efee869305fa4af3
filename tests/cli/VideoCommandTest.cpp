/*
 * Checks the video command on a folder with one clip, one text file and one Thumbs.db: two tests
 * compare the rows, in JSON and in tab-separated form. A table of command lines that must fail
 * then checks the exit status and the message for each. The fixture makes its files anew for each
 * test, in a temporary folder that goes with it.
 */
#include "tests/video/ClipFixtures.h"

#include "tests/support/CliRun.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {



class VideoCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clip is encoded as MPEG-4 but tagged XVID, and the codec cell is expected to show
        // both: "XVID MPEG-4".
        ASSERT_TRUE(fixtures::makeClip(folder_.filePath(QStringLiteral("Клип.avi")),
                                       {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"),
                                        QStringLiteral("XVID")}));
        ASSERT_TRUE(fixtures::writeFile(folder_.filePath(QStringLiteral("notes.txt")), "hello\n"));
        // Written to be left out of the listing: the tests expect rows for the other two files
        // only.
        ASSERT_TRUE(fixtures::writeFile(folder_.filePath(QStringLiteral("Thumbs.db")), "thumbs"));
    }
    QTemporaryDir folder_;
};

TEST_F(VideoCommandTest, JsonRowsInListingOrder)
{
    const CliRun run = runCli({QStringLiteral("video"), QStringLiteral("--json"), folder_.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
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
}

TEST_F(VideoCommandTest, PlainRowsAreTabSeparated)
{
    const CliRun run = runCli({QStringLiteral("video"), folder_.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out), QStringLiteral("notes.txt\t1\t0x0\t\t\nКлип.avi\t1\t32x24\t00:02\tXVID MPEG-4\n"));
}

TEST(VideoCommand, Misuse)
{
    // Status 2 stands for a command line that is wrong in itself, 1 for a well-formed one whose
    // folder does not exist. A lone "--txt" has neither value nor folder, and the missing value is
    // what must be reported.
    const struct {
        QStringList arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {{QStringLiteral("video")}, 2, "no folder given"},
        {{QStringLiteral("video"), QStringLiteral("--bogus"), QStringLiteral("/")}, 2, "unknown option --bogus"},
        {{QStringLiteral("video"), QStringLiteral("/"), QStringLiteral("/tmp")}, 2, "only one folder"},
        {{QStringLiteral("video"), QStringLiteral("/"), QStringLiteral("--settings")}, 2, "--settings needs a value"},
        {{QStringLiteral("video"), QStringLiteral("--txt")}, 2, "--txt needs a value"},
        {{QStringLiteral("video"), QStringLiteral("/"), QStringLiteral("--html")}, 2, "--html needs a value"},
        {{QStringLiteral("video"), QStringLiteral("/no/such/folder")}, 1, "/no/such/folder"},
    };
    for (const auto &entry : cases) {
        const CliRun run = runCli(entry.arguments);
        EXPECT_EQ(run.exitCode, entry.exitCode) << entry.message;
        // The message is searched for as a part of the error text, so whatever else is printed
        // around it does not matter.
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(entry.message))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << entry.message;
    }
}

} // namespace
