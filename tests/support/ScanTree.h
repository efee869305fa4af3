#pragma once
// Building folder trees for the scan tests: sizes come from sparse files, so a tree of many
// megabytes takes almost nothing on disk.

#include "scan/FolderListers.h"

#include "tests/support/QtPrint.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

namespace testsupport {

// Where a test makes thousands of entries: in memory where there is such a file system, as
// thousands of folders are slow to make and remove on some disks.
inline QString manyEntriesFolder()
{
    const QString memory = QStringLiteral("/dev/shm");
    return QFileInfo(memory).isDir() ? memory : QDir::tempPath();
}

constexpr std::uint64_t kMB = 1048576;

class Tree {
public:
    Tree() : root_(dir_.path().toStdString()) {}
    // A tree below `base` (made with a unique name there) rather than the temporary folder.
    explicit Tree(const QString &base) : dir_(base + QStringLiteral("/quelmoro-test-XXXXXX")), root_(dir_.path().toStdString()) {}
    // Qt cannot remove names that are not valid UTF-8, and std::filesystem::remove_all slows down
    // badly on folders of thousands of entries; a native walk does both.
    ~Tree()
    {
        ::nftw(
            root_.c_str(), [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); },
            16, FTW_DEPTH | FTW_PHYS);
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    const scan::Path &root() const { return root_; }
    scan::Path path(const std::string &relative) const { return root_ / relative; }

    // A folder and its parents.
    scan::Path folder(const std::string &relative) const
    {
        std::filesystem::create_directories(path(relative));
        return path(relative);
    }

    // A file of `bytes` bytes: `content` first, the rest a sparse hole.
    scan::Path file(const std::string &relative, std::uint64_t bytes, const QByteArray &content = {}) const
    {
        const scan::Path target = path(relative);
        std::filesystem::create_directories(target.parent_path());
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (!content.isEmpty() && ::write(fd, content.constData(), content.size()) != content.size())
                ::unlink(target.c_str());
            else if (::ftruncate(fd, static_cast<off_t>(std::max<std::uint64_t>(bytes, content.size()))) != 0)
                ::unlink(target.c_str());
            ::close(fd);
        }
        return target;
    }

    void link(const std::string &relative, const scan::Path &target) const
    {
        std::filesystem::create_directories(path(relative).parent_path());
        std::filesystem::create_directory_symlink(target, path(relative));
    }

    // Paths of `paths` below the root, as text ("A/A1").
    std::vector<std::string> relative(const std::vector<scan::Path> &paths) const
    {
        std::vector<std::string> result;
        for (const scan::Path &p : paths)
            result.push_back(p.lexically_relative(root_).native());
        return result;
    }

private:
    QTemporaryDir dir_;
    scan::Path root_;
};

} // namespace testsupport
