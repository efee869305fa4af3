#pragma once
// The readers take a path: each input is written to one in-memory file of this process
// (memfd, opened again through /proc/self/fd), so that runs do not wait for the disk.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path &writeFuzzInput(const std::uint8_t *data, std::size_t size)
{
    static const int fd = ::memfd_create("quelmoro-fuzz", 0);
    static const std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0)
        std::abort();
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0)
            std::abort();
        written += static_cast<std::size_t>(n);
    }
    return path;
}
