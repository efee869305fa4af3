#pragma once
// FLAC file: the "fLaC" mark, STREAMINFO and VORBIS_COMMENT metadata blocks; an ID3v2 tag in
// front and an ID3v1 or APEv2 tag at the end are passed over.

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class FlacFile {
public:
    FlacFile() { Clear(); }

    void Clear();
    // True when the file holds a FLAC stream whose STREAMINFO could be read; false otherwise,
    // also when the file cannot be opened. A damaged file never throws.
    bool LoadFile(const std::filesystem::path &FileName);
    bool LoadFile(audio::AudioFile &file);

    std::int64_t FileLength = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t Channels = 0;
    std::uint64_t Samples = 0;       // per channel, 0 when the stream does not say
    std::int64_t AudioBytes = 0;     // the file less its tags and metadata blocks
    std::string Genre;
    std::string Date;
    std::string Comment;

    double Duration() const;         // seconds; 0 when unknown
    std::uint32_t Bitrate() const;   // whole kbit/s over the audio, truncated
};

} // namespace audio
