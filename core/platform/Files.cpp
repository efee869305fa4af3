#include "core/platform/Files.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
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

std::optional<std::int64_t> regularFileSize(const Descriptor &file)
{
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

} // namespace core::platform
