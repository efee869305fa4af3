#pragma once
// MPEG audio stream (MPEG 1, 2 and 2.5, Layers I to III): the first frame that is followed by a
// second valid header, its Xing or VBRI header, the encoder tag and the bitrate.

#include "audio/Id3v1Tag.h"
#include "audio/Id3v2Tag.h"
#include "audio/LongRead.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

struct MpegFrame {
    bool Found = false;
    std::int32_t Position = 0;   // in the search window during the search, in the file after LoadFile
    std::uint16_t Size = 0;
    bool ZeroAfterHeader = false;
    std::uint8_t Header[4] = {0, 0, 0, 0};
    std::uint8_t VersionCode = 1;        // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    std::uint8_t LayerCode = 0;          // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
    bool Protected = false;
    std::uint16_t BitrateIndex = 0;
    std::uint16_t SampleRateIndex = 3;
    bool Padded = false;
    bool PrivateBit = false;
    std::uint8_t ModeCode = 4;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    std::uint8_t ModeExtension = 4;
    bool RightsBit = false;
    bool CopyStatusBit = false;
    std::uint8_t EmphasisCode = 2;
};

struct VBRData {
    bool Found = false;
    std::string Id;              // "Xing" or "VBRI"
    std::int32_t Frames = 0;
    std::int32_t Bytes = 0;
    std::uint8_t Scale = 0;
    std::string VendorText;      // Xing only: the 8 bytes after the quality field
};

namespace mpeg {

constexpr std::size_t kWindowSize = 3458;
constexpr std::size_t kLastCandidate = 1729;

bool isValidHeader(const std::uint8_t *bytes);
// Decodes a header already known to be valid.
MpegFrame decodeHeader(const std::uint8_t *bytes);

std::uint16_t bitrateOf(const MpegFrame &frame);      // kbit/s, 0 for reserved values
std::uint16_t sampleRateOf(const MpegFrame &frame);   // Hz, 0 for reserved values
std::uint16_t coefficientOf(const MpegFrame &frame);  // samples per frame / 8
std::uint16_t paddingSizeOf(const MpegFrame &frame);
std::uint16_t frameLengthOf(const MpegFrame &frame);
std::size_t sideInfoOffsetOf(const MpegFrame &frame);

// The frame search over one window of kWindowSize bytes; Position is within the window.
MpegFrame findFrame(const std::uint8_t *window, VBRData &vbr);
// A Xing or VBRI header at offset q of the window (q + 128 must lie inside it).
VBRData readVbrHeader(const std::uint8_t *window, std::size_t q);
// "LAME" and its version bytes, or "GOGO", searched backwards from 8 bytes before the window's end.
std::string findEncoderTag(const std::uint8_t *window, std::uint16_t frameSize);

} // namespace mpeg

class MpegAudioStream {
public:
    MpegAudioStream() { Clear(); }

    std::int32_t FileLength;
    std::string EncoderTag;
    VBRData Vbr;
    MpegFrame Frame;
    std::int64_t AudioStart;
    std::int64_t AudioEnd;
    std::int64_t DeclaredSize;
    Id3v1Tag ID3v1;
    Id3v2Tag ID3v2;
    // Asked now and then while the frame search runs through a big file; not owned, and kept by
    // Clear. When it says stop, LoadFile throws audio::ReadStopped.
    audio::LongReadHook *LongRead = nullptr;
    // Whether EncoderTag is searched for (kept by Clear). A reader that never shows it (the
    // album scan) leaves it empty and saves the search, and in a file whose start holds no tag,
    // the read of the file's end.
    bool ReadEncoderTag = true;

    void Clear();
    // False only when the file cannot be opened; true whether or not a frame was found.
    bool LoadFile(const std::filesystem::path &FileName);
    // The same on a file already open, which a second reader of the same file may then read
    // from what this one fetched. False when it is not open.
    bool LoadFile(audio::AudioFile &file);
    std::uint16_t Bitrate() const;
};

} // namespace audio
