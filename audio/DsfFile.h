#pragma once
// DSF file (.dsf, DSD audio): the "DSD " and "fmt " chunks and the ID3v2 tag that the metadata
// pointer names.

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class DsfFile {
public:
    DsfFile() { Clear(); }
    void Clear();
    // True when the file starts with a "DSD " chunk followed by a whole "fmt " chunk.
    bool LoadFile(const std::filesystem::path &FileName);
    bool LoadFile(audio::AudioFile &file);

    std::int64_t FileLength = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t Channels = 0;
    std::uint64_t Samples = 0;       // one-bit samples per channel
    std::int64_t AudioBytes = 0;     // the samples' own bytes, without the last block's padding
    std::string Genre;               // the ID3v2 tag's, as the MP3 files' genre, year and comment
    std::string Date;
    std::string Comment;
    std::int64_t MetadataOffset = 0; // where the ID3v2 tag stands; 0 when the file has none

    double Duration() const;
    std::uint32_t Bitrate() const;
};

} // namespace audio
