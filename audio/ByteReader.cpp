#include "audio/ByteReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <unistd.h>

namespace audio {

AudioFile::~AudioFile()
{
    close();
}

AudioFile::AudioFile(AudioFile &&other) noexcept
{
    *this = std::move(other);
}

AudioFile &AudioFile::operator=(AudioFile &&other) noexcept
{
    if (this != &other) {
        close();
        file_ = std::move(other.file_);
        open_ = std::exchange(other.open_, false);
        openError_ = std::exchange(other.openError_, 0);
        size_ = std::exchange(other.size_, 0);
        head_ = std::move(other.head_);
        tail_ = std::move(other.tail_);
        recent_ = std::move(other.recent_);
        nextRecent_ = std::exchange(other.nextRecent_, 0);
        other.forgetPieces();
    }
    return *this;
}

void AudioFile::forgetPieces()
{
    for (Piece *piece : {&head_, &tail_, &recent_[0], &recent_[1]}) {
        piece->start = 0;
        piece->bytes.clear();
    }
    nextRecent_ = 0;
}

void AudioFile::close()
{
    file_ = {};
    open_ = false;
    size_ = 0;
    forgetPieces();
}

// Without touching the access time, and without blocking on a FIFO: it is then refused as not a
// regular file.
bool AudioFile::openDescriptor(const char *path)
{
    close();
    file_ = core::platform::openForReading(path);
    openError_ = file_ ? 0 : errno;
    return static_cast<bool>(file_);
}

bool AudioFile::takeSizeFromFile()
{
    // Only regular files: a folder cannot be read, and a FIFO or a device could block.
    const std::optional<std::int64_t> size = core::platform::regularFileSize(file_);
    if (!size) {
        close();
        return false;
    }
    size_ = *size;
    open_ = true;
    return true;
}

bool AudioFile::open(const char *path)
{
    return openDescriptor(path) && takeSizeFromFile();
}

bool AudioFile::openAndFetch(const char *path, std::int64_t listedSize)
{
    if (!openDescriptor(path))
        return false;
    // An empty file has nothing to fetch, and so no read to tell that it still is one.
    if (listedSize <= 0)
        return takeSizeFromFile();
    size_ = listedSize;
    open_ = true;
    const bool small = listedSize <= static_cast<std::int64_t>(kHeadSize + kTailSize);
    const std::int64_t tailStart = small ? 0 : listedSize - static_cast<std::int64_t>(kTailSize);
    const auto left = static_cast<std::size_t>(listedSize - tailStart);
    // One byte more than the listing leaves: getting it, or getting less, means the file changed.
    // A read error (a folder or a FIFO in the file's place) is a change, too.
    if (fill(tail_, tailStart, left + 1) != left) {
        forgetPieces();
        return takeSizeFromFile();
    }
    if (!small)
        fill(head_, 0, kHeadSize);
    return true;
}

std::size_t AudioFile::fill(Piece &piece, std::int64_t start, std::size_t length)
{
    const std::span<std::uint8_t> room = piece.bytes.room(length);
    piece.start = start;
    piece.bytes.keep(readDirect(start, room));
    return piece.bytes.size();
}

std::size_t AudioFile::readDirect(std::int64_t offset, std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(file_.get(), out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
        // A short read that reaches the size known is the end: it is not asked again.
        if (offset + static_cast<std::int64_t>(done) >= size_)
            break;
    }
    return done;
}

// The piece that will hold a small read that none holds yet: the head or the tail when the
// read lies within them, else the older of the two others, starting at the read.
AudioFile::Piece &AudioFile::pieceFor(std::int64_t offset, std::size_t length)
{
    const auto head = static_cast<std::int64_t>(kHeadSize);
    const auto tail = static_cast<std::int64_t>(kTailSize);
    if (offset + static_cast<std::int64_t>(length) <= head) {
        fill(head_, 0, static_cast<std::size_t>(std::min(head, size_)));
        return head_;
    }
    if (offset >= size_ - tail) {
        const std::int64_t start = std::max<std::int64_t>(0, size_ - tail);
        fill(tail_, start, static_cast<std::size_t>(size_ - start));
        return tail_;
    }
    Piece &piece = recent_[nextRecent_];
    nextRecent_ = (nextRecent_ + 1) % recent_.size();
    fill(piece, offset, static_cast<std::size_t>(std::min<std::int64_t>(kPieceSize, size_ - offset)));
    return piece;
}

std::size_t AudioFile::readAt(std::int64_t offset, std::span<std::uint8_t> out)
{
    if (!open_ || offset < 0 || offset >= size_ || out.empty())
        return 0;
    const auto available = static_cast<std::uint64_t>(size_ - offset);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), available));
    out = out.first(wanted);

    const Piece *source = nullptr;
    for (const Piece *piece : {&head_, &tail_, &recent_[0], &recent_[1]})
        if (piece->holds(offset, wanted))
            source = piece;
    if (!source) {
        if (wanted >= kPieceSize)
            return readDirect(offset, out);
        source = &pieceFor(offset, wanted);
    }
    // A piece comes up short when the file shrank since its size was taken.
    const std::int64_t end = source->start + static_cast<std::int64_t>(source->bytes.size());
    const auto got = static_cast<std::size_t>(std::clamp<std::int64_t>(end - offset, 0, static_cast<std::int64_t>(wanted)));
    if (got > 0)
        std::memcpy(out.data(), source->bytes.data() + (offset - source->start), got);
    return got;
}

bool AudioFile::readExact(std::int64_t offset, std::span<std::uint8_t> out)
{
    const std::size_t got = readAt(offset, out);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t{0});
    return got == out.size();
}

bool FileCursor::read(std::span<std::uint8_t> out)
{
    const bool ok = file_.readExact(position_, out);
    position_ += static_cast<std::int64_t>(out.size());
    if (!ok)
        failed_ = true;
    return ok;
}

std::uint8_t FileCursor::u8()
{
    std::uint8_t b[1];
    read(b);
    return b[0];
}

std::uint16_t FileCursor::le16()
{
    std::uint8_t b[2];
    read(b);
    return audio::le16(b);
}

std::uint32_t FileCursor::le32()
{
    std::uint8_t b[4];
    read(b);
    return audio::le32(b);
}

std::uint64_t FileCursor::le64()
{
    std::uint8_t b[8];
    read(b);
    return audio::le64(b);
}

void FilePieces::add(std::int64_t fileOffset, std::int64_t length)
{
    if (fileOffset < 0)
        return;
    length = std::min(length, file_.size() - fileOffset);
    if (length <= 0)
        return;
    pieces_.push_back({size(), fileOffset, length});
}

std::size_t FilePieces::readAt(std::int64_t offset, std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    if (offset < 0)
        return 0;
    for (const Piece &piece : pieces_) {
        if (done == out.size())
            break;
        const std::int64_t want = offset + std::int64_t(done);
        if (want >= piece.packetOffset + piece.length)
            continue;
        const std::int64_t inPiece = want - piece.packetOffset;
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(piece.length - inPiece, std::int64_t(out.size() - done)));
        const std::size_t got = file_.readAt(piece.fileOffset + inPiece, out.subspan(done, count));
        done += got;
        if (got < count)
            break;
    }
    return done;
}

} // namespace audio
