/*
 * Reads a DSF file's stream facts and tag by following its chunks: the size of "DSD " locates "fmt
 * ", whose size locates "data". A bad "DSD " or "fmt " chunk makes readStream fail before it sets
 * a field, while a missing "data" chunk or tag only leaves its results empty. The tag is found
 * through an offset in the first chunk, not by walking on.
 */
#include "audio/DsfFile.h"

#include "audio/ByteReader.h"
#include "audio/Id3v2Tag.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace audio {

namespace {

constexpr std::int64_t kDsdChunkSize = 28;
constexpr std::int64_t kFmtChunkSize = 52;
constexpr std::int64_t kDataHeaderSize = 12;

// The chunk's size field, when it is at least `least` and the chunk lies within the file.
std::int64_t chunkSize(const std::uint8_t *header, std::int64_t least, std::int64_t at, std::int64_t length)
{
    const std::uint64_t size = le64(header + 4);
    // Compared unsigned, so a huge declared size is refused instead of turning negative. `at` must
    // not exceed `length`, or the difference would wrap. As `least` is positive, 0 can only mean
    // refused.
    return size >= std::uint64_t(least) && size <= std::uint64_t(length - at) ? std::int64_t(size) : 0;
}

} // namespace

void DsfFile::Clear()
{
    clearFacts();
    MetadataOffset = 0;
}

bool DsfFile::readStream(AudioFile &file, std::int64_t length)
{
    std::array<std::uint8_t, kDsdChunkSize> dsd{};
    if (!file.readExact(0, dsd) || std::memcmp(dsd.data(), "DSD ", 4) != 0)
        return false;
    const std::int64_t fmtAt = chunkSize(dsd.data(), kDsdChunkSize, 0, length);
    if (fmtAt == 0)
        return false;
    std::array<std::uint8_t, kFmtChunkSize> fmt{};
    if (!file.readExact(fmtAt, fmt) || std::memcmp(fmt.data(), "fmt ", 4) != 0)
        return false;
    const std::int64_t fmtSize = chunkSize(fmt.data(), kFmtChunkSize, fmtAt, length);
    if (fmtSize == 0)
        return false;
    const std::uint32_t channels = le32(&fmt[24]);
    // Channels holds 16 bits; without this check 65537 would be stored as 1.
    if (channels > std::numeric_limits<std::uint16_t>::max())
        return false;

    FileLength = length;
    Channels = static_cast<std::uint16_t>(channels);
    SampleRate = le32(&fmt[28]);
    Samples = le64(&fmt[36]);

    // The samples' bytes, but no more than the data chunk holds within the file (a count too
    // large for the file would otherwise make a bitrate out of nothing).
    const std::int64_t dataAt = fmtAt + fmtSize;
    std::int64_t dataBytes = 0;
    std::array<std::uint8_t, kDataHeaderSize> data{};
    if (file.readExact(dataAt, data) && std::memcmp(data.data(), "data", 4) == 0) {
        const std::uint64_t declared = le64(&data[4]);
        const std::uint64_t room = std::uint64_t(length - dataAt);
        // The declared size includes the 12-byte header. A declared size below 12 makes this
        // negative, which the max with 0 below absorbs.
        dataBytes = std::int64_t(std::min(declared, room)) - kDataHeaderSize;
    }
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    // One bit per sample: 2,822,400 samples in 2 channels make 705,600 bytes. The division tests
    // for overflow before multiplying, and a product too large becomes the largest value, so that
    // dataBytes decides in the min below.
    const std::uint64_t sampleBytes = channels == 0 ? 0
                                      : Samples <= kLargest / channels ? Samples * channels / 8
                                                                       : kLargest;
    AudioBytes = std::int64_t(std::min(sampleBytes, std::uint64_t(std::max<std::int64_t>(dataBytes, 0))));

    const std::uint64_t metadata = le64(&dsd[20]);
    // 0 stands for no tag, and an offset at or past the end of the file is ignored; the stream
    // facts stay valid either way.
    if (metadata > 0 && metadata < std::uint64_t(length)) {
        Id3v2Tag tag;
        tag.LoadFile(file, std::int64_t(metadata));
        // Set only when a tag really stands there, so a stray pointer leaves it unset.
        if (tag.TagPresent)
            MetadataOffset = std::int64_t(metadata);
        Genre = tag.Genre;
        Date = tag.Year;
        Comment = tag.Comment;
    }
    return true;
}

} // namespace audio
