// quelmoro-cli scan on a share that stops answering: a read-ahead thread is stuck opening a
// folder, and Ctrl-C still ends the scan at once.

#include "tests/support/CliRun.h"
#include "tests/support/ScanTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/mount.h>
#include <sys/stat.h>

using testsupport::kMB;
using testsupport::Tree;

namespace {

dev_t deviceOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}

// slow_fs over `source` at `mountPoint` for as long as it lives, every request 1 ms late, opening
// a folder named `stall` from a program's other threads never answered.
class StallingShare {
public:
    StallingShare(const QString &source, const QString &mountPoint, const QString &stall, const QString &stalledMark)
        : mountPoint_(mountPoint)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SLOW_FS_STALL"), stall);
        environment.insert(QStringLiteral("SLOW_FS_STALLED"), stalledMark);
        daemon_.setProcessEnvironment(environment);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const dev_t before = deviceOf(mountPoint);
        daemon_.start(QStringLiteral(SLOW_FS), {source, mountPoint, QStringLiteral("1000")});
        QElapsedTimer clock;
        clock.start();
        while (deviceOf(mountPoint) == before && clock.elapsed() < 10000 && daemon_.state() != QProcess::NotRunning)
            QThread::msleep(10);
        mounted_ = deviceOf(mountPoint) != before;
    }
    ~StallingShare()
    {
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool mounted() const { return mounted_; }

private:
    QString mountPoint_;
    QProcess daemon_;
    bool mounted_ = false;
};

} // namespace

TEST(StuckShare, CtrlCEndsTheScanWhileAThreadIsStuck)
{
    Tree tree;
    // Enough albums before the stuck one for the threads, once started, to run ahead of the scan.
    for (int a = 0; a < 40; ++a)
        tree.file("G/A" + std::to_string(100 + a) + "/pad.bin", 11 * kMB);
    tree.file("G/Stuck/pad.bin", 11 * kMB);
    tree.file("G/Z/pad.bin", 11 * kMB);
    QTemporaryDir work;
    const QString mountPoint = work.filePath(QStringLiteral("share"));
    const QString stalled = work.filePath(QStringLiteral("stalled"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    const StallingShare share(QString::fromStdString(tree.root().native()), mountPoint, QStringLiteral("Stuck"), stalled);
    ASSERT_TRUE(share.mounted());

    QProcess scan;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    scan.setProcessEnvironment(environment);
    scan.start(testsupport::cliProgram(), {QStringLiteral("scan"), QStringLiteral("--jobs"), QStringLiteral("8"),
                                           QStringLiteral("--settings"), work.filePath(QStringLiteral("set.ini")),
                                           mountPoint});
    ASSERT_TRUE(scan.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(stalled) && clock.elapsed() < 30000 && scan.state() == QProcess::Running)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(stalled)) << "no thread came to the stuck folder";
    // The scan waits for that folder now; Ctrl-C.
    QThread::msleep(300);
    ::kill(static_cast<pid_t>(scan.processId()), SIGINT);
    clock.restart();
    const bool ended = scan.waitForFinished(10000);
    EXPECT_TRUE(ended) << "the scan waited for the stuck thread";
    if (!ended) {
        scan.kill();
        scan.waitForFinished(10000);
        return;
    }
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(scan.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(scan.exitCode(), 130) << scan.readAllStandardError().toStdString();
}
