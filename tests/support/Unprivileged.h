#pragma once
// Root may read and write any file, so a test of a refusal makes its check in a child process as
// an unprivileged user (nobody) when it runs as root, and as the user it runs as otherwise.

#include <QFile>
#include <QString>

#include <grp.h>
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

} // namespace testsupport
