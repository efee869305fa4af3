#include "scan/FolderListing.h"

#include "core/platform/Files.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace

void classifyEntry(int folderFd, const char *name, unsigned char type, ListingDetail detail, FolderEntry &entry)
{
    entry.kind = EntryKind::Other;
    entry.link = false;
    struct stat info;
    // An entry that vanished, a dangling link or one the user may not look at is of kind Other;
    // any other failure to look at it is the listing's failure.
    const auto look = [&](int flags) {
        if (::fstatat(folderFd, name, &info, flags) == 0)
            return true;
        core::platform::failUnlessUnreadable(name, errno);
        return false;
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

FolderListing listFolder(const Path &folder, ListingDetail detail)
{
    FolderListing listing;
    struct stat info;
    const core::platform::Descriptor descriptor = core::platform::openFolder(folder);
    if (!descriptor) {
        // Out of descriptors or memory, an I/O error, a path too long: not a folder left out.
        core::platform::failUnlessUnreadable(folder, errno, true);
        // A folder that cannot be read is still a folder; anything else is none.
        if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            listing.isFolder = true;
            listing.identity = identityOf(info);
        }
        return listing;
    }
    const int fd = descriptor.get();
    if (::fstat(fd, &info) != 0) {
        core::platform::failUnlessUnreadable(folder, errno, true);
        return listing;
    }
    if (!S_ISDIR(info.st_mode))
        return listing;
    listing.isFolder = true;
    listing.readable = true;
    listing.identity = identityOf(info);

    const auto buffer = std::make_unique_for_overwrite<char[]>(kEntriesBuffer);
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.get(), kEntriesBuffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            core::platform::failUnlessUnreadable(folder, errno, true);
        if (got <= 0)
            break; // the end, or the folder removed meanwhile: what was read so far stands
        for (ssize_t offset = 0; offset < got;) {
            const auto *raw = reinterpret_cast<const struct dirent64 *>(buffer.get() + offset);
            if (raw->d_reclen == 0)
                break;
            offset += raw->d_reclen;
            if (isDotOrDotDot(raw->d_name))
                continue;
            FolderEntry &entry = listing.entries.emplace_back();
            entry.name = raw->d_name;
            try {
                classifyEntry(fd, raw->d_name, raw->d_type, detail, entry);
            } catch (const core::platform::ReadFailure &failure) {
                throw core::platform::ReadFailure(folder / raw->d_name, failure.error());
            }
        }
    }
    return listing;
}

} // namespace scan
