/*
 * Loads each input as Opus; the duration and bitrate are discarded, since no range is asserted
 * here.
 */
#include "audio/OpusFile.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::OpusFile reader;
    if (reader.LoadFile(writeFuzzInput(data, size))) {
        (void)reader.Duration();
        (void)reader.Bitrate();
    }
    return 0;
}
