#pragma once
// Monkey's Audio file (.ape): the descriptor and header of version 3.98 and later, or the older
// header, and the APE tag at the end.

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class MonkeysAudioFile {
public:
    MonkeysAudioFile() { Clear(); }
    void Clear();
    // True when the file starts (after an ID3v2 tag, if any) with "MAC " and a whole header.
    bool LoadFile(const std::filesystem::path &FileName);
    bool LoadFile(audio::AudioFile &file);

    std::int64_t FileLength = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t Channels = 0;
    std::uint64_t Samples = 0;       // per channel ("blocks")
    std::int64_t AudioBytes = 0;     // the file less its tags, header, seek table and WAV header
    std::string Genre;
    std::string Date;
    std::string Comment;
    std::uint16_t Version = 0;       // 3990 for 3.99
    std::uint16_t CompressionLevel = 0;
    std::uint32_t BlocksPerFrame = 0;
    std::uint32_t FinalFrameBlocks = 0;
    std::uint32_t TotalFrames = 0;

    double Duration() const;
    std::uint32_t Bitrate() const;
};

} // namespace audio
