#pragma once
// A slow share for tests: bench/scan/SlowFs.c (built as test_slow_fs, its path in SLOW_FS) over a
// folder, every request 1 ms late, for as long as the object lives. The test program must run in
// a mount namespace of its own (MOUNTS in quelmoro_add_gtest). With a stall name, opening a
// folder of that name from any thread of a program but its main one is never answered, as on a
// share that stopped answering, and the mark file is made when such a request comes.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testsupport {

inline dev_t deviceOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}

class SlowShare {
public:
    SlowShare(const QString &source, const QString &mountPoint, const QString &stall = {},
              const QString &stalledMark = {})
        : mountPoint_(mountPoint)
    {
        QDir().mkpath(mountPoint);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!stall.isEmpty()) {
            environment.insert(QStringLiteral("SLOW_FS_STALL"), stall);
            environment.insert(QStringLiteral("SLOW_FS_STALLED"), stalledMark);
        }
        daemon_.setProcessEnvironment(environment);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const dev_t before = deviceOf(mountPoint);
        // The mount is made here, where the test may mount (as root, or in its user namespace), and
        // slow_fs is handed the FUSE device to answer on: fusermount, which it would call otherwise,
        // gains nothing from its set-user-id bit inside a user namespace.
        const int device = ::open("/dev/fuse", O_RDWR); // inherited by slow_fs
        if (device < 0)
            return;
        const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id="
                                    + std::to_string(::geteuid()) + ",group_id=" + std::to_string(::getegid());
        if (::mount("slow_fs", QFile::encodeName(mountPoint).constData(), "fuse.slow", MS_NOSUID | MS_NODEV | MS_RDONLY,
                    options.c_str())
            != 0) {
            ::close(device);
            return;
        }
        daemon_.start(QStringLiteral(SLOW_FS), {source, QStringLiteral("/dev/fd/%1").arg(device), QStringLiteral("1000")});
        daemon_.waitForStarted();
        ::close(device);
        QElapsedTimer clock;
        clock.start();
        while (deviceOf(mountPoint) == before && clock.elapsed() < 10000 && daemon_.state() != QProcess::NotRunning)
            QThread::msleep(10);
        mounted_ = deviceOf(mountPoint) != before;
    }
    ~SlowShare()
    {
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    SlowShare(const SlowShare &) = delete;
    SlowShare &operator=(const SlowShare &) = delete;

    bool mounted() const { return mounted_; }
    // The server's process, to end from another thread when a test must not wait for ever on a
    // request it never answers: its end fails every request still waiting.
    qint64 serverProcess() const { return daemon_.processId(); }

private:
    QString mountPoint_;
    QProcess daemon_;
    bool mounted_ = false;
};

} // namespace testsupport
