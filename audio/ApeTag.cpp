#include "audio/ApeTag.h"

#include "audio/ByteReader.h"
#include "audio/Id3v1Tag.h"
#include "audio/TagText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace audio {

namespace {

constexpr std::uint32_t kHasHeader = 0x80000000u;
constexpr std::size_t kKeyLimit = 256;          // keys are 2 to 255 ASCII characters and a zero
constexpr std::int64_t kItemHeader = 8;         // value size and item flags
constexpr std::uint32_t kTypeMask = 0x6;        // item flags bits 1 and 2: 0 is UTF-8 text

bool isApeTagId(const std::uint8_t *bytes) { return std::memcmp(bytes, "APETAGEX", 8) == 0; }

bool sameKey(std::string_view key, std::string_view name)
{
    return key.size() == name.size() && upperAscii(key) == upperAscii(name);
}

} // namespace

void ApeTag::Clear()
{
    TagPresent = false;
    Version = 0;
    TagStart = 0;
    TagSize = 0;
    TrailingSize = 0;
    ItemCount = 0;
    Genre.clear();
    Year.clear();
    Comment.clear();
}

bool ApeTag::LoadFile(const std::filesystem::path &FileName) { return loadFileByName(*this, FileName); }

bool ApeTag::LoadFile(AudioFile &file)
{
    Clear();
    if (!file.isOpen())
        return false;
    Id3v1Tag id3v1;
    id3v1.LoadFile(file);
    const std::int64_t end = file.size() - id3v1.TrailingSize();
    TrailingSize = id3v1.TrailingSize();
    if (end < kFooterSize)
        return true;

    std::array<std::uint8_t, kFooterSize> footer{};
    if (!file.readExact(end - kFooterSize, footer) || !isApeTagId(footer.data()))
        return true;
    const std::uint32_t version = le32(&footer[8]);
    const std::uint32_t size = le32(&footer[12]);   // items and footer, not the header
    const std::uint32_t flags = le32(&footer[20]);
    if (size < kFooterSize || std::int64_t(size) > end)
        return true;

    std::int64_t start = end - size;
    // Version 1 tags have no header; a header the flags announce but the bytes do not hold is
    // not counted, so that no audio is taken for it.
    if (version >= 2000 && (flags & kHasHeader) && start >= kFooterSize) {
        std::array<std::uint8_t, kFooterSize> header{};
        if (file.readExact(start - kFooterSize, header) && isApeTagId(header.data()))
            start -= kFooterSize;
    }

    TagPresent = true;
    Version = version;
    ItemCount = le32(&footer[16]);
    TagStart = start;
    TagSize = end - start;
    TrailingSize += TagSize;
    readItems(file, end - size, end - kFooterSize);
    return true;
}

// Items follow each other from `start` to `end`. The walk stops at the footer's count, at an item
// that would run past `end` and at a key without its zero, so a false count costs nothing: every
// item takes at least ten bytes.
void ApeTag::readItems(AudioFile &file, std::int64_t start, std::int64_t end)
{
    std::int64_t position = start;
    for (std::uint32_t item = 0; item < ItemCount && end - position > kItemHeader; ++item) {
        std::array<std::uint8_t, kItemHeader + kKeyLimit> head{};
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(end - position, head.size()));
        if (file.readAt(position, std::span(head.data(), wanted)) != wanted)
            return;
        const std::uint32_t valueSize = le32(&head[0]);
        const std::uint32_t itemFlags = le32(&head[4]);
        const char *keyStart = reinterpret_cast<const char *>(head.data() + kItemHeader);
        const std::string_view keyBytes(keyStart, wanted - kItemHeader);
        const std::size_t keyLength = keyBytes.find('\0');
        if (keyLength == std::string_view::npos || keyLength == 0)
            return;
        const std::int64_t valueStart = position + kItemHeader + std::int64_t(keyLength) + 1;
        if (std::int64_t(valueSize) > end - valueStart)
            return;
        position = valueStart + valueSize;

        const std::string_view key = keyBytes.substr(0, keyLength);
        std::string *slot = sameKey(key, "Genre") ? &Genre
                            : sameKey(key, "Year") ? &Year
                            : sameKey(key, "Comment") ? &Comment
                                                      : nullptr;
        // Version 1 has no item types; binary items and links of version 2 are not texts.
        if (!slot || (Version >= 2000 && (itemFlags & kTypeMask) != 0))
            continue;
        std::string value(std::min<std::size_t>(valueSize, kValueLimit), '\0');
        if (!file.readExact(valueStart, std::span(reinterpret_cast<std::uint8_t *>(value.data()), value.size())))
            return;
        // A value kept only in part may end inside a character.
        const std::string_view kept = valueSize > kValueLimit ? withoutCutUtf8(value) : std::string_view(value);
        *slot = textFromUtf8(kept);
    }
}

} // namespace audio
