#pragma once
// WMA file: the ASF header's audio format, maximum bitrate and text descriptors.

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class WmaFile {
public:
    WmaFile() { Clear(); }

    bool Valid;               // header read and plausible audio
    std::uint32_t FileLength;
    std::uint8_t Channels;
    std::uint32_t SampleRate;
    double Duration;          // seconds
    std::int32_t Bitrate;     // kbit/s
    std::string Title;
    std::string Artist;
    std::string Album;
    std::int32_t TrackNumber;
    std::string Year;
    std::string Genre;
    std::string Comment;

    void Clear();
    // False when the file cannot be opened or the header runs past its end; true otherwise,
    // also for a file that is not usable audio (Valid false).
    bool LoadFile(const std::filesystem::path &FileName);
    // The same over a file opened already (false when it is not open).
    bool LoadFile(audio::AudioFile &file);
};

} // namespace audio
