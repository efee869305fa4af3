/*
 * Checks that a frame found in the input starts inside it, with four bytes to spare.
 */
#include "audio/MpegAudioStream.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::MpegAudioStream mpeg;
    mpeg.LoadFile(writeFuzzInput(data, size));
    (void)mpeg.Bitrate();
    // For 100 bytes, AudioStart 96 passes and 97 traps.
    if (mpeg.Frame.Found && (mpeg.AudioStart < 0 || mpeg.AudioStart + 4 > static_cast<std::int64_t>(size)))
        __builtin_trap();
    return 0;
}
