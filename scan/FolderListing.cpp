#include "scan/FolderListing.h"

#include "core/platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace scan {
namespace {

FolderIdentity identityOf(const struct stat &info)
{
    return {info.st_dev, info.st_ino};
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The entries are read with getdents64 itself rather than through a DIR stream: fdopendir
// would cost an fstat and two fcntl calls on every folder, the walk's most frequent calls after
// the stats of the files.
constexpr std::size_t kEntriesBuffer = 32768;
// The record of a name of 255 bytes: 19 bytes before the name, the name and its NUL, 8-byte aligned.
constexpr std::size_t kLongestEntry = (offsetof(struct dirent64, d_name) + 256 + 7) / 8 * 8;

thread_local std::uint64_t entryReads = 0;

// One buffer per thread, reused for every folder it reads.
char *entriesBuffer()
{
    struct Aligned {
        alignas(struct dirent64) char bytes[kEntriesBuffer];
    };
    thread_local const std::unique_ptr<Aligned> buffer = std::make_unique_for_overwrite<Aligned>();
    return buffer->bytes;
}

// Throws unless the entry is one that cannot be looked at (core::platform::meansUnreadable); out
// of line, so that the look at every entry stays a plain call of fstatat.
[[gnu::noinline]] bool lookFailed(const char *name, int error)
{
    core::platform::failUnlessUnreadable(name, error);
    return false;
}

} // namespace

void classifyEntry(int folderFd, const char *name, unsigned char type, ListingDetail detail, FolderEntry &entry)
{
    entry.kind = EntryKind::Other;
    entry.link = false;
    struct stat info;
    // An entry that vanished, a dangling link or one the user may not look at is of kind Other;
    // any other failure to look at it is the listing's failure.
    const auto look = [&](int flags) {
        return ::fstatat(folderFd, name, &info, flags) == 0 || lookFailed(name, errno);
    };
    switch (type) {
    case DT_DIR:
        // Its identity is taken when it is entered, from the folder opened then.
        entry.kind = EntryKind::Folder;
        return;
    case DT_REG:
        if (detail == ListingDetail::Kinds) {
            entry.kind = EntryKind::File;
            return;
        }
        if (!look(0))
            return; // vanished
        break;
    case DT_LNK:
        entry.link = true;
        if (!look(0))
            return; // dangling
        break;
    case DT_UNKNOWN:
        // Some file systems give no entry type: one look at the entry, and one more through a link.
        if (!look(AT_SYMLINK_NOFOLLOW))
            return;
        if (S_ISLNK(info.st_mode)) {
            entry.link = true;
            if (!look(0))
                return;
        }
        break;
    default:
        return; // pipes, sockets, devices
    }
    if (S_ISDIR(info.st_mode)) {
        entry.kind = EntryKind::Folder;
        entry.identity = identityOf(info);
    } else if (S_ISREG(info.st_mode)) {
        entry.kind = EntryKind::File;
        entry.size = static_cast<std::uint64_t>(info.st_size);
    }
}

FolderListing::FolderListing(const FolderListing &other)
    : isFolder(other.isFolder), readable(other.readable), error(other.error), identity(other.identity),
      entries(other.entries), names(other.names)
{
    for (FolderEntry &entry : entries)
        entry.name = {names.data() + (entry.name.data() - other.names.data()), entry.name.size()};
}

FolderListing &FolderListing::operator=(const FolderListing &other)
{
    if (this != &other)
        *this = FolderListing(other);
    return *this;
}

bool ListingEnds::fillsBuffer(long magic)
{
    switch (magic) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too: the same number
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

bool ListingEnds::shortReadEnds(int folderFd, dev_t device)
{
    if (mode_ != Mode::ByFileSystem)
        return mode_ == Mode::ShortReadEnds;
    for (const auto &[known, ends] : known_)
        if (known == device)
            return ends;
    struct statfs fileSystem {};
    // A file system that cannot say what it is is read to the end.
    const bool ends = ::fstatfs(folderFd, &fileSystem) == 0 && fillsBuffer(static_cast<long>(fileSystem.f_type));
    known_.emplace_back(device, ends);
    return ends;
}

namespace {

// A mount point as /proc/self/mountinfo writes it: space, tab, newline and backslash as octal escapes.
std::string unescapedMountPoint(std::string_view field)
{
    std::string point;
    point.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            point += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            point += field[i];
        }
    }
    return point;
}

bool anythingMountedBelow(const std::string &folder)
{
    const core::platform::Descriptor info(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!info)
        return true; // not known: as if there were
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(info.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return true;
        if (got == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    const std::string below = folder == "/" ? folder : folder + '/';
    for (std::size_t line = 0; line < text.size();) {
        const std::size_t end = std::min(text.find('\n', line), text.size());
        const std::string_view fields(text.data() + line, end - line);
        // The fifth field: the mount point.
        std::size_t start = 0;
        for (int field = 0; field < 4; ++field) {
            const std::size_t space = fields.find(' ', start);
            if (space == std::string_view::npos)
                return true; // not a line as expected
            start = space + 1;
        }
        const std::string point = unescapedMountPoint(fields.substr(start, fields.find(' ', start) - start));
        if (point.size() > below.size() && point.starts_with(below))
            return true;
        line = end + 1;
    }
    return false;
}

} // namespace

bool entryInodesIdentifyFolders(int folderFd)
{
    struct statfs fileSystem {};
    if (::fstatfs(folderFd, &fileSystem) != 0)
        return false;
    const long magic = static_cast<long>(fileSystem.f_type);
    if (magic != EXT4_SUPER_MAGIC && magic != XFS_SUPER_MAGIC && magic != TMPFS_MAGIC)
        return false;
    // Where the folder is, as the mount table names it.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
    std::string folder(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link, folder.data(), folder.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= folder.size() || folder[0] != '/')
        return false;
    folder.resize(static_cast<std::size_t>(length));
    if (folder.ends_with(" (deleted)"))
        return false;
    return !anythingMountedBelow(folder);
}

std::uint64_t entryReadsOnThisThread()
{
    return entryReads;
}

FolderListing listFolder(const Path &folder, ListingDetail detail)
{
    return listFolderAt(AT_FDCWD, folder.c_str(), folder.native(), detail);
}

FolderListing listFolderAt(int directory, const char *name, std::string_view shownAs, ListingDetail detail,
                           ListingEnds *ends, core::platform::Descriptor *keepOpen, const FolderIdentity *known)
{
    const auto shown = [&] { return Path(std::string(shownAs)); };
    FolderListing listing;
    struct stat info;
    core::platform::Descriptor descriptor = core::platform::openFolderAt(directory, name);
    if (!descriptor) {
        const int openError = errno;
        // Out of descriptors or memory, an I/O error, a path too long: not a folder left out.
        core::platform::failUnlessUnreadable(shown(), openError, true);
        // A folder that cannot be read is still a folder; anything else is none.
        const core::platform::ReachedPath reached(directory, name);
        if (reached.at() != -1 && ::fstatat(reached.at(), reached.rest(), &info, 0) == 0 && S_ISDIR(info.st_mode)) {
            listing.error = openError != 0 ? openError : EIO;
            listing.isFolder = true;
            listing.identity = identityOf(info);
        }
        return listing;
    }
    const int fd = descriptor.get();
    // O_DIRECTORY opened nothing but a folder.
    if (known) {
        listing.identity = *known;
    } else {
        if (::fstat(fd, &info) != 0) {
            core::platform::failUnlessUnreadable(shown(), errno, true);
            return listing;
        }
        listing.identity = identityOf(info);
    }
    listing.isFolder = true;
    listing.readable = true;
    const bool shortReadEnds = ends && ends->shortReadEnds(fd, listing.identity.device);

    // Where each entry's name stands in listing.names, until the names stop moving.
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> nameStarts;
    nameStarts.clear();
    char *const buffer = entriesBuffer();
    for (;;) {
        ++entryReads;
        const ssize_t got = ::getdents64(fd, buffer, kEntriesBuffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            core::platform::failUnlessUnreadable(shown(), errno, true);
        if (got <= 0)
            break; // the end, or the folder removed meanwhile: what was read so far stands
        std::int64_t lastOffset = 0;
        // The names' room at once: the records are longer than the names they hold. The entries'
        // too, by a count of the records ("." and ".." among them), so that they are placed once.
        listing.names.reserve(listing.names.size() + static_cast<std::size_t>(got));
        std::size_t records = 0;
        for (ssize_t offset = 0; offset < got; ++records) {
            const auto *raw = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            if (raw->d_reclen == 0)
                break;
            offset += raw->d_reclen;
        }
        listing.entries.reserve(listing.entries.size() + records);
        for (ssize_t offset = 0; offset < got;) {
            const auto *raw = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            if (raw->d_reclen == 0)
                break;
            offset += raw->d_reclen;
            lastOffset = raw->d_off;
            if (isDotOrDotDot(raw->d_name))
                continue;
            const std::size_t length = std::strlen(raw->d_name);
            nameStarts.emplace_back(static_cast<std::uint32_t>(listing.names.size()), static_cast<std::uint32_t>(length));
            listing.names.insert(listing.names.end(), raw->d_name, raw->d_name + length + 1);
            FolderEntry &entry = listing.entries.emplace_back();
            entry.inode = raw->d_ino;
            try {
                classifyEntry(fd, raw->d_name, raw->d_type, detail, entry);
            } catch (const core::platform::ReadFailure &failure) {
                throw core::platform::ReadFailure(shown() / raw->d_name, failure.error());
            }
        }
        // A signal cuts a read short too (the kernel stops filling the buffer when one comes): the
        // last entry's position must also be where these file systems put the end.
        if (shortReadEnds && kEntriesBuffer - static_cast<std::size_t>(got) > kLongestEntry
            && (lastOffset == INT64_MAX || lastOffset == INT32_MAX))
            break; // the file system would have given another entry, had there been one
    }
    for (std::size_t i = 0; i < listing.entries.size(); ++i)
        listing.entries[i].name = {listing.names.data() + nameStarts[i].first, nameStarts[i].second};
    if (keepOpen)
        *keepOpen = std::move(descriptor);
    return listing;
}

} // namespace scan
