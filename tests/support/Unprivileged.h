#pragma once
// Root may read and write any file, so a test of a refusal makes its check in a child process as
// an unprivileged user (nobody) when it runs as root, and as the user it runs as otherwise.

#include <QFile>
#include <QString>

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

inline constexpr uid_t kNobody = 65534;

// In the child, before the check; exits with status 3 when the privileges cannot be dropped.
inline void dropPrivileges()
{
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(3);
}

// Makes a file or folder the test made belong to the user the check runs as.
inline bool giveToCheckingUser(const QString &path)
{
    return ::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

// While it lives, the calling thread's file access is checked as nobody's when the test runs as
// root: the file-system user id is each thread's own, and changing it from 0 drops root's
// override of file modes on that thread. Code the test runs on this thread then meets a folder
// the test locked as a user would. As an ordinary user it changes nothing.
class FileAccessAsNobody {
public:
    FileAccessAsNobody()
    {
        if (::geteuid() == 0) {
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
            active_ = true;
        }
    }
    ~FileAccessAsNobody()
    {
        if (active_) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    FileAccessAsNobody(const FileAccessAsNobody &) = delete;
    FileAccessAsNobody &operator=(const FileAccessAsNobody &) = delete;
    // Whether the change took (an invalid id leaves the id and returns it).
    bool holds() const { return !active_ || ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(kNobody); }

private:
    bool active_ = false;
};

} // namespace testsupport
