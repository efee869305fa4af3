#pragma once
// Opening the collection's files and folders for reading, in the one way every reader wants:
//
// - O_RDONLY: the collection is only looked at, never written.
// - O_CLOEXEC: a descriptor never leaks into a program started while it is open, from this
//   thread or another.
// - O_NONBLOCK: a FIFO named like a music file or a clip would otherwise hang the open until
//   someone writes to it; opened this way it is then refused as not a regular file.
// - O_NOCTTY: a terminal device in the collection never becomes the program's controlling tty.
// - O_NOATIME: a catalogue scan must not change the collection's access times, which other tools
//   on the machine may go by. The kernel allows it only on the caller's own files (or with
//   CAP_FOWNER) and refuses it with EPERM otherwise; the open is then made again without it.
//
// A folder whose path is longer than PATH_MAX, which the kernel refuses whole (ENAMETOOLONG), is
// reached a part at a time (ReachedPath): a collection copied from elsewhere can hold folders that
// deep. A file is opened by its path as it stands.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace core::platform {

// An open descriptor, closed when its owner goes. Move-only; an empty one holds -1.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept;
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor over to the caller, who closes it (to see close's result, or to give
    // it to a stream), and leaves this one empty.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// A file opened for reading with the flags above. Anything that opens is accepted (a folder or a
// FIFO too; regularFileSize tells them apart); on failure the descriptor is empty and errno says
// why.
Descriptor openForReading(const std::filesystem::path &path);
Descriptor openForReading(const char *path);

// A folder opened for reading its entries (O_RDONLY, O_DIRECTORY, O_CLOEXEC, O_NOATIME as
// above): anything but a folder is refused with ENOTDIR, without being opened.
Descriptor openFolder(const std::filesystem::path &path);

// The folder `name` of the open folder `directory` (AT_FDCWD: the working folder), opened as
// openFolder opens it. `name` may be a relative path there, of any length.
Descriptor openFolderAt(int directory, const char *name);

// A path of any length made usable by the *at calls: the open folder at() and the rest of the
// path there, rest(), shorter than PATH_MAX. A shorter path is taken as it stands, without a
// call; a longer one is walked up to PATH_MAX bytes at a time, each part's folder opened with
// O_PATH (which reads nothing) and held here. When a part cannot be walked, at() is -1 and
// error() says why (an errno value).
class ReachedPath {
public:
    ReachedPath(int directory, const char *path);
    ReachedPath(const ReachedPath &) = delete;
    ReachedPath &operator=(const ReachedPath &) = delete;
    int at() const { return at_; }
    const char *rest() const { return rest_; }
    int error() const { return error_; }

private:
    Descriptor held_;
    std::string tail_;
    int at_;
    const char *rest_;
    int error_ = 0;
};

// Whether a failed open or look-up (its errno) says only that this entry cannot be read: no
// access, gone, not a folder, a link loop, a socket or a device without a driver. Anything else
// (no descriptors or memory left, an I/O error, a path too long) is a failure of the read, and
// taking it for an unreadable entry would silently leave the entry out of the list.
bool meansUnreadable(int error);

// A read that failed for a reason other than those: the path (a folder or not), and the errno.
class ReadFailure : public std::runtime_error {
public:
    ReadFailure(std::filesystem::path path, int error, bool folder = false);
    const std::filesystem::path &path() const { return path_; }
    int error() const { return error_; }
    bool folder() const { return folder_; }

private:
    std::filesystem::path path_;
    int error_;
    bool folder_;
};

// Throws ReadFailure for `error` unless it means the entry is unreadable (or is 0).
void failUnlessUnreadable(const std::filesystem::path &path, int error, bool folder = false);

// The descriptor limit (RLIMIT_NOFILE) less the descriptors open now: what more the process may open.
std::size_t descriptorsLeft();

// The size of the open file when it is a regular file; nothing for a folder, a FIFO, a device or
// a descriptor the system cannot look at.
std::optional<std::int64_t> regularFileSize(const Descriptor &file);

} // namespace core::platform
