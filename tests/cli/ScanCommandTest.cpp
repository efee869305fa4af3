// quelmoro-cli scan, run as a program on folder trees made here.

#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/scan/AudioFixtures.h"
#include "tests/scan/ScanTree.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include "tests/support/CliRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using scantest::kMB;
using scantest::Tree;

namespace {


// Starts the command-line scan as a child process on folder trees built for each test, then
// compares exit code, standard output and standard error with exact expectations. All but the last
// test go through runScan, with withSettings pointing the program at a settings file in a
// temporary folder; a test that changes options writes that file before the run. The last test has
// to signal a live process, so it forks the tool itself on a pseudo-terminal.
CliRun runScan(const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("scan")} + arguments);
}

class ScanCommand : public ::testing::Test {
protected:
    // An empty settings file of the test's own, so the one next to the program is never read.
    QStringList withSettings(QStringList arguments) const
    {
        // The settings option goes first: appended last, it would become the value of a trailing
        // --min-limit or land behind a "--".
        return QStringList{"--settings", settingsPath} + arguments;
    }

    Tree tree;
    QTemporaryDir settingsDir;
    // Built from settingsDir, so it must stay declared after it.
    QString settingsPath = settingsDir.filePath("set.ini");
};

} // namespace

TEST_F(ScanCommand, JsonRowsInListOrder)
{
    ASSERT_TRUE(scantest::makeMp3(tree.path("Zeta/Live/01.mp3"),
                                  {.genre = "Rock", .comment = "Country: UK\r\nCity: London", .year = "1999"}));
    // The MP3 adds a little to these 15 MB, hence the cell "15,0"; a size of exactly 3 MB prints
    // as "3".
    tree.file("Zeta/Live/pad.bin", 15 * kMB);
    // kMB / 10 may round down, and the extra byte lifts the size just past 10.1 MB, shown as
    // "10,1".
    tree.file("Alpha/\"Q\" & <b> 'x' \\/a.bin", 10 * kMB + kMB / 10 + 1);
    // Exactly 10 MB gets no row when the settings are empty.
    tree.file("Alpha/Small/a.bin", 10 * kMB);
    // A file lying directly in a group folder makes no album row, whatever its size.
    tree.file("Group only/a.bin", 50 * kMB);
    const CliRun run = runScan(withSettings({"--json", tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    const QStringList lines = run.text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.text().toStdString();
    EXPECT_EQ(lines[0], R"({"name": "Alpha  \\  \"Q\" & <b> 'x' \\", "cells": ["10,1", "-", "-", "-", "-"]})");
    // The comment loses its "Country: " label and its line break becomes " / ". The year stays "-"
    // because yearInColumn is not set.
    EXPECT_EQ(lines[1], R"({"name": "Zeta  \\  Live", "cells": ["15,0", "192", "Rock", "UK / City: London", "-"]})");
}

TEST_F(ScanCommand, OptionsComeFromTheSettingsFileUnlessGiven)
{
    ASSERT_TRUE(scantest::makeMp3(tree.path("группа/альбом/01.mp3"),
                                  {.artist = "Artist", .album = "Album", .year = "2004"}));
    tree.file("группа/альбом/pad.bin", 7 * kMB);
    tree.file("группа/мелкий/a.bin", 3 * kMB);
    SettingsFile settings(settingsPath);
    settings.writeString("options", "min_limit", "5");
    settings.write(settings::kSeparatorGroupAlbum, " / ");
    // Despite the key's name, it is the group folder that comes out in capitals, not the album.
    settings.writeString("options", "albumuppercase", "1");
    settings.writeString("options", "yearInColumn", "1");

    CliRun run = runScan(withSettings({tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "ГРУППА / альбом\t7,0\t192\t-\t-\t-\t2004\n");

    // Options given here win over the file: limit 2 instead of 5 lets the 3 MB album in. The
    // folder without tags keeps its folder names under --artist-album.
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
    SettingsFile settings(settingsPath);
    settings.writeString("options", "trevik", "1");
    // This limit applies to names with "[--]": Small at 12 MB is dropped and Big at 25 stays,
    // while Plain at 12 is kept.
    settings.writeString("options", "trevik_min_limit", "20");
    const CliRun run = runScan(withSettings({tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "G  \\  Big [--]\t25\t-\t-\t-\t-\n"
                       "G  \\  Plain\t12\t-\t-\t-\t-\n");
}

TEST_F(ScanCommand, BadArgumentsAndMissingRoot)
{
    // Exit code 2 means a bad command line, 1 a root that does not exist.
    const struct {
        QStringList arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {{}, 2, "no ROOT"},
        {{"--bogus", "/"}, 2, "unknown option '--bogus'"},
        {{"--min-limit", "ten", "/"}, 2, "bad value for --min-limit"},
        {{"/", "--min-limit"}, 2, "--min-limit needs N"},
        {{"--json=1", "/"}, 2, "--json takes no value"},
        {{"/a", "/b"}, 2, "only one ROOT"},
        {{"/nonexistent-quelmoro-root"}, 1, "\"/nonexistent-quelmoro-root\""},
    };
    for (const auto &c : cases) {
        const CliRun run = runScan(withSettings(c.arguments));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_EQ(run.text(), "");
    }
}

TEST_F(ScanCommand, ValueAfterEqualsSignAndRootAfterDoubleDash)
{
    tree.file("-G/A/a.bin", 3 * kMB);
    const QString root = QString::fromStdString(tree.root().native());
    // The 3 MB album would be under the default limit, so its row also proves that the value after
    // the equals sign was used.
    const CliRun run = runScan(withSettings({"--min-limit=1", "--", root}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "-G  \\  A\t3\t-\t-\t-\t-\n");
}

namespace {

// Runs the tool with standard error on a pseudo-terminal, as in a shell, and presses Ctrl-C
// (SIGINT) as soon as the progress line shows. Returns the exit status and standard output.
CliRun interruptOnTerminal(const QStringList &arguments)
{
    CliRun run;
    int master = -1, slave = -1;
    int out[2];
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::pipe(out) != 0)
        return run;
    // The arguments are built before the fork, leaving the child only system calls. storage owns
    // the bytes argv points to, so it must not change afterwards.
    std::vector<QByteArray> storage{QByteArray(QUELMORO_APP_DIR "/quelmoro-cli"), "scan"};
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    // The pseudo-terminal does not become the child's controlling terminal, so the interrupt is
    // sent with kill, not typed. Exit code 127 means execv failed.
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(out[0]);
        ::close(master);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(slave);
    // Wait for the first progress line: the scan is then in its loop.
    QByteArray terminal;
    char buffer[4096];
    // Also ends if the tool exits early, because the parent has closed its own copy of the slave
    // side.
    while (!terminal.contains('/')) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        terminal.append(buffer, got);
    }
    ::kill(child, SIGINT);
    QByteArray output;
    ssize_t got;
    // Drained before waitpid, as a child blocked on a full pipe would never exit. End of file
    // comes only once every write end is closed, the parent's included.
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, got);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(out[0]);
    ::close(master);
    // Death by the signal itself gives -1, so 130 requires the tool to catch SIGINT and exit
    // normally.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = output;
    run.err = QString::fromUtf8(terminal);
    return run;
}

} // namespace

TEST_F(ScanCommand, CtrlCKeepsTheRowsRead)
{
    // Enough albums that the scan is still reading when the signal comes; in memory where there
    // is such a file system, as thousands of folders are slow to make and remove on some disks.
    constexpr int kAlbums = 10000;
    Tree albums(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath());
    // Starting at 100000 keeps every name six digits long, so text order and number order agree.
    for (int i = 0; i < kAlbums; ++i)
        albums.folder("G/" + std::to_string(100000 + i));
    // A limit of -1 lets the empty folders, of size 0, have rows.
    const CliRun run = interruptOnTerminal(withSettings({"--min-limit", "-1", albums.root().c_str()}));
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    const QStringList lines = run.text().split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 1);
    EXPECT_LT(lines.size(), kAlbums);
    for (qsizetype i = 0; i < lines.size(); ++i) // the first albums, each row complete
        EXPECT_EQ(lines[i], QString("G  \\  %1\t0\t-\t-\t-\t-").arg(100000 + i));
}
