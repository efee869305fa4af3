#pragma once
// Walking folders on disk: the sub-folder lister (album candidates), the file lister (clip list)
// and the folder size text (the size cell of a music row).
//
// Paths are native (std::filesystem::path, the bytes the file system holds), so a name that is
// not valid UTF-8 is still walked and opened; turn a path into text for display only.
//
// Both listers:
//  - accept the root with or without a final "/" and append full paths without a final "/";
//    they only append to the caller's list;
//  - walk depth first, each folder before what it holds; the entries of a folder are taken in
//    name order, case-insensitive first, then by the exact name, so results never depend on the
//    disk's own order;
//  - include hidden entries (names starting with ".");
//  - follow symbolic links to folders, but enter no folder (device and inode) twice in one walk,
//    the root included: a folder is listed once, under its real path when the walk reaches it
//    by one, else under the path of the first link to it in walk order; any other way into it
//    is left out entirely, which also ends link loops;
//  - give nothing for a folder that does not exist or cannot be read, and go on with the rest;
//  - call events->processEvents() once before each directory entry they examine (events may be
//    null). Whatever runs there must not touch the list being filled.

#include "scan/FolderFiles.h"
#include "scan/FolderListing.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class ProgressObserver;
namespace platform {
class ReadFailure;
} // namespace platform
} // namespace core

namespace scan {

class ReadAhead;

// Appends every folder below `root`, at any depth. Example: a root holding A (with A1 and A2
// inside) and B gives root/A, root/A/A1, root/A/A2, root/B.
void listSubFolders(const Path &root, std::vector<Path> &folders, core::ProgressObserver *events = nullptr);

// A folder found by the walk, with what the same read of it gave of its files.
struct ListedFolder {
    // The path's bytes: a Path holds a part per name, which for every folder of a deep tree
    // would add up to the square of its depth.
    std::string path;
    FolderFiles files;
};

// Folders a walk could not read (core::platform::meansUnreadable: access rights, gone, a link
// loop), the root included: how many, and the first of them in walk order with the reason.
struct UnreadFolders {
    int count = 0;
    Path first;
    int firstError = 0; // an errno value
};

// The same walk as listSubFolders, handing on each folder's files, so that whoever reads the
// folders next need not read them again.
// With `readAhead` (started at `root`), the folders are read through it. With `endOnStopAt` above
// 0, a stop request seen at an event point ends the walk once it has found a folder that many
// levels below the root: on a slow share a walk can take minutes, and the folders found stand.
// Folders that could not be read are counted in `unread` (may be null).
void listSubFolders(const Path &root, std::vector<ListedFolder> &folders, core::ProgressObserver *events = nullptr,
                    ReadAhead *readAhead = nullptr, int endOnStopAt = 0, UnreadFolders *unread = nullptr);

// Appends every file below `root`, at any depth; a sub-folder's files come at the sub-folder's
// place among its siblings. Files whose extension is exactly ".db" (letter case significant:
// Thumbs.db is skipped, PHOTO.DB is not) are left out. A file is a regular file, reached
// directly or through a symbolic link; dangling links, pipes, sockets and devices are not files
// (a pipe would block whoever opens it).
// With `readAhead` (started at `root`), the folders are read through it. Folders that could not
// be read are counted in `unread` (may be null).
void listFiles(const Path &root, std::vector<Path> &files, core::ProgressObserver *events = nullptr,
               ReadAhead *readAhead = nullptr, UnreadFolders *unread = nullptr);

// Whether the file lister leaves the file out: its extension is exactly ".db".
bool hasDbExtension(std::string_view name);

// The listers' name order, as the file system the program was first made for lists names: by
// the upper-case form of each character (so "_" and "[" come after the letters, "Ё" before "А"),
// then by the characters themselves, then by the bytes; all by code point, a name read as nameText.
bool comesBefore(std::string_view a, std::string_view b);
// The same on names folded beforehand with foldedName, for sorting: each name is folded once
// rather than at every comparison.
QString foldedName(std::string_view name);
bool comesBeforeFolded(const QString &foldedA, std::string_view a, const QString &foldedB, std::string_view b);
// Whether a name holds ASCII characters alone; comesBefore for two such names, without making
// their folded texts.
bool isAscii(std::string_view name);
bool comesBeforeAscii(std::string_view a, std::string_view b);

// The entries of a listing that the walk numbers, in the walk's order: its folders (with
// `everyEntry`, as the file lister walks, every entry), by name (comesBefore). An entry's index
// here is its last number in its place in the walk; the read-ahead numbers what it fetches by
// this same order, so the two can never disagree.
std::vector<const FolderEntry *> walkOrder(const FolderListing &listing, bool everyEntry);
// The same into `entries` (its earlier content replaced), for a caller that reuses one buffer.
void walkOrder(const FolderListing &listing, bool everyEntry, std::vector<const FolderEntry *> &entries);

// Bytes as megabytes (1048576 bytes) for the size cell: the whole part, then, unless the size
// is a whole number of megabytes, the locale's decimal separator and the first decimal, cut
// rather than rounded. With a comma: 0 -> "0", 1572864 -> "1,5", 10485760 -> "10", 1 -> "0,0".
QString sizeText(std::uint64_t bytes);
// The same with the separator given, for a caller that asked the locale for it once.
QString sizeText(std::uint64_t bytes, QChar decimalSeparator);

// The error a command reports for a read that failed (core::platform::ReadFailure):
// «Не удаётся прочитать папку "PATH": reason», or «файл».
[[noreturn]] void throwReadFailure(const core::platform::ReadFailure &failure);

// A name of the file system as text: UTF-8 where it is valid, else Windows-1251, which is what
// old Windows disks, sticks mounted without a character set and old archives hold. The bytes
// stay as they are for opening the file.
QString nameText(std::string_view name);
// The text of a native path, each of its names read as nameText: what the list shows, the
// exports write and the bases key on.
QString pathText(const Path &path);
QString pathText(std::string_view native);
// The native path of a text (UTF-8), for folders the user typed or chose; the bytes an
// argumentText kept come back as they were.
Path nativePath(const QString &text);
// A command-line argument as text: UTF-8 where it is valid, and each byte that is not kept as
// U+DC80 plus the byte (a lone surrogate, which no valid text holds), so that a file or folder
// named in another code page, as an old disk's are, still opens. Show such a path with pathText.
QString argumentText(std::string_view bytes);

} // namespace scan
