#include "audio/ApeTag.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::ApeTag tag;
    if (tag.LoadFile(writeFuzzInput(data, size)) && tag.TrailingSize > std::int64_t(size))
        __builtin_trap();   // the tag bytes lie within the file
    return 0;
}
