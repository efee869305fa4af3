#include "audio/WavPackFile.h"

#include "audio/ApeTag.h"
#include "audio/ByteReader.h"
#include "audio/Id3v2Tag.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace audio {

namespace {

constexpr std::int64_t kHeaderSize = 32;
constexpr std::uint16_t kFirstVersion = 0x402;
constexpr std::uint16_t kLastVersion = 0x410;
constexpr std::uint32_t kUnknownSamples = 0xFFFFFFFFu;

constexpr std::uint32_t kMonoFlag = 0x4;
constexpr std::uint32_t kDsdFlag = 0x80000000u;
constexpr int kRateShift = 23;
constexpr std::uint32_t kRateMask = 0xF;
constexpr std::uint32_t kCustomRate = 15;
constexpr std::uint32_t kRates[kCustomRate] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                               32000, 44100, 48000, 64000, 88200, 96000, 192000};

// Metadata sub-block ids (the low six bits of the id byte) and the id byte's size bits.
constexpr std::uint8_t kIdMask = 0x3F;
constexpr std::uint8_t kChannelInfo = 0x0D;
constexpr std::uint8_t kDsdBlock = 0x0E;
constexpr std::uint8_t kSampleRate = 0x27;
constexpr std::uint8_t kOddSize = 0x40;
constexpr std::uint8_t kLargeSize = 0x80;

// Blocks of samples-less metadata may stand before the first block of audio; this many are
// passed over at most.
constexpr int kBlocksToAudio = 8;
// The search from the end for the last block, when the first does not give the total: WavPack
// blocks hold at most about a megabyte.
constexpr std::int64_t kLastBlockSearch = 1 << 20;
constexpr std::size_t kSearchChunk = 65536;

struct BlockHeader {
    std::uint32_t blockSize = 0;      // bytes after the first eight
    std::uint16_t version = 0;
    std::uint64_t totalSamples = 0;
    bool totalKnown = false;
    std::uint64_t blockIndex = 0;
    std::uint32_t blockSamples = 0;
    std::uint32_t flags = 0;
};

bool parseHeader(const std::uint8_t *p, BlockHeader &h)
{
    if (std::memcmp(p, "wvpk", 4) != 0)
        return false;
    h.blockSize = le32(p + 4);
    h.version = le16(p + 8);
    if (h.version < kFirstVersion || h.version > kLastVersion || h.blockSize < kHeaderSize - 8)
        return false;
    // Version 5 streams keep eight more bits of both numbers in what older ones left zero; the
    // total's low 32 bits all set mean "unknown", so each step of the upper byte is 2^32 - 1.
    const std::uint32_t totalLow = le32(p + 12);
    h.totalKnown = totalLow != kUnknownSamples;
    h.totalSamples = h.totalKnown ? std::uint64_t(totalLow) + (std::uint64_t(p[11]) << 32) - p[11] : 0;
    h.blockIndex = std::uint64_t(le32(p + 16)) + (std::uint64_t(p[10]) << 32);
    h.blockSamples = le32(p + 20);
    h.flags = le32(p + 24);
    return true;
}

// DSD audio is stored as bytes of eight one-bit samples, at the header's rate times a power of
// two that the DSD sub-block's first byte gives (4 when there is none, as for DSD64 at 88.2 kHz).
constexpr std::uint8_t kDefaultDsdShift = 2;
constexpr std::uint8_t kLargestDsdShift = 8;

struct StreamInfo {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::uint8_t dsdShift = kDefaultDsdShift;
};

// The rate and the channels of a block: from its flags, unless its metadata says otherwise.
StreamInfo streamInfo(AudioFile &file, std::int64_t blockStart, const BlockHeader &h, std::int64_t end)
{
    StreamInfo info;
    const std::uint32_t rateIndex = h.flags >> kRateShift & kRateMask;
    info.rate = rateIndex < kCustomRate ? kRates[rateIndex] : 0;
    info.channels = (h.flags & kMonoFlag) ? 1 : 2;

    const std::int64_t blockEnd = std::min<std::int64_t>(blockStart + 8 + std::int64_t(h.blockSize), end);
    std::int64_t at = blockStart + kHeaderSize;
    while (blockEnd - at >= 2) {
        std::array<std::uint8_t, 4> head{};
        const auto headRead = static_cast<std::size_t>(std::min<std::int64_t>(blockEnd - at, head.size()));
        const std::size_t got = file.readAt(at, std::span(head.data(), headRead));
        const std::uint8_t id = head[0];
        const std::int64_t headSize = (id & kLargeSize) ? 4 : 2;
        if (got < std::size_t(headSize))
            break;
        const std::int64_t words = (id & kLargeSize) ? head[1] | head[2] << 8 | head[3] << 16 : head[1];
        const std::int64_t dataSize = words * 2 - ((id & kOddSize) && words > 0 ? 1 : 0);
        const std::int64_t data = at + headSize;
        if (dataSize > blockEnd - data)
            break;
        std::array<std::uint8_t, 6> bytes{};
        const std::size_t kept = static_cast<std::size_t>(std::min<std::int64_t>(dataSize, bytes.size()));
        if (!file.readExact(data, std::span(bytes.data(), kept)))
            break;
        if ((id & kIdMask) == kSampleRate && kept >= 3 && rateIndex == kCustomRate) {
            info.rate = bytes[0] | bytes[1] << 8 | std::uint32_t(bytes[2]) << 16;
        } else if ((id & kIdMask) == kDsdBlock && kept >= 1) {
            info.dsdShift = bytes[0];
        } else if ((id & kIdMask) == kChannelInfo && kept >= 1) {
            // Six bytes: twelve bits of channel count (less one), for streams of many channels.
            if (dataSize == 6)
                info.channels = static_cast<std::uint16_t>((bytes[0] | (bytes[2] & 0x0F) << 8) + 1);
            else if (bytes[0] > 0)
                info.channels = bytes[0];
        }
        at = data + dataSize + (dataSize & 1);  // sub-blocks keep an even length
    }
    if (h.flags & kDsdFlag) {
        const std::uint64_t rate =
            info.dsdShift <= kLargestDsdShift ? std::uint64_t(info.rate) << info.dsdShift << 3 : 0;
        info.rate = rate <= std::numeric_limits<std::uint32_t>::max() ? std::uint32_t(rate) : 0;
    }
    return info;
}

// The samples up to the end of the last block before `end`: its index plus its samples, found
// by a search backwards over the last megabyte. 0 when no block is found there.
std::uint64_t samplesToLastBlock(AudioFile &file, std::int64_t audioStart, std::int64_t end)
{
    const std::int64_t floor = std::max(audioStart, end - kLastBlockSearch);
    std::vector<std::uint8_t> chunk(kSearchChunk + kHeaderSize);
    for (std::int64_t chunkEnd = end; chunkEnd > floor;) {
        const std::int64_t chunkStart = std::max(floor, chunkEnd - std::int64_t(kSearchChunk));
        const auto length = static_cast<std::size_t>(std::min<std::int64_t>(chunkEnd + kHeaderSize, end) - chunkStart);
        const std::size_t got = file.readAt(chunkStart, std::span(chunk.data(), length));
        for (std::size_t at = got >= std::size_t(kHeaderSize) ? got - kHeaderSize + 1 : 0; at-- > 0;) {
            BlockHeader h;
            if (chunk[at] == 'w' && parseHeader(&chunk[at], h) && h.blockSamples > 0
                && chunkStart + std::int64_t(at) + 8 + std::int64_t(h.blockSize) <= end)
                return h.blockIndex + h.blockSamples;
        }
        chunkEnd = chunkStart;
    }
    return 0;
}

} // namespace

void WavPackFile::Clear()
{
    clearFacts();
    Version = 0;
}

bool WavPackFile::readStream(AudioFile &file, std::int64_t length)
{
    const std::int64_t audioStart = id3v2TagEnd(file);

    std::array<std::uint8_t, kHeaderSize> bytes{};
    BlockHeader first;
    if (!file.readExact(audioStart, bytes) || !parseHeader(bytes.data(), first))
        return false;

    ApeTag tag;
    tag.LoadFile(file);
    const std::int64_t audioEnd = std::max(audioStart, length - tag.TrailingSize);

    // The first block that holds samples gives the stream's format.
    BlockHeader audio = first;
    std::int64_t audioAt = audioStart;
    for (int hop = 0; audio.blockSamples == 0 && hop < kBlocksToAudio; ++hop) {
        const std::int64_t next = audioAt + 8 + std::int64_t(audio.blockSize);
        BlockHeader h;
        if (next > audioEnd - kHeaderSize || !file.readExact(next, bytes) || !parseHeader(bytes.data(), h))
            break;
        audio = h;
        audioAt = next;
    }
    const StreamInfo info = streamInfo(file, audioAt, audio, audioEnd);

    FileLength = length;
    Version = first.version;
    SampleRate = info.rate;
    Channels = info.channels;
    // A stream written to a pipe does not know its length, and a file cut out of a longer one
    // starts at a later index: then the last block tells.
    if (first.totalKnown && first.blockIndex == 0) {
        Samples = first.totalSamples;
    } else {
        const std::uint64_t last = samplesToLastBlock(file, audioStart, audioEnd);
        Samples = last > first.blockIndex ? last - first.blockIndex : 0;
    }
    // A DSD stream counts bytes of eight samples.
    if (audio.flags & kDsdFlag)
        Samples *= 8;
    AudioBytes = audioEnd - audioStart;
    Genre = tag.Genre;
    Date = tag.Year;
    Comment = tag.Comment;
    return true;
}

} // namespace audio
