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

#include <climits>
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

// An album folder below `base` whose path is just short enough to be listed, so that the path of
// its track (`track`, of `bytes` bytes, a sparse hole) is longer than PATH_MAX: the scan can list
// the album but not open the track. Made and removed through descriptors, as the test tree's own
// removal goes by paths, which are too long here.
class TrackBeyondPathMax {
public:
    TrackBeyondPathMax(const scan::Path &base, std::uint64_t bytes, const char *track = "01.mp3")
        : base_(base), track_(track)
    {
        const std::string name(200, 'd');
        std::size_t length = base.native().size();
        int at = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
        const std::size_t trackPart = 1 + track_.size();
        while (at >= 0 && length + 1 + name.size() + 1 + trackPart < PATH_MAX - 1) {
            at = enter(at, name);
            length += 1 + name.size();
        }
        // The last folder fills the album's path up to PATH_MAX - trackPart, so that the
        // track's path, with its terminating zero, passes PATH_MAX by one byte.
        lastName_ = std::string(PATH_MAX - trackPart - length - 1, 'e');
        at = enter(at, lastName_);
        const int file = ::openat(at, track_.c_str(), O_WRONLY | O_CREAT, 0644);
        made_ = file >= 0 && ::ftruncate(file, static_cast<off_t>(bytes)) == 0;
        if (file >= 0)
            ::close(file);
        if (at >= 0)
            ::close(at);
    }
    ~TrackBeyondPathMax()
    {
        std::vector<int> folders{::open(base_.c_str(), O_RDONLY | O_DIRECTORY)};
        for (const std::string &folder : chain_)
            folders.push_back(::openat(folders.back(), folder.c_str(), O_RDONLY | O_DIRECTORY));
        ::unlinkat(folders.back(), track_.c_str(), 0);
        for (std::size_t i = chain_.size(); i > 0; --i) {
            ::close(folders[i]);
            ::unlinkat(folders[i - 1], chain_[i - 1].c_str(), AT_REMOVEDIR);
        }
        ::close(folders[0]);
    }
    TrackBeyondPathMax(const TrackBeyondPathMax &) = delete;
    TrackBeyondPathMax &operator=(const TrackBeyondPathMax &) = delete;

    bool made() const { return made_; }
    // The album folder's own name and the track's, as an error names the track's path.
    std::string albumAndTrack() const { return lastName_ + "/" + track_; }

private:
    int enter(int at, const std::string &name)
    {
        chain_.push_back(name);
        ::mkdirat(at, name.c_str(), 0755);
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        return next;
    }

    scan::Path base_;
    std::string track_;
    std::vector<std::string> chain_;
    std::string lastName_;
    bool made_ = false;
};

} // namespace testsupport
