// quelmoro-cli scan, run as a program on folder trees made here.

#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ScanTree.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include "tests/cli/CliProcess.h"
#include "tests/support/CliRun.h"

#include <gtest/gtest.h>


using testsupport::kMB;
using testsupport::Tree;

namespace {


CliRun runScan(const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("scan")} + arguments);
}

class ScanCommand : public ::testing::Test {
protected:
    // An empty settings file of the test's own, so the one next to the program is never read.
    QStringList withSettings(QStringList arguments) const
    {
        return QStringList{"--settings", settingsPath} + arguments;
    }

    Tree tree;
    QTemporaryDir settingsDir;
    QString settingsPath = settingsDir.filePath("set.ini");
};

} // namespace

TEST_F(ScanCommand, JsonRowsInListOrder)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Zeta/Live/01.mp3"),
                                  {.genre = "Rock", .comment = "Country: UK\r\nCity: London", .year = "1999"}));
    tree.file("Zeta/Live/pad.bin", 15 * kMB);
    tree.file("Alpha/\"Q\" & <b> 'x' \\/a.bin", 10 * kMB + kMB / 10 + 1);
    tree.file("Alpha/Small/a.bin", 10 * kMB);
    tree.file("Group only/a.bin", 50 * kMB);
    const CliRun run = runScan(withSettings({"--json", tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    const QStringList lines = run.text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.text().toStdString();
    EXPECT_EQ(lines[0], R"({"name": "Alpha  \\  \"Q\" & <b> 'x' \\", "cells": ["10,1", "-", "-", "-", "-"]})");
    EXPECT_EQ(lines[1], R"({"name": "Zeta  \\  Live", "cells": ["15,0", "192", "Rock", "UK / City: London", "-"]})");
}

TEST_F(ScanCommand, OptionsComeFromTheSettingsFileUnlessGiven)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("группа/альбом/01.mp3"),
                                  {.artist = "Artist", .album = "Album", .year = "2004"}));
    tree.file("группа/альбом/pad.bin", 7 * kMB);
    tree.file("группа/мелкий/a.bin", 3 * kMB);
    settings::SettingsFile settings(settingsPath);
    settings.writeString("options", "min_limit", "5");
    settings.write(settings::kSeparatorGroupAlbum, " / ");
    settings.writeString("options", "albumuppercase", "1");
    settings.writeString("options", "yearInColumn", "1");

    CliRun run = runScan(withSettings({tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "ГРУППА / альбом\t7,0\t192\t-\t-\t-\t2004\n");

    run = runScan(withSettings({"--min-limit", "2", "--separator", " | ", "--artist-album", tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "Artist | Album\t7,0\t192\t-\t-\t-\t2004\n"
                       "ГРУППА | мелкий\t3\t-\t-\t-\t-\t-\n");
}

TEST_F(ScanCommand, TestersModeFromTheSettingsFile)
{
    tree.file("G/Small [--]/a.bin", 12 * kMB);
    tree.file("G/Big [--]/a.bin", 25 * kMB);
    tree.file("G/Plain/a.bin", 12 * kMB);
    settings::SettingsFile settings(settingsPath);
    settings.writeString("options", "trevik", "1");
    settings.writeString("options", "trevik_min_limit", "20");
    const CliRun run = runScan(withSettings({tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "G  \\  Big [--]\t25\t-\t-\t-\t-\n"
                       "G  \\  Plain\t12\t-\t-\t-\t-\n");
    // The counts the mode is for, though standard error is no terminal here.
    EXPECT_EQ(run.err, "Альбомов: 2 | Из них Неполных альбомов: 1 | Unsorted альбомов: 0\n");
}

TEST_F(ScanCommand, CtrlCKeepsTheRowsRead)
{
    // Enough albums that the scan is still reading when the signal comes; in memory where there
    // is such a file system, as thousands of folders are slow to make and remove on some disks.
    constexpr int kAlbums = 10000;
    Tree albums(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath());
    for (int i = 0; i < kAlbums; ++i)
        albums.folder("G/" + std::to_string(100000 + i));
    const clitest::Ended run =
        clitest::interruptOnTerminal(QStringList{"scan"} + withSettings({"--min-limit", "-1", albums.root().c_str()}), "/");
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 1);
    EXPECT_LT(lines.size(), kAlbums);
    for (qsizetype i = 0; i < lines.size(); ++i) // the first albums, each row complete
        EXPECT_EQ(lines[i], QString("G  \\  %1\t0\t-\t-\t-\t-").arg(100000 + i));
}

TEST_F(ScanCommand, JobsChangeNoRow)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("G/A/01.mp3"), {.genre = "Rock", .comment = "Country: UK", .year = "1999"}));
    for (int i = 0; i < 40; ++i) {
        const std::string album = "G" + std::to_string(i % 4) + "/Album " + std::to_string(i) + "/";
        std::filesystem::create_directories(tree.path(album));
        std::filesystem::copy_file(tree.path("G/A/01.mp3"), tree.path(album + "01.mp3"));
        tree.file(album + "pad.bin", 10 * kMB + std::uint64_t(i) * kMB / 7);
    }
    const CliRun sequential = runScan(withSettings({"--jobs", "1", "--year", tree.root().c_str()}));
    ASSERT_EQ(sequential.exitCode, 0) << sequential.err.toStdString();
    EXPECT_EQ(sequential.text().count('\n'), 39) << sequential.text().toStdString();
    for (const char *jobs : {"2", "8", "1000"}) {
        const CliRun run = runScan(withSettings({"--jobs", jobs, "--year", tree.root().c_str()}));
        EXPECT_EQ(run.exitCode, 0) << jobs;
        EXPECT_EQ(run.text(), sequential.text()) << jobs;
    }
    // From the settings file when not given.
    settings::SettingsFile(settingsPath).writeString("options", settings::kReadAheadJobs.key, "1");
    EXPECT_EQ(runScan(withSettings({"--year", tree.root().c_str()})).text(), sequential.text());

    for (const char *refused : {"0", "-2", "x"}) {
        const CliRun run = runScan(withSettings({"--jobs", refused, tree.root().c_str()}));
        EXPECT_EQ(run.exitCode, 2) << refused;
        EXPECT_TRUE(run.err.contains("--jobs")) << run.err.toStdString();
    }
}
