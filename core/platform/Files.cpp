#include "core/platform/Files.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core::platform {
namespace {

int openWithoutAccessTime(const std::filesystem::path &path, int flags)
{
#ifdef O_NOATIME
    const int fd = ::open(path.c_str(), flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM)
        return fd;
#endif
    return ::open(path.c_str(), flags);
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

Descriptor openForReading(const std::filesystem::path &path)
{
    return Descriptor(openWithoutAccessTime(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

Descriptor openFolder(const std::filesystem::path &path)
{
    return Descriptor(openWithoutAccessTime(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
