#pragma once
// MP4 audio (.m4a, AAC or ALAC): the sound track's mdhd and stsd in the moov box, the mdat
// payload, and the iTunes-style items of moov/udta/meta/ilst. Only box headers are read on the
// way to moov, wherever it stands. A fragmented file's length is where its last fragment (moof)
// ends, by that fragment's own start and sample durations.

#include "audio/StreamFacts.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class Mp4AudioFile : public StreamFacts<Mp4AudioFile> {
public:
    Mp4AudioFile() { Clear(); }

    void Clear();

    // In this format:
    //   Samples: per channel: the track's length at SampleRate
    //   AudioBytes: the payloads of the mdat boxes
    //   Genre: ©gen, else the ID3v1 genre that gnre names
    //   Date: ©day
    //   Comment: ©cmt

    std::uint32_t TimeScale = 0;     // mdhd: units per second of MediaDuration
    std::uint64_t MediaDuration = 0; // mdhd, and the fragments: the track's length in TimeScale units
    // "aac" (mp4a holding AAC, or not saying what), "mp3" (mp4a holding MPEG audio layer III),
    // "alac" (alac), empty for any other
    std::string Codec;

    double Duration() const;         // seconds; 0 when unknown

private:
    friend class StreamFacts<Mp4AudioFile>;
    bool readStream(AudioFile &file, std::int64_t length);
};

} // namespace audio
