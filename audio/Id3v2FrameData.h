#pragma once
// The bytes of ID3v2 frames as their writers' flags leave them: a tag whose unsynchronisation
// must be undone before its frames can be walked, and a frame's data behind a group byte, a
// data length, unsynchronisation or zlib compression.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace audio {

class AudioFile;

// Where the frame walk reads the tag.
class Id3v2Source {
public:
    virtual ~Id3v2Source() = default;
    // Up to out.size() bytes at `position`; the count read.
    virtual std::size_t readAt(std::int64_t position, std::span<std::uint8_t> out) = 0;
    // Exactly out.size() bytes, or false (the rest of out is then zero).
    bool readExact(std::int64_t position, std::span<std::uint8_t> out);
};

// The file itself: frame positions count from the tag's start, which is `tagStart` in the file
// (0 but for a tag a container points to, as DSF does).
class Id3v2FileSource : public Id3v2Source {
public:
    explicit Id3v2FileSource(AudioFile &file, std::int64_t tagStart = 0) : file_(file), tagStart_(tagStart) {}
    std::size_t readAt(std::int64_t position, std::span<std::uint8_t> out) override;

private:
    AudioFile &file_;
    std::int64_t tagStart_;
};

// Undoes unsynchronisation on bytes that come in pieces: a zero byte right after an FF is left out.
class Resynchroniser {
public:
    struct Step {
        std::size_t taken;    // input bytes used: all of them unless out filled up
        std::size_t written;  // bytes put into out
    };
    Step decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

private:
    bool afterFF_ = false;
};

// A tag of version 2.2 or 2.3 whose header says it is unsynchronised, read with the
// unsynchronisation undone: positions count decoded bytes, the tag's 10-byte header being the
// first of them, so frames stand where they would in any other tag. Reads are meant to go
// forward; a read behind the last one decodes again from the start.
class Id3v2ResynchronisedSource : public Id3v2Source {
public:
    // `end`: where the tag ends, counted from its start, which is `tagStart` in the file.
    Id3v2ResynchronisedSource(AudioFile &file, std::int64_t end, std::int64_t tagStart = 0)
        : file_(file), end_(end), tagStart_(tagStart)
    {
    }
    std::size_t readAt(std::int64_t position, std::span<std::uint8_t> out) override;

private:
    static constexpr std::int64_t kStart = 10;
    // Decodes up to `count` bytes into out (or skips them without out); the count decoded.
    std::size_t advance(std::size_t count, std::uint8_t *out);

    AudioFile &file_;
    std::int64_t end_;
    std::int64_t tagStart_;
    std::int64_t filePosition_ = kStart;      // of the first byte not yet in the buffer
    std::int64_t decodedPosition_ = kStart;   // of the next byte advance() gives
    Resynchroniser resynchroniser_;
    std::array<std::uint8_t, 4096> buffer_{};
    std::size_t bufferBegin_ = 0, bufferEnd_ = 0;
};

// How a frame's data is stored, from its flags and the tag's.
struct Id3v2FrameForm {
    std::size_t prefixBytes = 0;   // group byte, encryption method, data length: before the data
    bool encrypted = false;
    bool compressed = false;
    bool unsynchronised = false;
    // Where the prefix holds the size of the decoded data, and in which form.
    int dataLengthAt = -1;
    bool dataLengthSynchsafe = false;
    bool skipped = false;          // a flag whose meaning is not known
};

Id3v2FrameForm id3v2FrameForm(std::uint8_t version, std::uint8_t formatFlags, bool tagUnsynchronised);

// A frame whose data inflates to more than this is not read.
inline constexpr std::size_t kId3v2InflatedLimit = 1 << 20;

enum class Id3v2FrameRead {
    Read,
    Unread,   // encrypted, or compressed data that does not inflate within the limit
    Short,    // the source ends inside the data
};

// The first out.size() bytes of a frame's data (zero-filled after its end), with its
// unsynchronisation undone and its compression inflated. `size` is the frame's stored size,
// prefix included.
Id3v2FrameRead readId3v2FrameData(Id3v2Source &source, std::int64_t dataPosition, std::uint32_t size,
                                  const Id3v2FrameForm &form, std::span<std::uint8_t> out);

} // namespace audio
