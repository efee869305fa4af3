// quelmoro-cli loads FFmpeg's libraries only to list clips: the dynamic loader's own account of
// every file it maps (LD_DEBUG=files) shows what each command pulled in.

#include "tests/support/AudioFiles.h"
#include "tests/support/ScanTree.h"
#include "tests/support/CliRun.h"
#include "tests/support/Clips.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::kMB;
using testsupport::CliRun;
using testsupport::runCli;

namespace {

// The files the loader mapped while the tool ran, one name per entry ("libavcodec.so.59", or a
// path for what was loaded by path).
QStringList mappedFiles(const QStringList &arguments, int &exitCode)
{
    const CliRun run = runCli(arguments, QStringLiteral("ru_RU.UTF-8"), [](QProcess &process) {
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        process.setProcessEnvironment(environment);
    });
    exitCode = run.exitCode;
    QStringList files;
    static const QRegularExpression mapped(QStringLiteral("\\bfile=(\\S+)"));
    for (auto match = mapped.globalMatch(run.err); match.hasNext();)
        files << match.next().captured(1);
    return files;
}

bool anyNamed(const QStringList &files, const QString &part)
{
    return std::any_of(files.begin(), files.end(), [&](const QString &file) { return file.contains(part); });
}

class LightStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::makeMp3(tree.path("Group/Album/01.mp3"), {.genre = QStringLiteral("Rock")}));
        tree.file("Group/Album/02.mp3", 12 * kMB);
        ASSERT_TRUE(testsupport::makeClip(clips.filePath(QStringLiteral("clip.avi")), {QStringLiteral("-c:v"),
                                                                                  QStringLiteral("mpeg4")}));
    }

    testsupport::Tree tree;
    QTemporaryDir clips;
    QTemporaryDir output;
    QString settings = testsupport::settingsFile(output.filePath(QStringLiteral("set.ini")));
};

TEST_F(LightStart, OnlyListingClipsLoadsTheVideoLibraries)
{
    const QString root = QString::fromStdString(tree.root().native());
    const QString mp3 = QString::fromStdString(tree.path("Group/Album/01.mp3").native());
    const struct {
        QStringList arguments;
        bool video;
    } commands[] = {
        {{QStringLiteral("--version")}, false},
        {{QStringLiteral("--help")}, false},
        {{QStringLiteral("scan"), QStringLiteral("--settings"), settings, root}, false},
        {{QStringLiteral("scan"), QStringLiteral("--settings"), settings, QStringLiteral("--txt"),
          output.filePath(QStringLiteral("list.txt")), QStringLiteral("--html"), output.filePath(QStringLiteral("list.htm")),
          QStringLiteral("--xlsx"), output.filePath(QStringLiteral("list.xlsx")), root},
         false},
        {{QStringLiteral("tags"), mp3}, false},
        {{QStringLiteral("video"), QStringLiteral("--settings"), settings, clips.path()}, true},
    };
    for (const auto &command : commands) {
        const std::string shown = command.arguments.join(u' ').toStdString();
        int exitCode = -1;
        const QStringList files = mappedFiles(command.arguments, exitCode);
        EXPECT_EQ(exitCode, 0) << shown;
        // The loader's account is there at all: Qt is always mapped.
        ASSERT_TRUE(anyNamed(files, QStringLiteral("libQt6Core"))) << shown;
        for (const char *library : {"libavcodec", "libavformat", "libavutil", "libquelmoro-video"})
            EXPECT_EQ(anyNamed(files, QString::fromLatin1(library)), command.video) << shown << ": " << library;
    }
}

// A program folder without the module: the clip listing fails and names the file it looked for;
// the scan does not need it.
TEST_F(LightStart, WithoutTheModuleTheClipListingSaysWhatIsMissing)
{
    QTemporaryDir folder;
    const QString tool = folder.filePath(QStringLiteral("quelmoro-cli"));
    ASSERT_TRUE(QFile::copy(testsupport::cliProgram(), tool));
    // The copy, in the locale the test runs in.
    const auto run = [&](const QStringList &arguments) {
        return runCli(QStringList{arguments.front(), QStringLiteral("--settings"), settings} + arguments.mid(1),
                      qEnvironmentVariable("LC_ALL"), [&](QProcess &process) { process.setProgram(tool); });
    };

    const CliRun video = run({QStringLiteral("video"), clips.path()});
    EXPECT_NE(video.exitCode, 0);
    EXPECT_TRUE(video.out.isEmpty());
    EXPECT_EQ(video.err.trimmed(), QStringLiteral("quelmoro-cli: Не удаётся загрузить модуль видео: ") +
                                       folder.filePath(QStringLiteral("libquelmoro-video.so")) +
                                       QStringLiteral(": файл не найден"));

    const CliRun scan = run({QStringLiteral("scan"), QString::fromStdString(tree.root().native())});
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_TRUE(scan.out.startsWith("Group  \\  Album\t")) << scan.out.toStdString();
}

} // namespace
