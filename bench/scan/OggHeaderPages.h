#pragma once
// Bytes of the pages of an Ogg Vorbis stream's three header packets (identification, comment,
// setup), which the list's bitrate leaves out: walked in the file's first bytes, 0 when the pages
// do not end within them.

#include <cstddef>
#include <cstdint>
#include <cstring>

inline std::uint64_t oggHeaderPagesBytes(const unsigned char *head, std::size_t size)
{
    std::size_t at = 0;
    int packets = 0;
    while (at + 27 <= size && std::memcmp(head + at, "OggS", 4) == 0) {
        const std::size_t segments = head[at + 26];
        if (at + 27 + segments > size)
            return 0;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += head[at + 27 + i];
            packets += head[at + 27 + i] < 255 ? 1 : 0;
        }
        at += 27 + segments + body;
        if (packets >= 3)
            return at <= size ? at : 0;
    }
    return 0;
}
