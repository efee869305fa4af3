// The floor of a music scan: the fewest system calls that can give the album list. One open and
// one getdents64 pass per folder, one fstatat per file (its size; also its kind where the entry
// does not say), and for each listed album one open of its audio file with at most two preads (the
// head, which holds the tags and the first frames, and for MP3 the tail, where ID3v1 would be).
// It decodes only what the benchmark's collection holds (ID3v2.3 text frames, MPEG 1 Layer III,
// ASF stream properties and WM/Genre, Vorbis headers) and prints the rows as `quelmoro-cli scan`
// does with default settings in the C locale.
//
// Run: scan_floor ROOT

#include "bench/scan/OggHeaderPages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kMinLimit = 10; // megabytes, the scan's default
const std::string kSeparator = "  \\  ";

struct Entry {
    std::string name;
    bool folder = false;
    std::uint64_t bytes = 0;
};

std::string lower(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return result;
}

bool nameOrder(const Entry &a, const Entry &b)
{
    const std::string la = lower(a.name), lb = lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
}

std::uint32_t be32(const unsigned char *p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
std::uint32_t le32(const unsigned char *p) { return std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]; }
std::uint16_t le16(const unsigned char *p) { return std::uint16_t(p[1] << 8 | p[0]); }
std::uint64_t le64(const unsigned char *p) { return std::uint64_t(le32(p + 4)) << 32 | le32(p); }

std::string trimmed(std::string text)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    return text.substr(start);
}

std::string orDash(const std::string &text) { return text.empty() ? "-" : text; }

struct Head {
    std::vector<unsigned char> bytes;
    std::uint64_t size = 0;
};

// One pread of up to `count` bytes at `offset`.
std::vector<unsigned char> readAt(int fd, std::uint64_t offset, std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    const ssize_t got = ::pread(fd, bytes.data(), count, off_t(offset));
    bytes.resize(got > 0 ? std::size_t(got) : 0);
    return bytes;
}

std::vector<std::string> mp3Cells(int fd, std::uint64_t size)
{
    const std::vector<unsigned char> head = readAt(fd, 0, 64 * 1024);
    readAt(fd, size > 128 ? size - 128 : 0, 128); // ID3v1, which this collection never has
    std::string genre, country;
    std::size_t audio = 0;
    if (head.size() >= 10 && std::memcmp(head.data(), "ID3", 3) == 0) {
        const std::size_t tagSize = (head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 | (head[8] & 0x7f) << 7 | (head[9] & 0x7f);
        audio = 10 + tagSize;
        for (std::size_t at = 10; at + 10 <= std::min(audio, head.size());) {
            const std::size_t frameSize = be32(&head[at + 4]);
            if (head[at] == 0 || at + 10 + frameSize > head.size())
                break;
            const std::string id(reinterpret_cast<const char *>(&head[at]), 4);
            const std::string body(reinterpret_cast<const char *>(&head[at + 10]), frameSize);
            if (id == "TCON" && !body.empty())
                genre = trimmed(body.substr(1));
            if (id == "COMM" && body.size() > 4) {
                const std::size_t text = body.find('\0', 4);
                const std::string comment = text == std::string::npos ? "" : body.substr(text + 1);
                if (comment.rfind("Country: ", 0) == 0)
                    country = comment.substr(9);
            }
            at += 10 + frameSize;
        }
    }
    // MPEG 1 Layer III: the bitrate of the first frame.
    static const int kBitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    int bitrate = 0;
    for (std::size_t at = audio; at + 4 <= head.size(); ++at)
        if (head[at] == 0xff && (head[at + 1] & 0xfe) == 0xfa) {
            bitrate = kBitrates[head[at + 2] >> 4];
            break;
        }
    return {std::to_string(bitrate), orDash(genre), orDash(country), "-"};
}

std::vector<std::string> wmaCells(int fd)
{
    const std::vector<unsigned char> head = readAt(fd, 0, 64 * 1024);
    static const unsigned char kStream[16] = {0x91, 0x07, 0xdc, 0xb7, 0xb7, 0xa9, 0xcf, 0x11,
                                              0x8e, 0xe6, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
    static const unsigned char kExtended[16] = {0x40, 0xa4, 0xd0, 0xd2, 0x07, 0xe3, 0xd2, 0x11,
                                                0x97, 0xf0, 0x00, 0xa0, 0xc9, 0x5e, 0xa8, 0x50};
    std::uint32_t byteRate = 0;
    std::string genre;
    for (std::size_t at = 30; at + 24 <= head.size();) {
        const std::uint64_t size = le64(&head[at + 16]);
        if (size < 24 || at + size > head.size())
            break;
        if (std::memcmp(&head[at], kStream, 16) == 0 && size >= 90)
            byteRate = le32(&head[at + 86]);
        if (std::memcmp(&head[at], kExtended, 16) == 0) {
            std::size_t p = at + 26;
            for (unsigned n = le16(&head[at + 24]); n > 0 && p + 2 <= at + size; --n) {
                const std::size_t nameLength = le16(&head[p]);
                std::string name;
                for (std::size_t i = 0; i + 1 < nameLength; i += 2)
                    if (head[p + 2 + i])
                        name += char(head[p + 2 + i]);
                p += 2 + nameLength;
                const std::size_t valueLength = le16(&head[p + 2]);
                std::string value;
                for (std::size_t i = 0; i + 1 < valueLength; i += 2)
                    if (head[p + 4 + i])
                        value += char(head[p + 4 + i]);
                p += 4 + valueLength;
                if (name == "WM/Genre")
                    genre = trimmed(value);
            }
        }
        at += size;
    }
    return {"wma " + std::to_string(byteRate * 8 / 1000), orDash(genre), "-", "-"};
}

std::vector<std::string> oggCells(int fd, std::uint64_t size)
{
    const std::vector<unsigned char> head = readAt(fd, 0, 64 * 1024);
    const std::uint64_t tailStart = size > 64 * 1024 ? size - 64 * 1024 : 0;
    const std::vector<unsigned char> tail = tailStart == 0 ? head : readAt(fd, tailStart, 64 * 1024);
    const std::string_view text(reinterpret_cast<const char *>(head.data()), head.size());
    std::uint32_t rate = 0;
    if (const std::size_t id = text.find("\x01vorbis"); id != std::string_view::npos && id + 16 <= head.size())
        rate = le32(&head[id + 12]);
    std::string genre;
    if (const std::size_t comments = text.find("\x03vorbis"); comments != std::string_view::npos) {
        std::size_t p = comments + 7;
        p += 4 + le32(&head[p]);
        for (std::uint32_t n = le32(&head[p]), i = 0; i < n && p + 8 <= head.size(); ++i) {
            p += 4;
            const std::size_t length = le32(&head[p]);
            const std::string comment(text.substr(p + 4, length));
            if (lower(comment.substr(0, 6)) == "genre=")
                genre = comment.substr(6);
            p += length;
        }
    }
    const std::string_view tailText(reinterpret_cast<const char *>(tail.data()), tail.size());
    std::uint64_t samples = 0;
    if (const std::size_t last = tailText.rfind("OggS"); last != std::string_view::npos && last + 14 <= tail.size())
        samples = le64(&tail[last + 6]);
    int bitrate = 0;
    if (samples > 0 && rate > 0)
        bitrate = int(std::nearbyint(double(size - oggHeaderPagesBytes(head.data(), head.size())) / (double(samples) / rate) / 125.0));
    return {"ogg " + std::to_string(bitrate), orDash(trimmed(genre)), "-", "-"};
}

std::string sizeText(std::uint64_t bytes)
{
    std::string text = std::to_string(bytes / kMiB);
    if (bytes % kMiB)
        text += "." + std::to_string(bytes % kMiB * 10 / kMiB);
    return text;
}

struct Row {
    std::string name;
    std::vector<std::string> cells;
};

bool hasExtension(const std::string &name, const char *extension)
{
    return name.size() > 4 && lower(name.substr(name.size() - 4)) == extension;
}

void album(int folder, const std::string &relative, std::vector<Entry> &entries, std::vector<Row> &rows)
{
    std::uint64_t bytes = 0;
    for (const Entry &entry : entries)
        if (!entry.folder && entry.name[0] != '.')
            bytes += entry.bytes;
    if (bytes <= kMinLimit * kMiB)
        return;
    Row row{relative, {sizeText(bytes)}};
    std::size_t at = 0;
    while ((at = row.name.find('/', at)) != std::string::npos) {
        row.name.replace(at, 1, kSeparator);
        at += kSeparator.size();
    }
    std::sort(entries.begin(), entries.end(), nameOrder);
    for (const char *extension : {".mp3", ".wma", ".ogg"}) {
        const auto file = std::find_if(entries.begin(), entries.end(), [&](const Entry &entry) {
            return !entry.folder && hasExtension(entry.name, extension);
        });
        if (file == entries.end())
            continue;
        const int fd = ::openat(folder, file->name.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
        if (fd >= 0) {
            const std::vector<std::string> cells = extension[1] == 'm' ? mp3Cells(fd, file->bytes)
                                                   : extension[1] == 'w' ? wmaCells(fd)
                                                                         : oggCells(fd, file->bytes);
            row.cells.insert(row.cells.end(), cells.begin(), cells.end());
            ::close(fd);
        }
        rows.push_back(std::move(row));
        return;
    }
    row.cells.insert(row.cells.end(), {"-", "-", "-", "-"});
    rows.push_back(std::move(row));
}

void walk(int parent, const char *name, const std::string &relative, int depth, std::vector<Row> &rows)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    if (folder < 0)
        return;
    std::vector<Entry> entries;
    alignas(8) char buffer[32768];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            Entry item{entry->d_name, entry->d_type == DT_DIR, 0};
            const bool kindUnknown = entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK;
            if ((entry->d_type != DT_DIR && depth >= 2) || kindUnknown) {
                struct stat status {};
                if (::fstatat(folder, entry->d_name, &status, 0) != 0)
                    continue;
                item.folder = S_ISDIR(status.st_mode);
                item.bytes = S_ISREG(status.st_mode) ? std::uint64_t(status.st_size) : 0;
            }
            entries.push_back(std::move(item));
        }
    }
    if (depth >= 2)
        album(folder, relative, entries, rows);
    for (const Entry &entry : entries)
        if (entry.folder)
            walk(folder, entry.name.c_str(), relative.empty() ? entry.name : relative + "/" + entry.name, depth + 1, rows);
    ::close(folder);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_floor ROOT\n");
        return 2;
    }
    std::vector<Row> rows;
    walk(AT_FDCWD, argv[1], "", 0, rows);
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.name < b.name; });
    std::string out;
    for (const Row &row : rows) {
        out += row.name;
        for (const std::string &cell : row.cells)
            out += '\t' + cell;
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
