#pragma once
// Monkey's Audio file (.ape): the descriptor and header of version 3.98 and later, or the older
// header, and the APE tag at the end.

#include "audio/StreamFacts.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class MonkeysAudioFile : public StreamFacts<MonkeysAudioFile> {
public:
    MonkeysAudioFile() { Clear(); }
    void Clear();

    // In this format:
    //   Samples: per channel ("blocks")
    //   AudioBytes: the file less its tags, header, seek table and WAV header

    std::uint16_t Version = 0;       // 3990 for 3.99
    std::uint16_t CompressionLevel = 0;
    std::uint32_t BlocksPerFrame = 0;
    std::uint32_t FinalFrameBlocks = 0;
    std::uint32_t TotalFrames = 0;

private:
    friend class StreamFacts<MonkeysAudioFile>;
    bool readStream(AudioFile &file, std::int64_t length);
};

} // namespace audio
