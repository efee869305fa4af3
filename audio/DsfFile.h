#pragma once
// DSF file (.dsf, DSD audio): the "DSD " and "fmt " chunks and the ID3v2 tag that the metadata
// pointer names.

#include "audio/StreamFacts.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class DsfFile : public StreamFacts<DsfFile> {
public:
    DsfFile() { Clear(); }
    void Clear();

    // In this format:
    //   Samples: one-bit samples per channel
    //   AudioBytes: the samples' own bytes, without the last block's padding
    //   Genre: the ID3v2 tag's, as the MP3 files' genre, year and comment

    std::int64_t MetadataOffset = 0; // where the ID3v2 tag stands; 0 when the file has none

private:
    friend class StreamFacts<DsfFile>;
    bool readStream(AudioFile &file, std::int64_t length);
};

} // namespace audio
