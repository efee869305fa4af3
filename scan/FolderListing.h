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

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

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
    std::string name;
    EntryKind kind = EntryKind::Other;
    bool link = false;          // a symbolic link to what `kind` says
    std::uint64_t size = 0;     // files, when sizes were asked for
    FolderIdentity identity{};  // folders reached through a link (or whose type was not given)
};

enum class ListingDetail {
    Kinds,         // file sizes are not needed (a file of a known type costs no stat)
    KindsAndSizes, // every file is stat'ed once for its size
};

struct FolderListing {
    bool isFolder = false;     // the path leads to a folder (through links, too)
    bool readable = false;     // and its entries could be read
    FolderIdentity identity{}; // of that folder, when isFolder
    // Every entry but "." and "..", hidden ones included, in the order the file system gave them.
    // An entry that vanished while the folder was read, or a dangling link, is of kind Other.
    std::vector<FolderEntry> entries;
};

// Reads `folder` once. A path that does not lead to a folder gives isFolder false; a folder that
// cannot be read (core::platform::meansUnreadable) gives readable false and no entries. Any other
// failure (no descriptor or memory left, an I/O error, a path too long) throws
// core::platform::ReadFailure naming the folder or the entry: a folder left out for it would make
// a shorter list that looks complete.
FolderListing listFolder(const Path &folder, ListingDetail detail);

// The kind of the entry `name` of the open folder `folderFd`, whose entry type the folder read
// gave as `type` (a DT_ value, DT_UNKNOWN where the file system does not give one). Fills
// entry.kind (Other for an entry that vanished or a dangling link), entry.link and, as the kind
// asks, entry.size and entry.identity. Throws core::platform::ReadFailure (naming `name`) as
// listFolder does.
void classifyEntry(int folderFd, const char *name, unsigned char type, ListingDetail detail, FolderEntry &entry);

} // namespace scan
