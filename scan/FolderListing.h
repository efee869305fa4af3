#pragma once
// One read of one folder: its entries with their kinds and, when asked for, the sizes of its
// files. The walk lists every folder once through here and hands each album folder's listing on
// to the album read, so a folder is never read twice in a scan; a later read-ahead can serve
// the same call from listings it fetched in advance.
//
// The kind of an entry comes from the entry type the folder read gives (d_type); an entry is
// looked at closer (one fstatat) only where that type is not known, where it is a symbolic link
// (followed: a link has the kind of what it points at) and, when sizes are asked for, for files.
// The folder itself is opened with O_NOATIME where the system allows it, so reading it keeps its
// access time.
//
// A folder is read with one getdents64 where its file system is known to fill the buffer as far
// as entries fit (ListingEnds), else until the call that returns nothing.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace core::platform {
class Descriptor;
} // namespace core::platform

namespace scan {

using Path = std::filesystem::path;

enum class EntryKind : std::uint8_t { Folder, File, Other };

// A folder on disk, whatever path leads to it.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend auto operator<=>(const FolderIdentity &, const FolderIdentity &) = default;
};

struct FolderEntry {
    // The entry's bytes, in its listing's own buffer (with a NUL after them there): valid as long
    // as the listing, wherever the listing is moved or copied to.
    std::string_view name;
    EntryKind kind = EntryKind::Other;
    bool link = false;          // a symbolic link to what `kind` says
    std::uint64_t size = 0;     // files, when sizes were asked for
    FolderIdentity identity{};  // folders reached through a link (or whose type was not given)
    // The inode the folder read gave (d_ino): a folder's own on most local file systems, but not
    // where another file system is mounted on it.
    std::uint64_t inode = 0;
};

enum class ListingDetail {
    Kinds,         // file sizes are not needed (a file of a known type costs no stat)
    KindsAndSizes, // every file is stat'ed once for its size
};

struct FolderListing {
    bool isFolder = false;     // the path leads to a folder (through links, too)
    bool readable = false;     // and its entries could be read
    int error = 0;             // why a folder could not be read (an errno value), when it could not
    FolderIdentity identity{}; // of that folder, when isFolder
    // Every entry but "." and "..", hidden ones included, in the order the file system gave them.
    // An entry that vanished while the folder was read, or a dangling link, is of kind Other.
    std::vector<FolderEntry> entries;
    // The entries' names, one after the other: one buffer for the listing, not a string each.
    std::vector<char> names;

    FolderListing() = default;
    FolderListing(FolderListing &&) noexcept = default;
    FolderListing &operator=(FolderListing &&) noexcept = default;
    // A copy's entries name its own buffer.
    FolderListing(const FolderListing &other);
    FolderListing &operator=(const FolderListing &other);
    ~FolderListing() = default;
};

// Whether a read of a folder's entries that leaves room in the buffer for another entry of the
// longest name is the whole listing. ext4, xfs, btrfs and tmpfs fill the buffer as far as the
// entries fit, so there the call that would return nothing is skipped; elsewhere (network file
// systems, FUSE, overlays) a short return says nothing and the folder is read to the end. Asked of
// the file system (fstatfs) once per device.
class ListingEnds {
public:
    enum class Mode {
        ByFileSystem,
        ReadToEnd,       // as on a file system not known to fill the buffer
        ShortReadEnds,   // as on one that is
    };
    explicit ListingEnds(Mode mode = Mode::ByFileSystem) : mode_(mode) {}
    // For the folder open as `folderFd`, on `device`.
    bool shortReadEnds(int folderFd, dev_t device);
    // Whether the file system of that magic number (statfs's f_type) fills the buffer.
    static bool fillsBuffer(long magic);

private:
    Mode mode_;
    std::vector<std::pair<dev_t, bool>> known_;
};

// Reads `folder` once. A path that does not lead to a folder gives isFolder false; a folder that
// cannot be read (core::platform::meansUnreadable) gives readable false and no entries. Any other
// failure (no descriptor or memory left, an I/O error, a path too long) throws
// core::platform::ReadFailure naming the folder or the entry: a folder left out for it would make
// a shorter list that looks complete.
FolderListing listFolder(const Path &folder, ListingDetail detail);
// The same for the folder `name` of the open folder `directory` (AT_FDCWD: `name` is a path, of
// any length), named `shownAs` in a failure. With `ends`, a read can end the listing early as
// ends says; without, the folder is read to the end. With `keepOpen`, the folder's descriptor is
// left there (empty when it could not be opened), for reading what it holds relative to it. With
// `known`, the folder's identity as the caller knows it, the folder is not looked at for it.
FolderListing listFolderAt(int directory, const char *name, std::string_view shownAs, ListingDetail detail,
                           ListingEnds *ends = nullptr, core::platform::Descriptor *keepOpen = nullptr,
                           const FolderIdentity *known = nullptr);

// Whether, below the open folder `folderFd`, the inode a folder read gives for a folder (inode)
// and folderFd's device are that folder's identity, so that it need not be looked at for it. So
// on ext4, xfs and tmpfs where nothing is mounted below the folder (/proc/self/mountinfo): a
// mount point's entry gives the inode of the folder it covers, and btrfs gives its subvolumes
// devices of their own. Asked once per walk, at its root.
bool entryInodesIdentifyFolders(int folderFd);

// The getdents64 calls this thread has made for listings so far, for tests of what a listing costs.
std::uint64_t entryReadsOnThisThread();

// The kind of the entry `name` of the open folder `folderFd`, whose entry type the folder read
// gave as `type` (a DT_ value, DT_UNKNOWN where the file system does not give one). Fills
// entry.kind (Other for an entry that vanished or a dangling link), entry.link and, as the kind
// asks, entry.size and entry.identity. Throws core::platform::ReadFailure (naming `name`) as
// listFolder does.
void classifyEntry(int folderFd, const char *name, unsigned char type, ListingDetail detail, FolderEntry &entry);

} // namespace scan
