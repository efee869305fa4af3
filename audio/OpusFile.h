#pragma once
// Opus in Ogg (.opus): the OpusHead and OpusTags header packets and the granule position of the
// last page. An ID3v2 tag in front of the stream is passed over, as for Ogg Vorbis.

#include "audio/StreamFacts.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class OpusFile : public StreamFacts<OpusFile> {
public:
    OpusFile() { Clear(); }

    void Clear();

    // In this format:
    //   SampleRate: the input's rate as OpusHead notes it; the stream itself runs at 48 kHz
    //   Samples: the last page's granule less the pre-skip, 48 kHz samples
    //   AudioBytes: the file less the pages of the two header packets

    std::uint16_t PreSkip = 0;       // 48 kHz samples the decoder drops at the start

    double Duration() const;         // seconds; 0 when unknown

private:
    friend class StreamFacts<OpusFile>;
    bool readStream(AudioFile &file, std::int64_t length);
};

} // namespace audio
