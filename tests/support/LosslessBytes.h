#pragma once
// Byte builders for the lossless formats the test kit lays out itself: APE tags (versions 1
// and 2), ID3v1 tags, Monkey's Audio files of both header generations and DSF files. What they
// build is checked against mutagen in the readers' tests (tests/support/LosslessTools.h).

#include "tests/support/TagBytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// APE tags.
constexpr std::uint32_t kApeHasHeader = 0x80000000u;
constexpr std::uint32_t kApeIsHeader = 0x20000000u;
constexpr std::uint32_t kApeBinary = 0x2u;   // item flags: type 1, binary

inline Bytes apeItem(std::string_view key, std::string_view value, std::uint32_t flags = 0)
{
    return le32(std::uint32_t(value.size())) + le32(flags) + Bytes(key) + '\0' + Bytes(value);
}

struct ApeTagSpec {
    std::uint32_t version = 2000;
    bool header = true;           // version 2 only
    std::int64_t itemCount = -1;  // -1: the number of items given
    std::int64_t sizeDelta = 0;   // added to the footer's size field
};

// One item per (key, value), or the items' bytes as they stand.
inline Bytes apeTagFromItems(std::string_view items, std::uint32_t count, const ApeTagSpec &spec = {})
{
    const auto block = [&](std::uint32_t flags) {
        const std::uint32_t size = std::uint32_t(std::int64_t(items.size()) + 32 + spec.sizeDelta);
        const std::uint32_t declared = spec.itemCount >= 0 ? std::uint32_t(spec.itemCount) : count;
        return Bytes("APETAGEX") + le32(spec.version) + le32(size) + le32(declared) + le32(flags) + zeros(8);
    };
    const bool header = spec.header && spec.version >= 2000;
    const std::uint32_t flags = header ? kApeHasHeader : 0;
    return (header ? block(flags | kApeIsHeader) : Bytes()) + Bytes(items) + block(flags);
}
inline Bytes apeTag(const std::vector<std::pair<std::string, std::string>> &items, const ApeTagSpec &spec = {})
{
    Bytes bytes;
    for (const auto &[key, value] : items)
        bytes += apeItem(key, value);
    return apeTagFromItems(bytes, std::uint32_t(items.size()), spec);
}

// An ID3v1.1 tag (128 bytes).
inline Bytes id3v1Tag(std::string_view title, std::uint8_t genre = 17)
{
    Bytes tag = "TAG" + Bytes(title.substr(0, 30));
    tag.resize(127, '\0');
    return tag + char(genre);
}

// A WAV header as Monkey's Audio keeps it (44 bytes, for 16-bit PCM).
inline Bytes wavHeader(std::uint16_t channels, std::uint32_t rate, std::uint32_t dataBytes)
{
    return "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(channels) + le32(rate)
           + le32(rate * channels * 2) + le16(std::uint16_t(channels * 2)) + le16(16) + "data" + le32(dataBytes);
}

// Monkey's Audio. Frame data is filler bytes: the readers look at the headers only.
struct ApeFileSpec {
    std::uint16_t version = 3990;
    std::uint16_t compression = 2000;
    std::uint32_t blocksPerFrame = 73728 * 4;   // written in the header from 3.98 on
    std::uint32_t finalFrameBlocks = 10000;
    std::uint32_t totalFrames = 3;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint32_t frameBytes = 60000;
    Bytes front = {};                             // e.g. an ID3v2 tag
    Bytes tail = {};                              // tags at the end
    // Older header: its format flags (peak level 4, seek element count 16, no WAV header 32).
    std::uint16_t formatFlags = 0;
};

inline std::uint32_t apeSeekElements(const ApeFileSpec &spec) { return spec.totalFrames; }

// The bytes before the frame data: descriptor and header from 3.98 on, the older header below.
inline Bytes monkeysAudioHead(const ApeFileSpec &s)
{
    const std::uint64_t blocks =
        s.totalFrames ? std::uint64_t(s.totalFrames - 1) * s.blocksPerFrame + s.finalFrameBlocks : 0;
    const Bytes wav = wavHeader(s.channels, s.sampleRate, std::uint32_t(blocks * s.channels * 2));
    const Bytes seekTable = zeros(std::size_t(apeSeekElements(s)) * 4);
    if (s.version >= 3980) {
        const Bytes header = le16(s.compression) + le16(0) + le32(s.blocksPerFrame) + le32(s.finalFrameBlocks)
                             + le32(s.totalFrames) + le16(16) + le16(s.channels) + le32(s.sampleRate);
        const Bytes descriptor = "MAC " + le16(s.version) + le16(0) + le32(52) + le32(std::uint32_t(header.size()))
                                 + le32(std::uint32_t(seekTable.size())) + le32(std::uint32_t(wav.size()))
                                 + le32(s.frameBytes) + le32(0) + le32(0) + zeros(16);
        return descriptor + header + seekTable + wav;
    }
    Bytes head = "MAC " + le16(s.version) + le16(s.compression) + le16(s.formatFlags) + le16(s.channels)
                 + le32(s.sampleRate) + le32(std::uint32_t(wav.size())) + le32(0) + le32(s.totalFrames)
                 + le32(s.finalFrameBlocks);
    if (s.formatFlags & 4)
        head += le32(0);   // peak level
    if (s.formatFlags & 16)
        head += le32(apeSeekElements(s));
    if (!(s.formatFlags & 32))
        head += wav;
    head += seekTable;
    if (s.version <= 3800)
        head += zeros(apeSeekElements(s));   // the seek bit table
    return head;
}

inline Bytes monkeysAudioFile(const ApeFileSpec &s)
{
    return s.front + monkeysAudioHead(s) + Bytes(s.frameBytes, '\x5A') + s.tail;
}

// DSF: "DSD " chunk, "fmt " chunk, "data" chunk in blocks of 4096 bytes per channel (the last
// one zero-padded), then the ID3v2 tag the metadata pointer names.
struct DsfSpec {
    std::uint32_t sampleRate = 2822400;
    std::uint32_t channels = 2;
    std::uint64_t samples = 2822400;   // per channel
    Bytes id3v2 = {};                    // empty: no tag, pointer 0
    std::int64_t pointerDelta = 0;     // added to the metadata pointer
};

inline Bytes dsfFile(const DsfSpec &s)
{
    constexpr std::uint64_t kBlock = 4096;
    const std::uint64_t bytesPerChannel = (s.samples + 7) / 8;
    const std::uint64_t blocks = (bytesPerChannel + kBlock - 1) / kBlock;
    const std::uint64_t dataBytes = blocks * kBlock * s.channels;
    const std::uint64_t dataEnd = 28 + 52 + 12 + dataBytes;
    const std::uint64_t total = dataEnd + s.id3v2.size();
    const std::uint64_t pointer = s.id3v2.empty() ? 0 : dataEnd + std::uint64_t(s.pointerDelta);
    Bytes out = "DSD " + le64(28) + le64(total) + le64(pointer);
    out += "fmt " + le64(52) + le32(1) + le32(0) + le32(s.channels == 1 ? 1 : 2) + le32(s.channels)
           + le32(s.sampleRate) + le32(1) + le64(s.samples) + le32(std::uint32_t(kBlock)) + le32(0);
    out += "data" + le64(12 + dataBytes);
    out += Bytes(std::size_t(dataBytes), '\x69');   // DSD silence pattern
    return out + s.id3v2;
}

} // namespace testsupport
