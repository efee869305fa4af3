#pragma once
// Opening a listed clip for reading, as both the size and the video information need it.

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

namespace video {

// Read-only and non-blocking (a named pipe in the folder cannot stall the listing). The clips are
// only looked at, so their access times stay as they were: O_NOATIME, which the kernel allows only
// on the user's own files, with a plain open for the others.
inline int openClip(const std::filesystem::path &path)
{
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int fd = ::open(path.c_str(), flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM)
        return fd;
    return ::open(path.c_str(), flags);
}

} // namespace video
