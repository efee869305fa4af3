/*
 * Walks Ogg pages by their headers and segment tables, without decoding what they carry.
 * readOggPage is the single step: it finds where a page ends, and the two walkers go from end to
 * end, passing over pages with another serial number. lastOggGranule instead scans raw bytes
 * backwards, as it has no page start to walk from.
 */
#include "audio/OggPages.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace audio {

// Fills page as it goes, so its contents count only on true. Segments of 255, 255 and 10 bytes in
// a page at 0 give dataStart 30 and end 550. The end is always past the start, which keeps the
// walkers moving.
bool readOggPage(AudioFile &file, std::int64_t at, OggPage &page)
{
    std::array<std::uint8_t, kOggPageFixedHeader> header{};
    if (!file.readExact(at, header) || std::memcmp(header.data(), "OggS", 4) != 0)
        return false;
    page.start = at;
    page.flags = header[5];
    page.granule = le64(&header[6]);
    page.serial = le32(&header[14]);
    page.segmentCount = header[26];
    if (!file.readExact(at + std::int64_t(kOggPageFixedHeader), std::span(page.segments.data(), page.segmentCount)))
        return false;
    page.dataStart = at + std::int64_t(kOggPageFixedHeader) + page.segmentCount;
    std::int64_t body = 0;
    for (std::size_t i = 0; i < page.segmentCount; ++i)
        body += page.segments[i];
    page.end = page.dataStart + body;
    return true;
}

FilePieces oggPacket(AudioFile &file, std::int64_t pageStart, std::int64_t fallbackStart)
{
    FilePieces packet(file);
    std::array<std::uint8_t, kOggPageFixedHeader> header{};
    if (!file.readExact(pageStart, header) || std::memcmp(header.data(), "OggS", 4) != 0) {
        packet.add(fallbackStart, file.size() - fallbackStart);
        return packet;
    }
    const std::uint32_t serial = le32(&header[14]);
    OggPage page;
    bool first = true;
    for (std::int64_t at = pageStart; at >= 0 && at < file.size(); at = page.end) {
        if (!readOggPage(file, at, page))
            break;
        // The loop still steps to page.end here, so a foreign page is skipped whole.
        if (page.serial != serial)
            continue;
        // A page of the stream that does not continue the packet leaves it cut here.
        if (!first && (page.flags & 1) == 0)
            break;
        first = false;
        std::int64_t length = 0;
        bool ended = false;
        for (std::size_t i = 0; i < page.segmentCount && !ended; ++i) {
            // Adds up lengths to the first segment under 255: with 255, 255, 40, 100 the piece is
            // 550 bytes and the last 100 belong to the next packet. A packet whose length is a
            // multiple of 255 ends with a segment of 0.
            length += page.segments[i];
            ended = page.segments[i] < 255;
        }
        packet.add(page.dataStart, length);
        if (ended)
            break;
    }
    return packet;
}

std::optional<std::int64_t> oggHeaderPagesEnd(AudioFile &file, std::int64_t firstPage, int packets)
{
    OggPage page;
    if (!readOggPage(file, firstPage, page))
        return std::nullopt;
    const std::uint32_t serial = page.serial;
    int ended = 0;
    for (std::int64_t at = firstPage; at < file.size(); at = page.end) {
        if (!readOggPage(file, at, page) || page.end > file.size())
            return std::nullopt;
        if (page.serial != serial)
            continue;
        // Each segment under 255 closes one packet. A first page closing one packet and a second
        // closing two reach 3, and the second page's end is returned.
        for (std::size_t i = 0; i < page.segmentCount; ++i)
            ended += page.segments[i] < 255 ? 1 : 0;
        if (ended >= packets)
            return page.end;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> lastOggGranule(AudioFile &file, std::int64_t from, std::int64_t to,
                                            std::optional<std::uint32_t> serial)
{
    from = std::max<std::int64_t>(from, 0);
    if (to < from)
        return std::nullopt;
    // Reads 27 bytes past `to`, so that a header starting exactly there is still complete.
    const std::int64_t end = std::min(to + std::int64_t(kOggPageFixedHeader), file.size());
    if (end <= from)
        return std::nullopt;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(end - from));
    tail.resize(file.readAt(from, tail));
    const auto got = static_cast<std::int64_t>(tail.size());
    // The zeros let the granule be read from a header cut off by the file's end without leaving
    // the buffer.
    tail.resize(tail.size() + kOggPageFixedHeader, 0);
    // Starts no later than got - 4, so the mark itself is matched on bytes really read; with fewer
    // than four the loop does not run.
    for (std::int64_t at = std::min(to - from, got - 4); at >= 0; --at) {
        const std::uint8_t *page = &tail[static_cast<std::size_t>(at)];
        if (std::memcmp(page, "OggS", 4) != 0)
            continue;
        // A serial number is compared only when the whole header was read, never against the added
        // zeros.
        if (serial && (page[4] != 0 || at + std::int64_t(kOggPageFixedHeader) > got || le32(&page[14]) != *serial))
            continue;
        return le64(&page[6]);
    }
    return std::nullopt;
}

} // namespace audio
