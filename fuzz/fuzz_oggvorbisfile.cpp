/*
 * Parses each input as Ogg Vorbis, then asks for duration and bitrate if loading succeeded.
 */
#include "audio/OggVorbisFile.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::OggVorbisFile ogg;
    if (ogg.LoadFile(writeFuzzInput(data, size))) {
        (void)ogg.Duration();
        (void)ogg.Bitrate();
    }
    return 0;
}
