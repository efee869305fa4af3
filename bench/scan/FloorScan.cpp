// The floor of a music scan: the fewest system calls and the least work that can give the album
// list. Per folder one openat relative to its parent's descriptor, one getdents64 into a 32 KiB
// buffer (on ext4, xfs, btrfs and tmpfs a return that leaves room for another entry of the
// longest name, its last entry at the end position, means the listing is complete, so the closing
// call that would return 0 is skipped; elsewhere the folder is read to the end), close; one fstatat per visible regular file of a
// folder that can be an album; for the chosen MP3 one openat, one 16 KiB head pread (a second
// when the tag is larger), the 128-byte tail where ID3v1 would be when the head did not cover it,
// close. Names are kept in one reused buffer per folder level, rows in one buffer, written with
// write. It decodes only what the benchmark's collection holds (ID3v2.3 text frames, MPEG 1 Layer
// III, ASF stream properties and WM/Genre, Vorbis headers) and prints the rows as
// `quelmoro-cli scan` does with default settings in the C locale.
//
// Run: scan_floor ROOT

#include "bench/scan/OggHeaderPages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kMinLimit = 10; // megabytes, the scan's default
constexpr std::string_view kSeparator = "  \\  ";
constexpr std::size_t kListingBytes = 32768;
constexpr std::size_t kHeadBytes = 16384;
// The record of a name of 255 bytes: 19 bytes of header, the name and its NUL, 8-byte aligned.
constexpr std::size_t kLongestEntry = (19 + 256 + 7) / 8 * 8;

bool g_fillingListings = false; // the root's file system fills the buffer as far as entries fit

struct Entry {
    std::uint32_t name = 0; // offset into the level's names
    std::uint16_t length = 0;
    bool folder = false;
    std::uint64_t bytes = 0;
};

// What one folder level keeps, reused from folder to folder so that the walk allocates nothing
// once it has seen its largest folder.
struct Level {
    std::string names;
    std::vector<Entry> entries;
    std::string_view name(const Entry &entry) const { return {names.data() + entry.name, entry.length}; }
};

std::deque<Level> g_levels; // a deque: a deeper level added keeps the others in place
std::string g_rows;                            // every row, one after the other, each ending in '\n'
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_rowSpans;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool nameBefore(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (const char x = lowerAscii(a[i]), y = lowerAscii(b[i]); x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool hasExtension(std::string_view name, std::string_view extension)
{
    if (name.size() <= extension.size())
        return false;
    for (std::size_t i = 0; i < extension.size(); ++i)
        if (lowerAscii(name[name.size() - extension.size() + i]) != extension[i])
            return false;
    return true;
}

bool startsFolded(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[i]) != prefix[i])
            return false;
    return true;
}

std::uint32_t be32(const unsigned char *p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
std::uint32_t le32(const unsigned char *p) { return std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]; }
std::uint16_t le16(const unsigned char *p) { return std::uint16_t(p[1] << 8 | p[0]); }
std::uint64_t le64(const unsigned char *p) { return std::uint64_t(le32(p + 4)) << 32 | le32(p); }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    return text;
}

void cell(std::string_view text)
{
    g_rows += '\t';
    g_rows += text.empty() ? std::string_view("-") : text;
}

void numberCell(const char *prefix, std::uint64_t value)
{
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%s%llu", prefix, static_cast<unsigned long long>(value));
    cell(std::string_view(text, std::size_t(length)));
}

// The head buffer: reused for every file.
unsigned char g_head[65536 + 128];

std::size_t readAt(int fd, unsigned char *into, std::uint64_t offset, std::size_t count)
{
    const ssize_t got = ::pread(fd, into, count, off_t(offset));
    return got > 0 ? std::size_t(got) : 0;
}

void mp3Cells(int fd, std::uint64_t size)
{
    unsigned char *head = g_head;
    std::size_t have = readAt(fd, head, 0, kHeadBytes);
    std::size_t audio = 0;
    if (have >= 10 && std::memcmp(head, "ID3", 3) == 0) {
        audio = 10 + ((head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 | (head[8] & 0x7f) << 7 | (head[9] & 0x7f));
        // A tag larger than the head: one more read, for the rest of it and the first frame.
        if (have == kHeadBytes && audio + 4 > have)
            have += readAt(fd, head + have, have, std::min<std::size_t>(audio + 4096, sizeof g_head - 128) - have);
    }
    if (size > have) {
        unsigned char tail[128];
        readAt(fd, tail, size > 128 ? size - 128 : 0, 128); // ID3v1, which this collection never has
    }
    std::string_view genre, country;
    for (std::size_t at = 10; at + 10 <= std::min(audio, have);) {
        const std::size_t frameSize = be32(&head[at + 4]);
        if (head[at] == 0 || at + 10 + frameSize > have)
            break;
        const std::string_view id(reinterpret_cast<const char *>(&head[at]), 4);
        const std::string_view body(reinterpret_cast<const char *>(&head[at + 10]), frameSize);
        if (id == "TCON" && !body.empty())
            genre = trimmed(body.substr(1));
        if (id == "COMM" && body.size() > 4) {
            const std::size_t text = body.find('\0', 4);
            const std::string_view comment = text == std::string_view::npos ? "" : body.substr(text + 1);
            if (comment.substr(0, 9) == "Country: ")
                country = comment.substr(9);
        }
        at += 10 + frameSize;
    }
    // MPEG 1 Layer III: the bitrate of the first frame.
    static const int kBitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    int bitrate = 0;
    for (std::size_t at = audio; at + 4 <= have; ++at)
        if (head[at] == 0xff && (head[at + 1] & 0xfe) == 0xfa) {
            bitrate = kBitrates[head[at + 2] >> 4];
            break;
        }
    numberCell("", std::uint64_t(bitrate));
    cell(genre);
    cell(country);
    cell({});
}

void wmaCells(int fd)
{
    const unsigned char *head = g_head;
    const std::size_t have = readAt(fd, g_head, 0, 65536);
    static const unsigned char kStream[16] = {0x91, 0x07, 0xdc, 0xb7, 0xb7, 0xa9, 0xcf, 0x11,
                                              0x8e, 0xe6, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
    static const unsigned char kExtended[16] = {0x40, 0xa4, 0xd0, 0xd2, 0x07, 0xe3, 0xd2, 0x11,
                                                0x97, 0xf0, 0x00, 0xa0, 0xc9, 0x5e, 0xa8, 0x50};
    std::uint32_t byteRate = 0;
    char genre[256];
    std::size_t genreLength = 0;
    for (std::size_t at = 30; at + 24 <= have;) {
        const std::uint64_t size = le64(&head[at + 16]);
        if (size < 24 || at + size > have)
            break;
        if (std::memcmp(&head[at], kStream, 16) == 0 && size >= 90)
            byteRate = le32(&head[at + 86]);
        if (std::memcmp(&head[at], kExtended, 16) == 0) {
            std::size_t p = at + 26;
            for (unsigned n = le16(&head[at + 24]); n > 0 && p + 2 <= at + size; --n) {
                const std::size_t nameLength = le16(&head[p]);
                char name[64];
                std::size_t length = 0;
                for (std::size_t i = 0; i + 1 < nameLength && length < sizeof name; i += 2)
                    if (head[p + 2 + i])
                        name[length++] = char(head[p + 2 + i]);
                p += 2 + nameLength;
                const std::size_t valueLength = le16(&head[p + 2]);
                const bool isGenre = std::string_view(name, length) == "WM/Genre";
                if (isGenre)
                    genreLength = 0;
                for (std::size_t i = 0; i + 1 < valueLength; i += 2)
                    if (isGenre && head[p + 4 + i] && genreLength < sizeof genre)
                        genre[genreLength++] = char(head[p + 4 + i]);
                p += 4 + valueLength;
            }
        }
        at += size;
    }
    numberCell("wma ", byteRate * 8 / 1000);
    cell(trimmed(std::string_view(genre, genreLength)));
    cell({});
    cell({});
}

void oggCells(int fd, std::uint64_t size)
{
    const unsigned char *head = g_head;
    const std::size_t have = readAt(fd, g_head, 0, 65536);
    const std::uint64_t tailStart = size > 65536 ? size - 65536 : 0;
    static unsigned char tailBytes[65536];
    const unsigned char *tail = tailStart == 0 ? head : tailBytes;
    const std::size_t tailHave = tailStart == 0 ? have : readAt(fd, tailBytes, tailStart, 65536);
    const std::string_view text(reinterpret_cast<const char *>(head), have);
    std::uint32_t rate = 0;
    if (const std::size_t id = text.find("\x01vorbis"); id != std::string_view::npos && id + 16 <= have)
        rate = le32(&head[id + 12]);
    std::string_view genre;
    if (const std::size_t comments = text.find("\x03vorbis"); comments != std::string_view::npos) {
        std::size_t p = comments + 7;
        p += 4 + le32(&head[p]);
        for (std::uint32_t n = le32(&head[p]), i = 0; i < n && p + 8 <= have; ++i) {
            p += 4;
            const std::size_t length = le32(&head[p]);
            const std::string_view comment = text.substr(p + 4, length);
            if (startsFolded(comment, "genre="))
                genre = comment.substr(6);
            p += length;
        }
    }
    const std::string_view tailText(reinterpret_cast<const char *>(tail), tailHave);
    std::uint64_t samples = 0;
    if (const std::size_t last = tailText.rfind("OggS"); last != std::string_view::npos && last + 14 <= tailHave)
        samples = le64(&tail[last + 6]);
    int bitrate = 0;
    if (samples > 0 && rate > 0)
        bitrate = int(std::nearbyint(double(size - oggHeaderPagesBytes(head, have)) / (double(samples) / rate) / 125.0));
    numberCell("ogg ", std::uint64_t(bitrate));
    cell(trimmed(genre));
    cell({});
    cell({});
}

void album(int folder, std::string_view relative, const Level &level)
{
    std::uint64_t bytes = 0;
    for (const Entry &entry : level.entries)
        if (!entry.folder)
            bytes += entry.bytes;
    if (bytes <= kMinLimit * kMiB)
        return;
    const std::size_t start = g_rows.size();
    for (const char c : relative)
        if (c == '/')
            g_rows += kSeparator;
        else
            g_rows += c;
    char size[32];
    int length = std::snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(bytes / kMiB));
    if (bytes % kMiB)
        length += std::snprintf(size + length, sizeof size - std::size_t(length), ".%llu",
                                static_cast<unsigned long long>(bytes % kMiB * 10 / kMiB));
    cell(std::string_view(size, std::size_t(length)));
    bool found = false;
    for (const std::string_view extension : {".mp3", ".wma", ".ogg"}) {
        const Entry *first = nullptr;
        for (const Entry &entry : level.entries)
            if (!entry.folder && hasExtension(level.name(entry), extension) &&
                (!first || nameBefore(level.name(entry), level.name(*first))))
                first = &entry;
        if (!first)
            continue;
        found = true;
        const std::string name(level.name(*first)); // short: no allocation
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
        if (fd >= 0) {
            if (extension[1] == 'm')
                mp3Cells(fd, first->bytes);
            else if (extension[1] == 'w')
                wmaCells(fd);
            else
                oggCells(fd, first->bytes);
            ::close(fd);
        }
        break;
    }
    if (!found)
        for (int i = 0; i < 4; ++i)
            cell({});
    g_rows += '\n';
    g_rowSpans.emplace_back(std::uint32_t(start), std::uint32_t(g_rows.size() - start));
}

void walk(int parent, const char *name, std::string &relative, std::size_t depth)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    if (folder < 0)
        return;
    if (depth == 0) {
        struct statfs fileSystem {};
        if (::fstatfs(folder, &fileSystem) == 0) {
            const auto magic = static_cast<unsigned long>(fileSystem.f_type);
            g_fillingListings = magic == EXT4_SUPER_MAGIC || magic == XFS_SUPER_MAGIC || magic == BTRFS_SUPER_MAGIC ||
                                magic == TMPFS_MAGIC;
        }
    }
    if (g_levels.size() <= depth)
        g_levels.resize(depth + 1);
    Level &level = g_levels[depth];
    level.names.clear();
    level.entries.clear();
    alignas(8) static char buffer[kListingBytes];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (got <= 0)
            break;
        std::int64_t lastPosition = 0;
        for (long at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
            at += entry->d_reclen;
            lastPosition = entry->d_off;
            const char *entryName = entry->d_name;
            if (entryName[0] == '.' && (entryName[1] == 0 || (entryName[1] == '.' && entryName[2] == 0)))
                continue;
            Entry item;
            item.folder = entry->d_type == DT_DIR;
            const bool kindUnknown = entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK;
            // Sizes count only the visible files of a folder that can be an album.
            if ((entry->d_type == DT_REG && depth >= 2 && entryName[0] != '.') || kindUnknown) {
                struct stat status {};
                if (::fstatat(folder, entryName, &status, 0) != 0)
                    continue;
                item.folder = S_ISDIR(status.st_mode);
                item.bytes = S_ISREG(status.st_mode) && entryName[0] != '.' ? std::uint64_t(status.st_size) : 0;
            }
            const std::size_t length = std::strlen(entryName);
            item.name = std::uint32_t(level.names.size());
            item.length = std::uint16_t(length);
            level.names.append(entryName, length + 1);
            level.entries.push_back(item);
        }
        // A signal also ends a read early; only a read whose last entry stands at the end these
        // file systems give (32- or 64-bit) is the whole folder.
        const bool atEnd = lastPosition == 0x7fffffff || lastPosition == 0x7fffffffffffffff;
        if (g_fillingListings && atEnd && sizeof buffer - std::size_t(got) > kLongestEntry)
            break;
    }
    if (depth >= 2)
        album(folder, relative, level);
    const std::size_t relativeLength = relative.size();
    // The level's entries stay put while deeper levels fill their own.
    for (const Entry &entry : level.entries) {
        if (!entry.folder)
            continue;
        if (!relative.empty())
            relative += '/';
        relative += level.name(entry);
        walk(folder, level.names.c_str() + entry.name, relative, depth + 1);
        relative.resize(relativeLength);
    }
    ::close(folder);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        static const char usage[] = "usage: scan_floor ROOT\n";
        (void)!::write(STDERR_FILENO, usage, sizeof usage - 1);
        return 2;
    }
    std::string relative;
    walk(AT_FDCWD, argv[1], relative, 0);
    const std::string_view rows = g_rows;
    const auto span = [&](const std::pair<std::uint32_t, std::uint32_t> &s) { return rows.substr(s.first, s.second); };
    // Names cannot hold a tab or a newline, so whole rows sort as their names do.
    std::sort(g_rowSpans.begin(), g_rowSpans.end(), [&](const auto &a, const auto &b) { return span(a) < span(b); });
    std::string out;
    out.reserve(rows.size());
    for (const auto &s : g_rowSpans)
        out += span(s);
    for (std::size_t at = 0; at < out.size();) {
        const ssize_t wrote = ::write(STDOUT_FILENO, out.data() + at, out.size() - at);
        if (wrote <= 0)
            return 1;
        at += std::size_t(wrote);
    }
    return 0;
}
