#pragma once
// What every reader of the newer formats (FLAC, M4A, Opus, WavPack, Monkey's Audio, DSF) gives the
// folder probe: the stream's length, the audio's own bytes and the texts a row takes. The readers
// differ only in how they find these, so the fields, the bitrate and the start of a read (the
// results cleared, the file opened or found open) are written once, here.

#include "audio/AverageBitrate.h"
#include "audio/ByteReader.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

// `Reader` derives from StreamFacts<Reader> and gives Clear() (calling clearFacts()) and a private
// readStream(AudioFile &, length), which reads a file that opened into results just cleared
// (StreamFacts<Reader> its friend); a reader whose stream keeps time otherwise than by its sample
// rate gives its own Duration().
template <class Reader>
class StreamFacts {
public:
    std::int64_t FileLength = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t Channels = 0;
    std::uint64_t Samples = 0;       // per channel, as the stream declares it
    std::int64_t AudioBytes = 0;     // the audio's own bytes, which the bitrate is taken over
    std::string Genre;               // UTF-8, values joined with " / "
    std::string Date;                // the date or year text as stored
    std::string Comment;

    // True when the file holds the reader's stream and its header could be read; false otherwise,
    // also when the file cannot be opened. A damaged file never throws.
    bool LoadFile(const std::filesystem::path &FileName)
    {
        return loadFileByName(static_cast<Reader &>(*this), FileName);
    }
    // The same for a file opened already (or not: then false); the results of the file before
    // are cleared either way.
    bool LoadFile(AudioFile &file)
    {
        Reader &reader = static_cast<Reader &>(*this);
        reader.Clear();
        return file.isOpen() && reader.readStream(file, file.size());
    }

    // Seconds; 0 when unknown.
    double Duration() const { return SampleRate > 0 ? double(Samples) / SampleRate : 0.0; }
    // Whole kbit/s over the audio's own bytes, truncated.
    std::uint32_t Bitrate() const
    {
        return averageKbitPerSecond(AudioBytes, static_cast<const Reader &>(*this).Duration());
    }

protected:
    StreamFacts() = default;
    void clearFacts()
    {
        FileLength = 0;
        SampleRate = 0;
        Channels = 0;
        Samples = 0;
        AudioBytes = 0;
        Genre.clear();
        Date.clear();
        Comment.clear();
    }
};

} // namespace audio
