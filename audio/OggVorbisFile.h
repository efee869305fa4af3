#pragma once
// Ogg Vorbis file: identification and comment headers, and the granule position of the last page.

#include "audio/AudioError.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class OggVorbisFile {
public:
    OggVorbisFile() { Clear(); }

    std::int32_t FileLength;
    std::uint8_t Channels;
    std::int32_t SampleRate;
    std::uint16_t NominalBitrate;  // kbit/s
    std::int32_t Samples;          // low 32 bits of the last page's granule position
    std::int32_t ID3v2Size;        // bytes of an ID3v2 tag in front of the stream
    std::int32_t HeaderPagesSize;  // bytes of the pages of the three header packets; 0 when they break off
    std::string Title;
    std::string Artist;
    std::string Album;
    std::uint16_t TrackNumber;
    std::string Date;
    std::string Genre;
    std::string Comment;
    std::string Vendor;

    void Clear();
    // True when the file holds an Ogg page whose first packet is a Vorbis identification header.
    // Throws FileOpenError when the file cannot be opened.
    bool LoadFile(const std::filesystem::path &FileName);
    // The same over a file opened already; throws FileOpenError when it is not open.
    bool LoadFile(audio::AudioFile &file, const std::filesystem::path &FileName);

    double Duration() const;         // seconds
    // Average kbit/s over the audio: the stream less its header pages, so a cover picture in the
    // comment header does not count.
    std::uint16_t Bitrate() const;
    std::int64_t AudioBytes() const { return std::int64_t(FileLength) - ID3v2Size - HeaderPagesSize; }
};

} // namespace audio
