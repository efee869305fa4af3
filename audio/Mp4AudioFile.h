#pragma once
// MP4 audio (.m4a, AAC or ALAC): the sound track's mdhd and stsd in the moov box, the mdat
// payload, and the iTunes-style items of moov/udta/meta/ilst. Only box headers are read on the
// way to moov, wherever it stands.

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class Mp4AudioFile {
public:
    Mp4AudioFile() { Clear(); }

    void Clear();
    // True when the file has a moov box with a sound track whose mdhd could be read; false
    // otherwise, also when the file cannot be opened. A damaged file never throws.
    bool LoadFile(const std::filesystem::path &FileName);
    bool LoadFile(audio::AudioFile &file);

    std::int64_t FileLength = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t Channels = 0;
    std::uint32_t TimeScale = 0;     // mdhd: units per second of MediaDuration
    std::uint64_t MediaDuration = 0; // mdhd: the track's length in TimeScale units
    std::uint64_t Samples = 0;       // per channel: the track's length at SampleRate
    std::int64_t AudioBytes = 0;     // the payloads of the mdat boxes
    std::string Codec;               // "aac" (mp4a), "alac" (alac), empty for any other
    std::string Genre;               // ©gen, else the ID3v1 genre that gnre names
    std::string Date;                // ©day
    std::string Comment;             // ©cmt

    double Duration() const;         // seconds; 0 when unknown
    std::uint32_t Bitrate() const;   // whole kbit/s over the mdat payload, truncated
};

} // namespace audio
