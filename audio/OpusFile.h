#pragma once
// Opus in Ogg (.opus): the OpusHead and OpusTags header packets and the granule position of the
// last page. An ID3v2 tag in front of the stream is passed over, as for Ogg Vorbis.

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class OpusFile {
public:
    OpusFile() { Clear(); }

    void Clear();
    // True when the file's first Ogg page holds an OpusHead packet; false otherwise, also when the
    // file cannot be opened. A damaged file never throws.
    bool LoadFile(const std::filesystem::path &FileName);
    bool LoadFile(audio::AudioFile &file);

    std::int64_t FileLength = 0;
    std::uint32_t SampleRate = 0;    // the input's rate as OpusHead notes it; the stream itself runs at 48 kHz
    std::uint16_t Channels = 0;
    std::uint16_t PreSkip = 0;       // 48 kHz samples the decoder drops at the start
    std::uint64_t Samples = 0;       // the last page's granule less the pre-skip, 48 kHz samples
    std::int64_t AudioBytes = 0;     // the file less the pages of the two header packets
    std::string Genre;
    std::string Date;
    std::string Comment;

    double Duration() const;         // seconds; 0 when unknown
    std::uint32_t Bitrate() const;   // whole kbit/s over the audio, truncated
};

} // namespace audio
