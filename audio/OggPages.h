#pragma once
// Ogg pages, as the Ogg readers (Vorbis, Opus) walk them: one page's header, one packet read across
// the pages that hold it, the end of a stream's header pages and the granule position of the last page.

#include "audio/ByteReader.h"

#include <array>
#include <cstdint>
#include <optional>

namespace audio {

constexpr std::size_t kOggPageFixedHeader = 27;     // "OggS" to the segment count
constexpr std::size_t kOggPageLargestHeader = 282;  // with the largest segment table

struct OggPage {
    std::int64_t start = 0;
    std::int64_t dataStart = 0;   // after the segment table
    std::int64_t end = 0;         // after the page's body
    std::uint8_t flags = 0;       // 1: continues a packet of the page before
    std::uint64_t granule = 0;
    std::uint32_t serial = 0;
    std::uint8_t segmentCount = 0;
    std::array<std::uint8_t, 255> segments{};
};

// The page whose header starts at `at`; false when "OggS" is not there or the file ends within the
// header. The page's body may still run past the end of the file.
bool readOggPage(AudioFile &file, std::int64_t at, OggPage &page);

// The packet that begins with the data of the page at `pageStart`, as the segment tables lay it out:
// it ends at its first segment shorter than 255 bytes; when a page ends with a full segment it goes
// on in the stream's next page that continues it (pages of other streams in between are passed over).
// Where no page header is found at `pageStart`, the packet is the plain bytes from `fallbackStart`
// to the end of the file.
FilePieces oggPacket(AudioFile &file, std::int64_t pageStart, std::int64_t fallbackStart);

// The end of the page on which the `packets`-th packet of the stream whose first page is at
// `firstPage` ends: where its header packets end and its audio begins. Nothing when the pages break
// off before.
std::optional<std::int64_t> oggHeaderPagesEnd(AudioFile &file, std::int64_t firstPage, int packets);

// The granule position of the last page whose "OggS" starts between `from` and `to`, searched
// backwards, in one read. With a serial number, only a version 0 page of that stream counts. Bytes
// of the granule past the end of the file read as zero. Nothing when no page is found.
std::optional<std::uint64_t> lastOggGranule(AudioFile &file, std::int64_t from, std::int64_t to,
                                            std::optional<std::uint32_t> serial = std::nullopt);

} // namespace audio
