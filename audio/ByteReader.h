#pragma once
// Bounded reading for the audio readers: a read-only file that never reads past its end,
// and big/little-endian numbers taken from fixed buffers whose size the caller has checked.

#include "core/platform/Files.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace audio {

// A file opened for reading only. Reads are positioned; a read past the end delivers
// fewer bytes (never garbage), a negative offset delivers none.
//
// Small reads are served from a few cached pieces of the file: its head (where the ID3v2 tag
// and, mostly, the first MPEG frames stand), its tail (ID3v1, Lyrics3, the last frames) and the
// last two pieces read elsewhere. So a reader that walks a tag frame by frame, or two readers of
// the same file one after the other, cost a read or two in all.
class AudioFile {
public:
    AudioFile() = default;
    ~AudioFile();
    AudioFile(const AudioFile &) = delete;
    AudioFile &operator=(const AudioFile &) = delete;
    AudioFile(AudioFile &&other) noexcept;
    AudioFile &operator=(AudioFile &&other) noexcept;

    // Opens a regular file; its size is asked of the file.
    bool open(const std::filesystem::path &path) { return open(path.c_str()); }
    bool open(const char *path);
    // Opens a file whose size a folder listing gave and fetches its head and its tail: one read
    // for a small file, two for a larger one. The tail read asks for a byte beyond the listed
    // end, so it shows whether the file is still that long; when it grew or shrank since, or is
    // no regular file any more, the file itself is asked, as open() does.
    bool openAndFetch(const std::filesystem::path &path, std::int64_t listedSize)
    {
        return openAndFetch(path.c_str(), listedSize);
    }
    // The same by the path's bytes: a scan has them as a string, and making a path of them costs
    // more than the open.
    bool openAndFetch(const char *path, std::int64_t listedSize);
    bool isOpen() const { return open_; }
    // Why the last open failed (its errno), 0 when the file opened (whatever came after).
    int openError() const { return openError_; }
    std::int64_t size() const { return size_; }

    // Reads up to out.size() bytes at offset; returns how many were read.
    std::size_t readAt(std::int64_t offset, std::span<std::uint8_t> out);
    // Reads exactly out.size() bytes at offset, or reports false (the rest of out is then zero).
    bool readExact(std::int64_t offset, std::span<std::uint8_t> out);

    static constexpr std::size_t kHeadSize = 16384;
    static constexpr std::size_t kTailSize = 4096;
    static constexpr std::size_t kPieceSize = 16384;

private:
    // Bytes read from the file. Not zeroed when made: only bytes read are kept, and a scan
    // fetches some 20 KiB of every album's file.
    class Bytes {
    public:
        Bytes() = default;
        Bytes(Bytes &&other) noexcept { *this = std::move(other); }
        Bytes &operator=(Bytes &&other) noexcept
        {
            data_ = std::move(other.data_);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            return *this;
        }
        bool empty() const { return size_ == 0; }
        std::size_t size() const { return size_; }
        const std::uint8_t *data() const { return data_.get(); }
        void clear() { size_ = 0; }
        // Room for `length` bytes, what was held before dropped.
        std::span<std::uint8_t> room(std::size_t length)
        {
            if (length > capacity_) {
                data_.reset(new std::uint8_t[length]);
                capacity_ = length;
            }
            size_ = 0;
            return {data_.get(), length};
        }
        // The first `length` bytes of the room are what is held.
        void keep(std::size_t length) { size_ = std::min(length, capacity_); }

    private:
        std::unique_ptr<std::uint8_t[]> data_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

    struct Piece {
        std::int64_t start = 0;
        Bytes bytes;
        bool holds(std::int64_t offset, std::size_t length) const
        {
            return !bytes.empty() && offset >= start
                   && offset + static_cast<std::int64_t>(length) <= start + static_cast<std::int64_t>(bytes.size());
        }
    };

    bool openDescriptor(const char *path);
    bool takeSizeFromFile();
    // Fills `piece` with up to `length` bytes at `start`; the count read.
    std::size_t fill(Piece &piece, std::int64_t start, std::size_t length);
    Piece &pieceFor(std::int64_t offset, std::size_t length);
    std::size_t readDirect(std::int64_t offset, std::span<std::uint8_t> out);
    void forgetPieces();
    void close();

    core::platform::Descriptor file_;
    bool open_ = false;
    int openError_ = 0;
    std::int64_t size_ = 0;
    Piece head_;
    Piece tail_;
    std::array<Piece, 2> recent_;
    std::size_t nextRecent_ = 0;
};

// A reader's LoadFile(path) over its LoadFile(AudioFile &): the file opened and read, or, when it
// does not open, the reader's results cleared and false.
template <class Reader>
bool loadFileByName(Reader &reader, const std::filesystem::path &path)
{
    AudioFile file;
    if (!file.open(path)) {
        reader.Clear();
        return false;
    }
    return reader.LoadFile(file);
}

// A sequential cursor over an AudioFile that remembers when a read came up short.
class FileCursor {
public:
    explicit FileCursor(AudioFile &file, std::int64_t position = 0) : file_(file), position_(position) {}

    std::int64_t position() const { return position_; }
    void seek(std::int64_t position) { position_ = position; }
    void skip(std::int64_t count) { position_ += count; }
    bool failed() const { return failed_; }

    bool read(std::span<std::uint8_t> out);
    std::uint8_t u8();
    std::uint16_t le16();
    std::uint32_t le32();
    std::uint64_t le64();

private:
    AudioFile &file_;
    std::int64_t position_;
    bool failed_ = false;
};

// Bytes of one structure that lie in one or more pieces of a file (an Ogg packet over several
// pages, a FLAC metadata block), read as one run. Pieces are clipped to the file.
class FilePieces {
public:
    explicit FilePieces(AudioFile &file) : file_(file) {}

    void add(std::int64_t fileOffset, std::int64_t length);
    std::int64_t size() const { return pieces_.empty() ? 0 : pieces_.back().packetOffset + pieces_.back().length; }
    // Up to out.size() bytes from `offset` in the run; returns how many there are.
    std::size_t readAt(std::int64_t offset, std::span<std::uint8_t> out);

private:
    struct Piece {
        std::int64_t packetOffset;
        std::int64_t fileOffset;
        std::int64_t length;
    };
    AudioFile &file_;
    std::vector<Piece> pieces_;
};

inline std::uint16_t be16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t be24(const std::uint8_t *p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }
inline std::uint32_t be32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint16_t le16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }
inline std::uint32_t le32(const std::uint8_t *p)
{
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}
inline std::uint64_t le64(const std::uint8_t *p) { return std::uint64_t(le32(p + 4)) << 32 | le32(p); }

// The ID3v2 size rule: 7-bit groups shifted into place, each byte used whole (its top bit is not masked).
inline std::uint32_t id3Size(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 21 | std::uint32_t(p[1]) << 14 | std::uint32_t(p[2]) << 7 | p[3];
}

} // namespace audio
