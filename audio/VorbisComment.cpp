/*
 * Decodes a Vorbis comment block into an optional vendor string and one text slot per known name.
 * The read walks the length-prefixed entries, copies the start of each into a fixed buffer, trims
 * it and passes it on to be split at its first "=" and stored by name. Nothing is reset when a
 * read starts, so each block needs a fresh object. Paired names are stored apart, and the choice
 * between them is made when the value is asked for.
 */
#include "audio/VorbisComment.h"

#include "audio/ByteReader.h"
#include "audio/TagText.h"

#include <string_view>

namespace audio {

namespace {

constexpr std::size_t kCommentBuffer = 250;

// Must stay in the order of the Field enum, as the index matched here is the slot written.
constexpr std::string_view kNames[VorbisComment::FieldCount] = {
    "TITLE", "ARTIST", "ALBUM", "TRACKNUMBER", "DATE", "GENRE", "COMMENT", "PERFORMER", "DESCRIPTION",
};

// UTF-8 as the comment reader decodes it: a lead byte with bit 5 set starts three bytes, other
// lead bytes two, and 11110xxx four. A bad follower or a cut sequence ends the text there.
std::string decodeUtf8(std::string_view bytes)
{
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length;
        char32_t ch;
        if ((lead & 0xF8) == 0xF0) {
            length = 4;
            ch = lead & 0x07;
        } else if (lead & 0x20) {
            length = 3;
            ch = lead & 0x0F;
        } else {
            length = 2;
            ch = lead & 0x1F;
        }
        // A character split by the 250-byte cap ends the text here; what was decoded before it is
        // kept.
        if (i + length > bytes.size())
            break;
        bool valid = true;
        for (std::size_t k = 1; k < length && valid; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            // For C3 A9 the lead leaves 3, and the follower gives 3 << 6 | 0x29 = 0xE9.
            ch = ch << 6 | (next & 0x3F);
        }
        if (!valid)
            break;
        appendUtf8(out, ch);
        i += length;
    }
    return joinValues(out);
}

} // namespace

void VorbisComment::handle(std::string_view text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        if (!vendor_)
            vendor_ = textFromUtf8(text);
        return;
    }
    const std::string name = upperAscii(text.substr(0, equals));
    for (int field = 0; field < FieldCount; ++field)
        if (name == kNames[field]) {
            fields_[field] = decodeUtf8(trimmed(text.substr(equals + 1)));
            return;
        }
}

void VorbisComment::read(FilePieces &bytes, std::int64_t position)
{
    bool failed = false;
    const auto le32At = [&](std::int64_t at) {
        std::array<std::uint8_t, 4> number{};
        // Once a read falls short the flag stays set and later calls read nothing.
        failed = failed || bytes.readAt(at, number) != number.size();
        return le32(number.data());
    };
    std::uint32_t count = 0;
    for (std::uint64_t i = 0;; ++i) {
        const std::uint32_t length = le32At(position);
        if (failed)
            return;
        const std::int64_t start = position + 4;
        std::array<std::uint8_t, kCommentBuffer> buffer{};
        bytes.readAt(start, std::span(buffer.data(), std::min<std::size_t>(length, kCommentBuffer)));
        handle(trimmed(std::string_view(reinterpret_cast<const char *>(buffer.data()), buffer.size())));
        // Steps over the full stored length, not just the part kept, to reach the next entry.
        position = start + length;
        if (i == 0) {
            count = le32At(position);
            position += 4;
            if (failed)
                return;
        }
        // Pass 0 is the vendor string, so a count of 2 takes passes 0, 1 and 2, and a count of 0
        // stops here at once.
        if (i + 1 > count)
            return;
    }
}

std::string VorbisComment::artist() const
{
    return fields_[Artist].empty() ? fields_[Performer] : fields_[Artist];
}

std::string VorbisComment::comment() const
{
    return fields_[Comment].empty() ? fields_[Description] : fields_[Comment];
}

} // namespace audio
