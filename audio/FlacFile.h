#pragma once
// FLAC file: the "fLaC" mark, STREAMINFO and VORBIS_COMMENT metadata blocks; an ID3v2 tag in
// front and an ID3v1 or APEv2 tag at the end are passed over.

#include "audio/StreamFacts.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class FlacFile : public StreamFacts<FlacFile> {
public:
    FlacFile() { Clear(); }

    void Clear();

    // In this format:
    //   Samples: per channel, 0 when the stream does not say
    //   AudioBytes: the file less its tags and metadata blocks

private:
    friend class StreamFacts<FlacFile>;
    bool readStream(AudioFile &file, std::int64_t length);
};

} // namespace audio
