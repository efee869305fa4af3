#include "audio/MonkeysAudioFile.h"

#include "audio/ApeTag.h"
#include "audio/ByteReader.h"
#include "audio/Id3v2Tag.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace audio {

namespace {

constexpr std::uint16_t kDescriptorVersion = 3980;   // 3.98 brought the descriptor
constexpr std::int64_t kDescriptorSize = 52;
constexpr std::int64_t kHeaderSize = 24;
constexpr std::int64_t kOldHeaderSize = 32;

// Format flags of the older header.
constexpr std::uint16_t kHasPeakLevel = 0x4;
constexpr std::uint16_t kHasSeekElements = 0x10;
constexpr std::uint16_t kCreatesWavHeader = 0x20;   // no WAV header stored

constexpr std::uint16_t kExtraHigh = 4000;

// Blocks per frame before the header said so: they grew with the versions, and with extra high
// compression from 3.80 on.
std::uint32_t oldBlocksPerFrame(std::uint16_t version, std::uint16_t compressionLevel)
{
    if (version >= 3950)
        return 73728 * 4;
    if (version >= 3900 || (version >= 3800 && compressionLevel == kExtraHigh))
        return 73728;
    return 9216;
}

// The bytes of [start, start + count) that lie before `end`.
std::int64_t within(std::int64_t start, std::uint64_t count, std::int64_t end)
{
    return start >= end ? 0 : std::int64_t(std::min<std::uint64_t>(count, std::uint64_t(end - start)));
}

} // namespace

void MonkeysAudioFile::Clear()
{
    clearFacts();
    Version = 0;
    CompressionLevel = 0;
    BlocksPerFrame = 0;
    FinalFrameBlocks = 0;
    TotalFrames = 0;
}

bool MonkeysAudioFile::readStream(AudioFile &file, std::int64_t length)
{
    const std::int64_t start = id3v2TagEnd(file);

    std::array<std::uint8_t, kDescriptorSize> head{};
    if (!file.readExact(start, std::span(head.data(), kOldHeaderSize)) || std::memcmp(head.data(), "MAC ", 4) != 0)
        return false;
    const std::uint16_t version = le16(&head[4]);

    ApeTag tag;
    tag.LoadFile(file);
    const std::int64_t end = std::max(start, length - tag.TrailingSize);

    std::int64_t metadata = 0;   // descriptor, header, seek table and WAV header
    if (version >= kDescriptorVersion) {
        if (!file.readExact(start, head))
            return false;
        const std::uint32_t descriptorBytes = le32(&head[8]);
        const std::uint32_t headerBytes = le32(&head[12]);
        const std::uint32_t seekTableBytes = le32(&head[16]);
        const std::uint32_t wavHeaderBytes = le32(&head[20]);
        if (descriptorBytes < kDescriptorSize || headerBytes < kHeaderSize
            || std::int64_t(descriptorBytes) + headerBytes > length - start)
            return false;
        std::array<std::uint8_t, kHeaderSize> header{};
        if (!file.readExact(start + descriptorBytes, header))
            return false;
        CompressionLevel = le16(&header[0]);
        BlocksPerFrame = le32(&header[4]);
        FinalFrameBlocks = le32(&header[8]);
        TotalFrames = le32(&header[12]);
        Channels = le16(&header[18]);
        SampleRate = le32(&header[20]);
        const std::int64_t headers = std::int64_t(descriptorBytes) + headerBytes;
        metadata = headers + within(start + headers, std::uint64_t(seekTableBytes) + wavHeaderBytes, end);
    } else {
        CompressionLevel = le16(&head[6]);
        const std::uint16_t formatFlags = le16(&head[8]);
        Channels = le16(&head[10]);
        SampleRate = le32(&head[12]);
        const std::uint32_t wavHeaderBytes = le32(&head[16]);
        TotalFrames = le32(&head[24]);
        FinalFrameBlocks = le32(&head[28]);
        BlocksPerFrame = oldBlocksPerFrame(version, CompressionLevel);
        // After the header: the peak level and the seek element count where the flags say so,
        // the WAV header, then four bytes per seek element (and a byte each up to 3.80).
        std::uint64_t extra = 0;
        if (formatFlags & kHasPeakLevel)
            extra += 4;
        std::uint64_t seekElements = TotalFrames;
        if (formatFlags & kHasSeekElements) {
            std::array<std::uint8_t, 4> count{};
            if (file.readExact(start + kOldHeaderSize + std::int64_t(extra), count))
                seekElements = le32(count.data());
            extra += 4;
        }
        if (!(formatFlags & kCreatesWavHeader))
            extra += wavHeaderBytes;
        extra += seekElements * (version <= 3800 ? 5 : 4);
        metadata = kOldHeaderSize + within(start + kOldHeaderSize, extra, end);
    }

    FileLength = length;
    Version = version;
    if (TotalFrames > 0)
        Samples = std::uint64_t(TotalFrames - 1) * BlocksPerFrame + FinalFrameBlocks;
    AudioBytes = std::max<std::int64_t>(0, end - start - metadata);
    Genre = tag.Genre;
    Date = tag.Year;
    Comment = tag.Comment;
    return true;
}

} // namespace audio
