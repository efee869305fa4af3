#include "audio/Id3v1Tag.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::Id3v1Tag tag;
    tag.LoadFile(writeFuzzInput(data, size));
    // Lyrics3 sizes come from the file: the trailing size must stay within it when a block is present.
    if (tag.LyricsPresent && tag.TrailingSize() > static_cast<std::int64_t>(size))
        __builtin_trap();
    return 0;
}
