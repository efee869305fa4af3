/*
 * Feeds each input to the DSF reader as a file and traps when a successful load reports audio
 * bytes outside the input's size.
 */
#include "audio/DsfFile.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::DsfFile reader;
    if (reader.LoadFile(writeFuzzInput(data, size))) {
        // The audio's bytes lie within the file.
        if (reader.AudioBytes < 0 || reader.AudioBytes > std::int64_t(size))
            __builtin_trap();
        (void)reader.Duration();
        (void)reader.Bitrate();
    }
    return 0;
}
