#include "audio/Id3v2Tag.h"
#include "fuzz/FuzzFile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    audio::Id3v2Tag tag;
    tag.LoadFile(writeFuzzInput(data, size));
    // A usable tag never ends beyond the file, and no text carries a NUL.
    if (tag.TagSize > static_cast<std::int64_t>(size))
        __builtin_trap();
    for (const std::string *text : {&tag.Title, &tag.Artist, &tag.Album, &tag.Genre, &tag.Comment, &tag.Year})
        if (std::memchr(text->data(), 0, text->size()))
            __builtin_trap();
    return 0;
}
