#include "core/platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core::platform {
namespace {

int openFolderWithoutAccessTime(int directory, const char *path, int flags)
{
    const ReachedPath reached(directory, path);
    if (reached.at() == -1) {
        errno = reached.error();
        return -1;
    }
#ifdef O_NOATIME
    const int fd = ::openat(reached.at(), reached.rest(), flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM)
        return fd;
#endif
    return ::openat(reached.at(), reached.rest(), flags);
}

// Closing keeps errno, so that a caller can still report what failed before.
void closeKeepingErrno(int fd)
{
    if (fd < 0)
        return;
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

} // namespace

Descriptor::~Descriptor()
{
    closeKeepingErrno(fd_);
}

Descriptor::Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other)
        closeKeepingErrno(std::exchange(fd_, std::exchange(other.fd_, -1)));
    return *this;
}

Descriptor openForReading(const std::filesystem::path &path) { return openForReading(path.c_str()); }

Descriptor openForReading(const char *path)
{
    // By the path as it stands: a file's path longer than PATH_MAX is refused (ENAMETOOLONG), and
    // the readers report it rather than read the file some other way.
#ifdef O_NOATIME
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int fd = ::open(path, kFlags | O_NOATIME);
    if (fd >= 0 || errno != EPERM)
        return Descriptor(fd);
    return Descriptor(::open(path, kFlags));
#else
    return Descriptor(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
#endif
}

Descriptor openFolder(const std::filesystem::path &path)
{
    return openFolderAt(AT_FDCWD, path.c_str());
}

Descriptor openFolderAt(int directory, const char *name)
{
    return Descriptor(openFolderWithoutAccessTime(directory, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

ReachedPath::ReachedPath(int directory, const char *path) : at_(directory), rest_(path)
{
    std::string_view left(path);
    if (left.size() < PATH_MAX)
        return;
    while (left.size() >= PATH_MAX) {
        // The longest part that ends at a name's end and fits, with its NUL, in PATH_MAX.
        const std::size_t slash = left.rfind('/', PATH_MAX - 1);
        if (slash == std::string_view::npos) {
            at_ = -1;
            error_ = ENAMETOOLONG; // a single name that long: no file system holds one
            return;
        }
        const std::string part(left.substr(0, slash == 0 ? 1 : slash));
        Descriptor next(::openat(at_, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next) {
            at_ = -1;
            error_ = errno;
            return;
        }
        held_ = std::move(next);
        at_ = held_.get();
        left.remove_prefix(slash + 1);
        while (!left.empty() && left.front() == '/')
            left.remove_prefix(1);
    }
    // A path that ended in "/" names the folder it ended in.
    tail_ = left.empty() ? std::string(".") : std::string(left);
    rest_ = tail_.c_str();
}

bool meansUnreadable(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENXIO:  // a socket, or a device nobody answers for
    case ENODEV: // a device without a driver
        return true;
    default:
        return false;
    }
}

ReadFailure::ReadFailure(std::filesystem::path path, int error, bool folder)
    : std::runtime_error(path.native() + ": " + std::strerror(error)), path_(std::move(path)), error_(error),
      folder_(folder)
{
}

void failUnlessUnreadable(const std::filesystem::path &path, int error, bool folder)
{
    if (error != 0 && !meansUnreadable(error))
        throw ReadFailure(path, error, folder);
}

std::size_t descriptorsLeft()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    // Counted in /proc/self/fd; the folder's own descriptor is counted too, and is gone after.
    std::size_t open = 0;
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        while (const struct dirent *entry = ::readdir(fds))
            open += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(fds);
        open = open > 0 ? open - 1 : 0;
    }
    return limit.rlim_cur > open ? static_cast<std::size_t>(limit.rlim_cur - open) : 0;
}

std::optional<std::int64_t> regularFileSize(const Descriptor &file)
{
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

} // namespace core::platform
