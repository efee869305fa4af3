#pragma once
// What the album scan keeps of a folder's files from the walk's one read of it, until the folder's
// turn comes: the bytes its size counts, which folder it is, and only the files the album probe
// could choose. A collection of 100,000 albums holds well over a million files, and a row needs
// one of them (two with a CUE sheet), so the rest are only counted.

#include "scan/FolderListing.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scan {

// The files the probe chooses among, by their extension (letter case ignored): the audio formats
// in the order it looks for them (".mp3", ".wma", ".ogg", then ".flac", ".m4a", ".opus", ".wv",
// ".ape", ".dsf"), then the CUE sheet (".cue").
enum class ChoosableKind : std::uint8_t { Mp3, Wma, Ogg, Flac, M4a, Opus, WavPack, Ape, Dsf, Cue };
inline constexpr std::size_t kChoosableKinds = 10;

// The kind of a file of this name; none for a file the probe never reads.
std::optional<ChoosableKind> choosableKind(std::string_view name);

// A file of a folder: its name, and its size when the folder's read gave one.
struct ListedFile {
    std::string_view name;
    std::optional<std::uint64_t> size = std::nullopt;
    friend bool operator==(const ListedFile &, const ListedFile &) = default;
};

class FolderFiles {
public:
    std::uint64_t visibleBytes = 0; // sub-folders and hidden files add nothing
    // The folder itself; zero where the read found no folder.
    FolderIdentity folder = {};
    // Why the folder could not be read (an errno value); 0 when it was, or is no folder.
    int readError = 0;

    // Keeps of the folder's files (regular files, links followed, in any order) those the probe
    // may choose, in place of those kept before: of each kind, the files in the folder's name
    // order up to the first whose name does not start with "._". A "._" file may be a macOS
    // resource fork, which only opening it tells, so the probe may pass over those; it always
    // takes the first file of another name, and never reaches a later one.
    void keep(std::span<const ListedFile> files);
    // The kept files of a kind, in the folder's name order.
    std::vector<ListedFile> files(ChoosableKind kind) const;
    // Whether any file of the kind is kept.
    bool has(ChoosableKind kind) const;

    friend bool operator==(const FolderFiles &, const FolderFiles &) = default;

private:
    friend FolderFiles filesOf(const FolderListing &listing);

    // One record per kept file, grouped by kind in the kinds' order: the kind, whether the size
    // is known, the name's length (two bytes), the size (eight bytes, when known), the name.
    // One buffer for the folder, instead of a string per name.
    std::string kept_;
};

// One read of `folder` for its files. In visibleBytes sub-folders and hidden files add nothing and
// a file that vanishes while the folder is read is not counted; a folder that cannot be read has
// no files and 0 bytes.
FolderFiles readFolderFiles(const Path &folder);
// The files of a listing made with sizes.
FolderFiles filesOf(const FolderListing &listing);

} // namespace scan
