#pragma once
// File systems a test mounts for itself: a small tmpfs to fill up, a tmpfs with strictatime.
// The test program first enters a mount namespace of its own, so its mounts are seen by nothing
// else and vanish with it. Root needs only that; an ordinary user gets a user namespace too,
// keeping their own user and group ids, and may mount a tmpfs in it.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline bool writeProcFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// The mount points in /proc/self/mountinfo (the fifth field, with its octal escapes undone).
inline std::vector<std::string> visibleMountPoints()
{
    std::vector<std::string> points;
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        std::string point;
        for (size_t i = 0; i < field.size(); ++i) {
            if (field[i] == '\\' && i + 3 < field.size()) {
                point += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                point += field[i];
            }
        }
        points.push_back(point);
    }
    return points;
}

inline std::string makeVisibleMountsPrivate()
{
    const std::vector<std::string> points = visibleMountPoints();
    if (points.empty())
        return "making the mounts private: no mount points in /proc/self/mountinfo";
    for (const std::string &point : points)
        if (::mount(nullptr, point.c_str(), nullptr, MS_PRIVATE, nullptr) != 0)
            return "making " + point + " private: " + std::strerror(errno);
    return {};
}

// Called first in main, before any thread starts: a user namespace takes only a single thread.
// Returns the failure's text, or an empty text.
inline std::string enterPrivateMounts()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("unshare(CLONE_NEWUSER | CLONE_NEWNS): ") + std::strerror(errno);
        if (!writeProcFile("/proc/self/setgroups", "deny")
            || !writeProcFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1")
            || !writeProcFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1"))
            return std::string("mapping the user into its namespace: ") + std::strerror(errno);
    }
    // Nothing mounted here reaches the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return {};
    // In a chroot the root folder is no mount point: make each mount the program can see private.
    if (errno != EINVAL)
        return std::string("making the mounts private: ") + std::strerror(errno);
    return makeVisibleMountsPrivate();
}

// A tmpfs on a fresh folder for as long as the object lives; options as mount -o takes them for
// tmpfs (size=, mode=), flags of mount(2) beside them (MS_STRICTATIME).
class Tmpfs {
public:
    explicit Tmpfs(const char *options, unsigned long flags = 0)
    {
        if (!point_.isValid()) {
            error_ = "no folder to mount on";
            return;
        }
        if (::mount("quelmoro-test", QFile::encodeName(point_.path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV | flags, options) != 0) {
            error_ = std::string("mount -t tmpfs -o ") + options + ": " + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~Tmpfs()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(point_.path()).constData(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &error() const { return error_; }
    QString path() const { return point_.path(); }
    QString filePath(const QString &name) const { return point_.filePath(name); }

private:
    QTemporaryDir point_;
    bool mounted_ = false;
    std::string error_;
};

} // namespace testsupport
