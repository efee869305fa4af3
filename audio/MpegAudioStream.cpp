/*
 * Locates the first MPEG audio frame after any ID3v2 tags and works out the stream's bitrate from
 * it. LoadFile reads the tags first, because their sizes set where the search starts and where the
 * audio ends. It then passes one window buffer through findFrame, which checks, decodes and
 * measures candidates and picks up the VBR header beside the accepted one. The helpers in mpeg see
 * only that buffer, so their offsets count from the window's start until LoadFile turns the
 * position into a file offset. Bitrate later works from the stored Frame and Vbr alone.
 */
#include "audio/MpegAudioStream.h"

#include "audio/ByteReader.h"
#include "audio/TagText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace audio {

namespace mpeg {
namespace {

// kbit/s by version code, layer code and bitrate index (ISO/IEC 11172-3, 13818-3).
constexpr std::uint16_t kMpeg1[4][16] = {
    {},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // Layer II
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // Layer I
};
// Serves MPEG 2 and 2.5 alike. Rows follow the layer code, so row 1 is Layer III; the empty row 0
// and the zeros at both ends make reserved or free values come out as 0.
constexpr std::uint16_t kMpeg2[4][16] = {
    {},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
};
constexpr std::uint16_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0},  // MPEG 2.5
    {0, 0, 0, 0},             // reserved
    {22050, 24000, 16000, 0}, // MPEG 2
    {44100, 48000, 32000, 0}, // MPEG 1
};

constexpr std::uint8_t kMpeg1Code = 3;
constexpr std::uint8_t kReservedVersion = 1;
constexpr std::uint8_t kLayer1 = 3, kLayer3 = 1;
constexpr std::uint8_t kSingleChannel = 3;

} // namespace

// Reads four bytes at b, which the caller must have in the buffer. FF FB 90 00 passes: version 3,
// layer 1, bitrate index 9, sample rate index 0. Bitrate index 0 (free format) is refused too,
// since the tables give no rate from which to compute the frame's length.
bool isValidHeader(const std::uint8_t *b)
{
    const std::uint8_t version = (b[1] >> 3) & 3;
    const std::uint8_t layer = (b[1] >> 1) & 3;
    const std::uint8_t bitrate = b[2] >> 4;
    const std::uint8_t sampleRate = (b[2] >> 2) & 3;
    const std::uint8_t emphasis = b[3] & 3;
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && version != kReservedVersion && layer != 0 && bitrate != 15
           && bitrate != 0 && sampleRate != 3 && emphasis != 2;
}

MpegFrame decodeHeader(const std::uint8_t *b)
{
    MpegFrame frame;
    std::memcpy(frame.Header, b, 4);
    frame.VersionCode = (b[1] >> 3) & 3;
    frame.LayerCode = (b[1] >> 1) & 3;
    // The bit is inverted in the header: 0 means that a checksum is present.
    frame.Protected = (b[1] & 1) == 0;
    frame.BitrateIndex = b[2] >> 4;
    frame.SampleRateIndex = (b[2] >> 2) & 3;
    frame.Padded = (b[2] & 2) != 0;
    frame.PrivateBit = (b[2] & 1) != 0;
    frame.ModeCode = b[3] >> 6;
    frame.ModeExtension = (b[3] >> 4) & 3;
    frame.RightsBit = (b[3] & 8) != 0;
    frame.CopyStatusBit = (b[3] & 4) != 0;
    frame.EmphasisCode = b[3] & 3;
    return frame;
}

// A default MpegFrame carries the reserved version code 1 and so gives 0. The range checks keep
// fields set by hand from indexing outside the tables.
std::uint16_t bitrateOf(const MpegFrame &frame)
{
    if (frame.VersionCode > 3 || frame.LayerCode > 3 || frame.BitrateIndex > 15 || frame.VersionCode == kReservedVersion)
        return 0;
    const auto &table = frame.VersionCode == kMpeg1Code ? kMpeg1 : kMpeg2;
    return table[frame.LayerCode][frame.BitrateIndex];
}

std::uint16_t sampleRateOf(const MpegFrame &frame)
{
    if (frame.VersionCode > 3 || frame.SampleRateIndex > 3)
        return 0;
    return kSampleRates[frame.VersionCode][frame.SampleRateIndex];
}

// Samples per frame divided by 8, which turns bits into bytes in the length formula: Layer III has
// 1152 samples in MPEG 1 (144) and 576 in MPEG 2 and 2.5 (72).
std::uint16_t coefficientOf(const MpegFrame &frame)
{
    if (frame.LayerCode == kLayer1)
        return 48;
    if (frame.LayerCode == kLayer3 && frame.VersionCode != kMpeg1Code)
        return 72;
    return 144;
}

std::uint16_t paddingSizeOf(const MpegFrame &frame)
{
    if (!frame.Padded)
        return 0;
    return frame.LayerCode == kLayer1 ? 4 : 1;
}

std::uint16_t frameLengthOf(const MpegFrame &frame)
{
    const std::uint32_t rate = sampleRateOf(frame);
    if (rate == 0)
        return 0;
    // The division drops the fraction: MPEG 1 Layer III at 128 kbit/s and 44100 Hz gives 144 * 128
    // * 1000 / 44100 = 417, or 418 with padding.
    const std::uint32_t length = std::uint32_t(coefficientOf(frame)) * bitrateOf(frame) * 1000 / rate;
    return static_cast<std::uint16_t>(length + paddingSizeOf(frame));
}

// The distance from the frame's start to the end of the Layer III side information, header
// included: 4 + 32 for MPEG 1 stereo, 4 + 17 for MPEG 1 mono or MPEG 2 stereo, 4 + 9 for MPEG 2
// mono.
std::size_t sideInfoOffsetOf(const MpegFrame &frame)
{
    const bool single = frame.ModeCode == kSingleChannel;
    if (frame.VersionCode == kMpeg1Code)
        return single ? 21 : 36;
    return single ? 13 : 21;
}

// Reads up to 128 bytes from q. When neither mark is there, the result keeps its defaults with
// Found false, and Bitrate falls back on the frame's own header.
VBRData readVbrHeader(const std::uint8_t *window, std::size_t q)
{
    VBRData vbr;
    const std::uint8_t *p = window + q;
    if (std::memcmp(p, "Xing", 4) == 0) {
        // The flags word at 4 is not consulted: the fields stand at fixed places.
        vbr.Frames = static_cast<std::int32_t>(be32(p + 8));
        vbr.Bytes = static_cast<std::int32_t>(be32(p + 12));
        // The quality field is a big-endian 32-bit number at 116, so 119 is its lowest byte.
        vbr.Scale = p[119];
        vbr.VendorText = textFromCp1251(std::string_view(reinterpret_cast<const char *>(p + 120), 8));
    } else if (std::memcmp(p, "VBRI", 4) == 0) {
        vbr.Scale = p[9];
        vbr.Bytes = static_cast<std::int32_t>(be32(p + 10));
        vbr.Frames = static_cast<std::int32_t>(be32(p + 14));
    } else {
        return vbr;
    }
    vbr.Found = true;
    vbr.Id.assign(reinterpret_cast<const char *>(p), 4);
    return vbr;
}

// Sync bits also turn up by chance in other data, so a candidate counts only if its computed
// length leads to another valid header. A refused candidate moves the search on by one byte, not
// by its length, because that length may be meaningless. The Xing or VBRI header is read only for
// the accepted frame, and vbr is reset first so that nothing stays from an earlier window.
MpegFrame findFrame(const std::uint8_t *window, VBRData &vbr)
{
    vbr = VBRData();
    for (std::size_t p = 0; p <= kLastCandidate; ++p) {
        if (!isValidHeader(window + p))
            continue;
        MpegFrame frame = decodeHeader(window + p);
        const std::size_t length = frameLengthOf(frame);
        const std::size_t next = p + length;
        // The follower must lie wholly inside the window; its fields need not match.
        if (next + 4 > kWindowSize || !isValidHeader(window + next))
            continue;
        frame.Found = true;
        frame.Position = static_cast<std::int32_t>(p);
        frame.Size = static_cast<std::uint16_t>(length);
        frame.ZeroAfterHeader = std::all_of(window + p + 4, window + p + 10, [](std::uint8_t b) { return b == 0; });
        // Stays inside the window: at most 1729 + 36 + 128 = 1893 of 3458 bytes.
        vbr = readVbrHeader(window, p + sideInfoOffsetOf(frame));
        return frame;
    }
    return MpegFrame();
}

std::string findEncoderTag(const std::uint8_t *window, std::uint16_t frameSize)
{
    // The last place from which the eight bytes of a tag still fit in the window.
    constexpr std::size_t kStart = kWindowSize - 8;
    // Goes back five frames at most: with a frame size of 417 the search runs from offset 3450
    // down to 1365. A frame size of 0 leaves just the one comparison at 3450.
    const std::size_t limit = std::min<std::size_t>(5 * std::size_t(frameSize), kStart);
    for (std::size_t i = 0; i <= limit; ++i) {
        const std::uint8_t *m = window + kStart - i;
        if (std::memcmp(m, "LAME", 4) == 0)
            return textFromCp1251(std::string_view(reinterpret_cast<const char *>(m), 8));
        if (std::memcmp(m, "GOGO", 4) == 0)
            return "GOGO";
    }
    return {};
}

} // namespace mpeg

namespace {

std::int32_t clampTo32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// Some players write a second complete ID3v2 tag right after the first; the audio follows the last.
std::int64_t skipFollowingTags(AudioFile &file, std::int64_t start)
{
    for (;;) {
        std::array<std::uint8_t, 10> header{};
        if (!file.readExact(start, header))
            return start;
        // A size of zero or less means that no further tag starts here. Each accepted size moves
        // start forward, so the loop ends at the latest when ten bytes can no longer be read.
        const std::int32_t size = id3v2TagSize(header.data(), file.size() - start);
        if (size <= 0)
            return start;
        start += size;
    }
}

} // namespace

void MpegAudioStream::Clear()
{
    FileLength = 0;
    EncoderTag.clear();
    Vbr = VBRData();
    Frame = MpegFrame();
    AudioStart = 0;
    AudioEnd = 0;
    DeclaredSize = 0;
    ID3v1.Clear();
    ID3v2.Clear();
}

bool MpegAudioStream::LoadFile(const std::filesystem::path &FileName) { return loadFileByName(*this, FileName); }

bool MpegAudioStream::LoadFile(AudioFile &file)
{
    Clear();
    if (!file.isOpen())
        return false;

    // Both tags must load before the search, which needs TagSize for its start and TrailingSize
    // for the audio's end. If either fails, no frame is found and everything is cleared below.
    if (ID3v2.LoadFile(file) && ID3v1.LoadFile(file)) {
        const std::int64_t length = file.size();
        FileLength = clampTo32(length);

        std::array<std::uint8_t, mpeg::kWindowSize> window{};
        std::int64_t windowStart = ID3v2.TagSize;
        if (windowStart > 0)
            windowStart = skipFollowingTags(file, windowStart);
        bool filled = file.readExact(windowStart, window);
        // Searched even when the read came up short; filled only decides whether another window
        // follows.
        Frame = mpeg::findFrame(window.data(), Vbr);
        if (ReadEncoderTag)
            EncoderTag = mpeg::findEncoderTag(window.data(), Frame.Size);
        LongReadPacer pacer(LongRead);
        while (!Frame.Found && filled) {
            // Throws ReadStopped when the hook asks to stop, which leaves the object partly
            // filled. A frame in the first window never gets here.
            pacer.step();
            windowStart += mpeg::kWindowSize;
            filled = file.readExact(windowStart, window);
            Frame = mpeg::findFrame(window.data(), Vbr);
        }

        if (Frame.Found) {
            AudioStart = windowStart + Frame.Position;
            // From here on Position is an offset in the file. It is capped at the 32-bit maximum,
            // while AudioStart keeps the full value.
            Frame.Position = clampTo32(AudioStart);
            AudioEnd = length - ID3v1.TrailingSize();
        }
        if (ID3v2.TagPresent && !ID3v2.SizeText.empty())
            DeclaredSize = parseInt64(ID3v2.SizeText).value_or(0);

        if (ReadEncoderTag && Frame.Found && EncoderTag.empty()) {
            // Places the window so that it ends at the file's end, or just before the 128 bytes of
            // an ID3v1 tag. Files too short for that give a negative start and are left without
            // this second search. Reusing the buffer is harmless, as Frame and Vbr are already
            // taken from it.
            const std::int64_t endStart = length - std::int64_t(mpeg::kWindowSize) - (ID3v1.TagPresent ? 128 : 0);
            if (endStart >= 0) {
                file.readExact(endStart, window);
                EncoderTag = mpeg::findEncoderTag(window.data(), Frame.Size);
            }
        }
    }
    // Without a frame the tags and FileLength are dropped as well, so callers must look at
    // Frame.Found, not at the return value.
    if (!Frame.Found)
        Clear();
    return true;
}

std::uint16_t MpegAudioStream::Bitrate() const
{
    if (Vbr.Found && Vbr.Frames > 0) {
        // Reverses the frame length formula on the average frame: 418000 bytes in 1000 unpadded
        // frames at 44100 Hz give 418 * 44100 / 144 / 1000, about 128 kbit/s.
        const double bytesPerFrame = double(Vbr.Bytes) / double(Vbr.Frames);
        const double value = (bytesPerFrame - mpeg::paddingSizeOf(Frame)) * mpeg::sampleRateOf(Frame)
                             / mpeg::coefficientOf(Frame) / 1000.0;
        return roundToLow16(value);
    }
    return mpeg::bitrateOf(Frame);
}

} // namespace audio
