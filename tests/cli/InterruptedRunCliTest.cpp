// Ctrl-C in the middle of a scan that was to write every kind of file: the rows read so far are
// printed, the status is 130, and every file the options name keeps its older bytes, since a part
// of the list must never take the place of a whole one.

#include "tests/cli/CliProcess.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Files.h"
#include "tests/support/ScanTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>

using testsupport::Tree;

TEST(InterruptedRun, WritesNoFileTheOptionsName)
{
    // Enough albums that the scan is still reading when the signal comes, each with a style and a
    // country, so that a base saved from the rows read would hold pairs.
    constexpr int kAlbums = 10000;
    Tree albums(testsupport::manyEntriesFolder());
    const std::filesystem::path track = albums.path("track.mp3");
    ASSERT_TRUE(testsupport::makeMp3(track, {.genre = QStringLiteral("Rock"), .comment = QStringLiteral("Country: UK")}));
    for (int i = 0; i < kAlbums; ++i) {
        const std::filesystem::path album = albums.folder("G" + std::to_string(i % 100) + "/" + std::to_string(100000 + i));
        std::filesystem::create_hard_link(track, album / "01.mp3");
    }
    std::filesystem::remove(track);

    QTemporaryDir out;
    const char *const names[] = {"list.txt", "list.htm", "list.xlsx", "genrebd.txt", "countrybd.txt"};
    const char *const options[] = {"--txt", "--html", "--xlsx", "--save-genre-base", "--save-country-base"};
    // The settings file lies elsewhere, so that the folder holds only the files the options name.
    QTemporaryDir settingsDir;
    QStringList arguments{"scan", "--settings", testsupport::settingsFile(settingsDir.filePath(QStringLiteral("set.ini"))),
                          "--min-limit", "-1"};
    for (int i = 0; i < 5; ++i) {
        const QString path = out.filePath(QString::fromLatin1(names[i]));
        ASSERT_TRUE(testsupport::writeBytes(path, QByteArray("the user's older ") + names[i] + "\r\n"));
        arguments << QString::fromLatin1(options[i]) << path;
    }
    arguments << QString::fromStdString(albums.root().native());

    const clitest::Ended run = clitest::interruptOnTerminal(arguments, "/");
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 1);
    EXPECT_LT(lines.size(), kAlbums);
    for (const QString &line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral("\tRock\tUK\t-"))) << line.toStdString();
    for (const char *name : names) {
        const QByteArray kept = testsupport::readBytes(out.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(kept == QByteArray("the user's older ") + name + "\r\n") << name << " now begins "
                                                                            << kept.left(60).toStdString();
    }
    QStringList entries = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    entries.sort();
    EXPECT_EQ(entries, QStringList({"countrybd.txt", "genrebd.txt", "list.htm", "list.txt", "list.xlsx"}));
    EXPECT_TRUE(run.err.contains(QStringLiteral("файлы не записаны"))) << run.err.toStdString();
}

TEST(InterruptedRun, ClipListingWritesNoFileEither)
{
    constexpr int kFiles = 10000;
    Tree files(testsupport::manyEntriesFolder());
    for (int i = 0; i < kFiles; ++i)
        files.file("clips/" + std::to_string(100000 + i) + ".txt", 0);

    QTemporaryDir out;
    const char *const names[] = {"VideoList.txt", "VideoList.htm", "video.xlsx"};
    const char *const options[] = {"--txt", "--html", "--xlsx"};
    QTemporaryDir settingsDir;
    QStringList arguments{"video", "--settings",
                          testsupport::settingsFile(settingsDir.filePath(QStringLiteral("set.ini")))};
    for (int i = 0; i < 3; ++i) {
        const QString path = out.filePath(QString::fromLatin1(names[i]));
        ASSERT_TRUE(testsupport::writeBytes(path, QByteArray("the user's older ") + names[i] + "\r\n"));
        arguments << QString::fromLatin1(options[i]) << path;
    }
    arguments << QString::fromStdString(files.path("clips").native());

    const clitest::Ended run = clitest::interruptOnTerminal(arguments, "1 100000.txt");
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 1);
    EXPECT_LT(lines.size(), kFiles);
    for (const char *name : names) {
        const QByteArray kept = testsupport::readBytes(out.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(kept == QByteArray("the user's older ") + name + "\r\n") << name << " now begins "
                                                                            << kept.left(60).toStdString();
    }
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}
