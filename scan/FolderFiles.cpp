#include "scan/FolderFiles.h"

#include "scan/FolderListers.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace scan {
namespace {

constexpr char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The last N bytes of `name` (at least N long), ASCII letters in lower case, as one number.
template <std::size_t N>
std::uint32_t lowerTail(std::string_view name)
{
    static_assert(N <= sizeof(std::uint32_t));
    const char *const tail = name.data() + name.size() - N;
    std::uint32_t letters = 0;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < N; ++i)
        letters = letters << 8 | static_cast<unsigned char>(lowerAscii(tail[i]));
    return letters;
}

// The same number of a lower-case extension's letters.
constexpr std::uint32_t letters(std::string_view extension)
{
    std::uint32_t tail = 0;
    for (const char c : extension)
        tail = tail << 8 | static_cast<unsigned char>(c);
    return tail;
}

constexpr std::uint8_t kSizeKnown = 1;
constexpr std::size_t kRecordHead = 4; // kind, flags, name length

struct Matching {
    ChoosableKind kind;
    std::string_view name;
    std::optional<std::uint64_t> size;
    QString folded; // only where a name is not ASCII
};

// Per thread (the read-ahead's threads make FolderFiles too), reused for every folder.
struct Scratch {
    std::vector<Matching> matching;
    std::vector<const Matching *> forks;
    std::vector<const Matching *> kept;
};

Scratch &scratch()
{
    thread_local Scratch buffers;
    buffers.matching.clear();
    return buffers;
}

void appendRecord(std::string &kept, const Matching &file)
{
    // A name is at most NAME_MAX (255) bytes on every file system Linux mounts.
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(file.name.size(), 0xFFFF));
    kept += static_cast<char>(file.kind);
    kept += static_cast<char>(file.size ? kSizeKnown : 0);
    kept += static_cast<char>(length & 0xFF);
    kept += static_cast<char>(length >> 8);
    if (file.size) {
        char size[sizeof(std::uint64_t)];
        std::memcpy(size, &*file.size, sizeof size);
        kept.append(size, sizeof size);
    }
    kept.append(file.name.data(), length);
}

// Replaces `kept` with the records of the files of `buffers.matching` that the probe may reach.
// Of each kind only the first name in name order that is no "._" name and the "._" names before
// it are kept, so they are picked out rather than sorted: a folder of tracks has a dozen of one
// kind, and the probe reaches one of them.
// `namesAscii`: every name is known to be ASCII already.
void keepMatching(std::string &kept, Scratch &buffers, bool namesAscii = false)
{
    kept.clear();
    std::vector<Matching> &matching = buffers.matching;
    if (matching.empty())
        return;
    unsigned present = 0;
    bool allAscii = true;
    for (const Matching &match : matching) {
        present |= 1u << static_cast<unsigned>(match.kind);
        allAscii = allAscii && (namesAscii || isAscii(match.name));
    }
    if (!allAscii) {
        // Each name folded once rather than at every comparison.
        for (Matching &match : matching)
            match.folded = foldedName(match.name);
    }
    const auto before = [allAscii](const Matching *a, const Matching *b) {
        return allAscii ? comesBeforeAscii(a->name, b->name) : comesBeforeFolded(a->folded, a->name, b->folded, b->name);
    };
    buffers.kept.clear();
    for (std::size_t k = 0; k < kChoosableKinds; ++k) {
        if ((present & 1u << k) == 0)
            continue;
        const auto kind = static_cast<ChoosableKind>(k);
        // One pass: the first of the names that are no "._" names, and every "._" name, of which
        // those after that first are dropped (they are rare).
        const Matching *first = nullptr;
        buffers.forks.clear();
        for (const Matching &match : matching) {
            if (match.kind != kind)
                continue;
            if (match.name.starts_with("._"))
                buffers.forks.push_back(&match);
            else if (!first || before(&match, first))
                first = &match;
        }
        if (first)
            std::erase_if(buffers.forks, [&](const Matching *fork) { return !before(fork, first); });
        std::sort(buffers.forks.begin(), buffers.forks.end(), before);
        buffers.kept.insert(buffers.kept.end(), buffers.forks.begin(), buffers.forks.end());
        if (first)
            buffers.kept.push_back(first);
    }
    std::size_t bytes = 0;
    for (const Matching *file : buffers.kept)
        bytes += kRecordHead + (file->size ? sizeof(std::uint64_t) : 0) + file->name.size();
    kept.reserve(bytes);
    for (const Matching *file : buffers.kept)
        appendRecord(kept, *file);
}

} // namespace

std::optional<ChoosableKind> choosableKind(std::string_view name)
{
    // Every extension is two to four letters after a dot and none ends another, so where the
    // dot stands leaves only a few to compare, each as one number.
    const std::size_t size = name.size();
    if (size >= 3 && name[size - 3] == '.')
        return lowerTail<2>(name) == letters("wv") ? std::optional(ChoosableKind::WavPack) : std::nullopt;
    if (size >= 4 && name[size - 4] == '.') {
        switch (lowerTail<3>(name)) {
        case letters("mp3"):
            return ChoosableKind::Mp3;
        case letters("wma"):
            return ChoosableKind::Wma;
        case letters("ogg"):
            return ChoosableKind::Ogg;
        case letters("m4a"):
            return ChoosableKind::M4a;
        case letters("ape"):
            return ChoosableKind::Ape;
        case letters("dsf"):
            return ChoosableKind::Dsf;
        case letters("cue"):
            return ChoosableKind::Cue;
        default:
            return std::nullopt;
        }
    }
    if (size >= 5 && name[size - 5] == '.') {
        switch (lowerTail<4>(name)) {
        case letters("flac"):
            return ChoosableKind::Flac;
        case letters("opus"):
            return ChoosableKind::Opus;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void FolderFiles::keep(std::span<const ListedFile> files)
{
    Scratch &buffers = scratch();
    for (const ListedFile &file : files)
        if (const std::optional<ChoosableKind> kind = choosableKind(file.name))
            buffers.matching.push_back({*kind, file.name, file.size, {}});
    keepMatching(kept_, buffers);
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
    Scratch &buffers = scratch();
    for (const FolderEntry &entry : listing.entries) {
        if (entry.kind != EntryKind::File)
            continue;
        const std::string_view name = entry.name;
        if (name[0] != '.')
            files.visibleBytes += entry.size;
        // Most of a folder's files are tracks of one kind or pictures; only names of a kind
        // the probe reads are compared and kept.
        if (const std::optional<ChoosableKind> kind = choosableKind(name))
            buffers.matching.push_back({*kind, name, entry.size, {}});
    }
    // One look at the listing's whole name buffer, where the entries' names are, usually answers
    // for every name in it (a listing made without the buffer has each name looked at).
    const bool namesAscii =
        !listing.names.empty() && isAscii(std::string_view(listing.names.data(), listing.names.size()));
    keepMatching(files.kept_, buffers, namesAscii);
    return files;
}

} // namespace scan
