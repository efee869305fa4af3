/*
 * Loads each input as an MP4 file, asking for duration and bitrate only after a successful load.
 */
#include "audio/Mp4AudioFile.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::Mp4AudioFile reader;
    if (reader.LoadFile(writeFuzzInput(data, size))) {
        (void)reader.Duration();
        (void)reader.Bitrate();
    }
    return 0;
}
