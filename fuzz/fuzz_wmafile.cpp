/*
 * Loads each input as WMA; Valid, not the load's result, decides whether channels and bitrate are
 * checked.
 */
#include "audio/WmaFile.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::WmaFile wma;
    wma.LoadFile(writeFuzzInput(data, size));
    if (wma.Valid && (wma.Channels < 1 || wma.Channels > 2 || wma.Bitrate > 320))
        __builtin_trap();
    return 0;
}
