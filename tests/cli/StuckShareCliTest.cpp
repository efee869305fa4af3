// quelmoro-cli scan on a share that stops answering: a read-ahead thread is stuck opening a
// folder, and Ctrl-C still ends the scan at once.

#include "tests/support/CliRun.h"
#include "tests/support/ScanTree.h"
#include "tests/support/SlowShare.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using testsupport::kMB;
using testsupport::SlowShare;
using testsupport::Tree;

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
    const SlowShare share(QString::fromStdString(tree.root().native()), mountPoint, QStringLiteral("Stuck"), stalled);
    ASSERT_TRUE(share.mounted());

    QProcess scan;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    scan.setProcessEnvironment(environment);
    scan.start(testsupport::cliProgram(), {QStringLiteral("scan"), QStringLiteral("--jobs"), QStringLiteral("8"),
                                           QStringLiteral("--settings"),
                                           testsupport::settingsFile(work.filePath(QStringLiteral("set.ini"))),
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
