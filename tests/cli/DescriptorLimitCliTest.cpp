// quelmoro-cli scan with few descriptors, on a slow share with the read-ahead threads on: every
// album is listed as a direct scan lists it, and when not even the scan's own open can be had,
// the command says so after the rows read instead of ending as if the list were complete.

#include "tests/support/AudioFiles.h"
#include "tests/support/CliRun.h"
#include "tests/support/ScanTree.h"
#include "tests/support/SlowShare.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

using testsupport::CliRun;
using testsupport::kMB;
using testsupport::SlowShare;
using testsupport::Tree;

namespace {

class DescriptorLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One MP3 made, copied into every album, so that the threads hold audio files as well
        // as listings.
        const scan::Path first = tree.path("G/A100/01.mp3");
        ASSERT_TRUE(testsupport::makeMp3(first, {.genre = "Rock"}));
        for (int a = 0; a < kAlbums; ++a) {
            const std::string album = "G/A" + std::to_string(100 + a);
            tree.file(album + "/pad.bin", static_cast<std::uint64_t>(11 + a % 7) * kMB);
            if (a > 0)
                std::filesystem::copy_file(first, tree.path(album + "/01.mp3"));
        }
        direct = runScan({tree.root().c_str()}, {"--jobs", "1"});
        ASSERT_EQ(direct.exitCode, 0) << direct.err.toStdString();
        ASSERT_EQ(direct.out.count('\n'), kAlbums);
        mountPoint = work.filePath(QStringLiteral("share"));
        share = std::make_unique<SlowShare>(QString::fromStdString(tree.root().native()), mountPoint);
        ASSERT_TRUE(share->mounted());
    }

    QStringList scanArguments(const QStringList &root, const QStringList &options) const
    {
        return QStringList{QStringLiteral("scan"), QStringLiteral("--settings"),
                           testsupport::settingsFile(work.filePath(QStringLiteral("set.ini")))}
               + options + root;
    }
    CliRun runScan(const QStringList &root, const QStringList &options, rlim_t descriptors = 0) const
    {
        return testsupport::runCli(scanArguments(root, options), QStringLiteral("ru_RU.UTF-8"), [descriptors](QProcess &p) {
            if (descriptors == 0)
                return;
            p.setChildProcessModifier([descriptors] {
                struct rlimit limit {};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = descriptors;
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        });
    }

    static constexpr int kAlbums = 400;
    Tree tree;
    QTemporaryDir work;
    CliRun direct;
    QString mountPoint;
    std::unique_ptr<SlowShare> share;
};

// The highest album whose audio file the program has open (the threads hold the files of the
// albums ahead of the walk), or -1.
int furthestAlbumOpen(qint64 process)
{
    int furthest = -1;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(process);
    static const QRegularExpression album(QStringLiteral("/G/A(\\d+)/01\\.mp3$"));
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = album.match(QFile::symLinkTarget(fds + u'/' + fd));
        if (match.hasMatch())
            furthest = std::max(furthest, match.captured(1).toInt());
    }
    return furthest;
}

} // namespace

TEST_F(DescriptorLimit, AllRowsWithSixtyFourDescriptorsAndManyThreads)
{
    // The threads would hold more files than the limit leaves; sized from it, they do not.
    for (const char *jobs : {"8", "32"}) {
        SCOPED_TRACE(jobs);
        const CliRun run = runScan({mountPoint}, {"--jobs", jobs}, 64);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.text(), direct.text());
        EXPECT_EQ(run.err, QString());
    }
}

TEST_F(DescriptorLimit, NoDescriptorLeftEndsTheScanWithTheRowsRead)
{
    QProcess scan;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    // A sanitizer build's leak check at exit reads /proc, which the limit below leaves no
    // descriptor for; the leaks are checked by every other run of the program.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0") : sanitizer + QStringLiteral(":detect_leaks=0"));
    scan.setProcessEnvironment(environment);
    scan.start(testsupport::cliProgram(), scanArguments({mountPoint}, {"--jobs", "8"}));
    ASSERT_TRUE(scan.waitForStarted());
    // Once the threads hold files well into the collection, which the walk follows a bounded way
    // behind, the limit drops below the descriptors the program has open: no open can succeed
    // any more, whatever the threads give back.
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    while (furthestAlbumOpen(scan.processId()) < 300 && clock.elapsed() < 30000 && !ended)
        ended = scan.waitForFinished(1);
    ASSERT_FALSE(ended) << "the scan ended before the limit was lowered";
    struct rlimit limit {};
    ASSERT_EQ(::prlimit(static_cast<pid_t>(scan.processId()), RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = 3;
    ASSERT_EQ(::prlimit(static_cast<pid_t>(scan.processId()), RLIMIT_NOFILE, &limit, nullptr), 0);
    ended = scan.waitForFinished(30000);
    EXPECT_TRUE(ended) << "the scan did not end";
    if (!ended) {
        scan.kill();
        scan.waitForFinished(10000);
        return;
    }
    const QString out = QString::fromUtf8(scan.readAllStandardOutput());
    const QString err = QString::fromUtf8(scan.readAllStandardError());
    EXPECT_EQ(scan.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(scan.exitCode(), 1) << err.toStdString();
    // The rows read before the failure, whole and in order; the albums after it are not there.
    EXPECT_FALSE(out.isEmpty());
    EXPECT_LT(out.count(u'\n'), kAlbums);
    EXPECT_TRUE(direct.text().startsWith(out)) << out.toStdString();
    EXPECT_TRUE(out.isEmpty() || out.endsWith(u'\n'));
    // One line naming what could not be opened, under the share, and why.
    EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(mountPoint + u'/')) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("открыто слишком много файлов"))) << err.toStdString();
}
