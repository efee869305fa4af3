#include "scan/FolderFiles.h"

#include "scan/FolderListers.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace scan {
namespace {

// The extensions of the kinds, in the kinds' order; lower-case ASCII.
constexpr std::array<std::string_view, kChoosableKinds> kExtensions{".mp3", ".wma", ".ogg", ".flac", ".m4a",
                                                                    ".opus", ".wv", ".ape", ".dsf", ".cue"};

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `extension` is lower-case ASCII, so only ASCII letters can match it in another case.
bool endsWithIgnoringCase(std::string_view name, std::string_view extension)
{
    if (name.size() < extension.size())
        return false;
    return std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                      [](char a, char b) { return a == lowerAscii(b); });
}

constexpr std::uint8_t kSizeKnown = 1;
constexpr std::size_t kRecordHead = 4; // kind, flags, name length

struct Matching {
    ChoosableKind kind;
    const ListedFile *file;
    QString folded; // only where a name is not ASCII
};

} // namespace

std::optional<ChoosableKind> choosableKind(std::string_view name)
{
    // Every extension is three or four letters after the dot, and none ends another.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot > 5)
        return std::nullopt;
    for (std::size_t k = 0; k < kExtensions.size(); ++k)
        if (endsWithIgnoringCase(name, kExtensions[k]))
            return static_cast<ChoosableKind>(k);
    return std::nullopt;
}

void FolderFiles::keep(std::span<const ListedFile> files)
{
    kept_.clear();
    std::vector<Matching> matching;
    matching.reserve(files.size());
    bool allAscii = true;
    for (const ListedFile &file : files)
        if (const std::optional<ChoosableKind> kind = choosableKind(file.name)) {
            matching.push_back({*kind, &file, {}});
            allAscii = allAscii && isAscii(file.name);
        }
    if (matching.empty())
        return;
    if (allAscii) {
        std::sort(matching.begin(), matching.end(), [](const Matching &a, const Matching &b) {
            return a.kind != b.kind ? a.kind < b.kind : comesBeforeAscii(a.file->name, b.file->name);
        });
    } else {
        // Each name folded once rather than at every comparison.
        for (Matching &match : matching)
            match.folded = foldedName(std::string(match.file->name));
        std::sort(matching.begin(), matching.end(), [](const Matching &a, const Matching &b) {
            if (a.kind != b.kind)
                return a.kind < b.kind;
            return comesBeforeFolded(a.folded, std::string(a.file->name), b.folded, std::string(b.file->name));
        });
    }
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < matching.size(); ++i) {
        const ListedFile &file = *matching[i].file;
        bytes += kRecordHead + (file.size ? sizeof(std::uint64_t) : 0) + file.name.size();
        // After the first name that is no "._" name, the rest of its kind is never reached.
        if (!file.name.starts_with("._"))
            while (i + 1 < matching.size() && matching[i + 1].kind == matching[i].kind)
                ++i;
    }
    kept_.reserve(bytes);
    for (std::size_t i = 0; i < matching.size(); ++i) {
        const ListedFile &file = *matching[i].file;
        // A name is at most NAME_MAX (255) bytes on every file system Linux mounts.
        const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(file.name.size(), 0xFFFF));
        kept_ += static_cast<char>(matching[i].kind);
        kept_ += static_cast<char>(file.size ? kSizeKnown : 0);
        kept_ += static_cast<char>(length & 0xFF);
        kept_ += static_cast<char>(length >> 8);
        if (file.size) {
            char size[sizeof(std::uint64_t)];
            std::memcpy(size, &*file.size, sizeof size);
            kept_.append(size, sizeof size);
        }
        kept_.append(file.name.data(), length);
        if (!file.name.starts_with("._"))
            while (i + 1 < matching.size() && matching[i + 1].kind == matching[i].kind)
                ++i;
    }
}

std::vector<ListedFile> FolderFiles::files(ChoosableKind kind) const
{
    std::vector<ListedFile> found;
    std::size_t at = 0;
    while (at + kRecordHead <= kept_.size()) {
        const auto recordKind = static_cast<ChoosableKind>(kept_[at]);
        const bool sized = (static_cast<std::uint8_t>(kept_[at + 1]) & kSizeKnown) != 0;
        const std::size_t length =
            static_cast<std::uint8_t>(kept_[at + 2]) | std::size_t(static_cast<std::uint8_t>(kept_[at + 3])) << 8;
        at += kRecordHead;
        std::optional<std::uint64_t> size;
        if (sized) {
            std::uint64_t value = 0;
            std::memcpy(&value, kept_.data() + at, sizeof value);
            size = value;
            at += sizeof value;
        }
        if (recordKind == kind)
            found.push_back({std::string_view(kept_).substr(at, length), size});
        else if (recordKind > kind)
            break; // grouped in the kinds' order
        at += length;
    }
    return found;
}

bool FolderFiles::has(ChoosableKind kind) const
{
    std::size_t at = 0;
    while (at + kRecordHead <= kept_.size()) {
        const auto recordKind = static_cast<ChoosableKind>(kept_[at]);
        if (recordKind == kind)
            return true;
        if (recordKind > kind)
            return false;
        const bool sized = (static_cast<std::uint8_t>(kept_[at + 1]) & kSizeKnown) != 0;
        at += kRecordHead + (sized ? sizeof(std::uint64_t) : 0) + static_cast<std::uint8_t>(kept_[at + 2]) +
              (std::size_t(static_cast<std::uint8_t>(kept_[at + 3])) << 8);
    }
    return false;
}

FolderFiles readFolderFiles(const Path &folder)
{
    return filesOf(listFolder(folder, ListingDetail::KindsAndSizes));
}

FolderFiles filesOf(const FolderListing &listing)
{
    FolderFiles files;
    if (listing.isFolder)
        files.folder = listing.identity;
    if (listing.isFolder && !listing.readable)
        files.readError = listing.error != 0 ? listing.error : EIO;
    std::vector<ListedFile> choosable;
    choosable.reserve(listing.entries.size());
    for (const FolderEntry &entry : listing.entries) {
        if (entry.kind != EntryKind::File)
            continue;
        const std::string_view name = entry.name;
        if (name[0] != '.')
            files.visibleBytes += entry.size;
        // Most of a folder's files are tracks of one kind or pictures; only names of a kind
        // the probe reads are sorted and kept.
        if (choosableKind(name))
            choosable.push_back({name, entry.size});
    }
    files.keep(choosable);
    return files;
}

} // namespace scan
