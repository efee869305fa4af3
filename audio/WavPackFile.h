#pragma once
// WavPack file (.wv): the first block's header and metadata (samples, rate, channels), and the
// APE tag at the end.

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class WavPackFile {
public:
    WavPackFile() { Clear(); }
    void Clear();
    // True when the file starts (after an ID3v2 tag, if any) with a WavPack block header.
    bool LoadFile(const std::filesystem::path &FileName);
    bool LoadFile(audio::AudioFile &file);

    std::int64_t FileLength = 0;
    std::uint32_t SampleRate = 0;    // DSD streams: the one-bit samples' rate, as DSF gives it
    std::uint16_t Channels = 0;
    std::uint64_t Samples = 0;       // per channel (DSD: one-bit samples)
    std::int64_t AudioBytes = 0;     // the file less its tags
    std::string Genre;
    std::string Date;
    std::string Comment;
    std::uint16_t Version = 0;       // the stream version, 0x402 to 0x410

    double Duration() const;
    std::uint32_t Bitrate() const;
};

} // namespace audio
