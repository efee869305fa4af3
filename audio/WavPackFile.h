#pragma once
// WavPack file (.wv): the first block's header and metadata (samples, rate, channels), and the
// APE tag at the end.

#include "audio/StreamFacts.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class WavPackFile : public StreamFacts<WavPackFile> {
public:
    WavPackFile() { Clear(); }
    void Clear();

    // In this format:
    //   SampleRate: DSD streams: the one-bit samples' rate, as DSF gives it
    //   Samples: per channel (DSD: one-bit samples)
    //   AudioBytes: the file less its tags

    std::uint16_t Version = 0;       // the stream version, 0x402 to 0x410

private:
    friend class StreamFacts<WavPackFile>;
    bool readStream(AudioFile &file, std::int64_t length);
};

} // namespace audio
