#include "audio/Id3v2Tag.h"

#include "audio/ByteReader.h"
#include "audio/TagText.h"

#include <cstring>

namespace audio {

namespace {

// Frame IDs of versions 3 and 4, and of version 2, slot by slot.
struct FrameSlot {
    const char *id;
    const char *id22;
};
constexpr FrameSlot kFrames[Id3v2Tag::kSlotCount] = {
    {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TRCK", "TRK"}, {"TYER", "TYE"}, {"TCON", "TCO"},
    {"COMM", "COM"}, {"TCOM", "TCM"}, {"TENC", "TEN"}, {"TCOP", "TCR"}, {"TLAN", "TLA"}, {"WXXX", "WXX"},
    {"TDRC", "TOR"}, {"TOPE", "TOA"}, {"TIT1", "TT1"}, {"TOAL", "TOT"}, {"TSIZ", "TSI"},
};
enum Slot {
    kTitle, kArtist, kAlbum, kTrack, kYear, kGenre, kComment, kComposer, kEncoder, kRights,
    kLanguage, kLink, kRecordingTime, kOriginalArtist, kContentGroup, kOriginalAlbum, kSize,
};

enum Encoding : std::uint8_t { kLatin = 0, kUtf16 = 1, kUtf16BigEndian = 2, kUtf8 = 3 };

bool isUtf16(std::uint8_t encoding) { return encoding == kUtf16 || encoding == kUtf16BigEndian; }

// UTF-16 text: stops at the first unit 0, leaves out every unit whose low byte is 0xFF
// (which drops a byte-order mark). Encoding 1 text that starts with FE FF is big-endian.
std::string utf16Text(std::string_view bytes, bool bigEndian)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE
        && static_cast<unsigned char>(bytes[1]) == 0xFF)
        bigEndian = true;
    std::u16string units;
    bool terminated = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        const auto unit = static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
        if (unit == 0) {
            terminated = true;
            break;
        }
        if ((unit & 0xFF) == 0xFF)
            continue;
        units += unit;
    }
    // Without its terminator the text ran into the cap, which may have cut a surrogate pair.
    const std::u16string_view kept = terminated ? std::u16string_view(units) : withoutCutSurrogate(units);
    return std::string(trimmed(textFromUtf16(kept)));
}

// `cut`: the text runs to the end of the 500 bytes kept of its frame, so its last character
// may have been cut there.
std::string extract(std::string_view data, bool cut)
{
    if (data.empty())
        return {};
    const auto encoding = static_cast<std::uint8_t>(data[0]);
    if (isUtf16(encoding))
        return utf16Text(data.substr(1), encoding == kUtf16BigEndian);
    // The whole buffer: trimming removes the encoding byte and the zero fill after the text.
    const std::string_view text = trimmed(data);
    if (encoding != kUtf8)
        return textFromCp1251(text);
    if (cut) {
        const std::string_view whole = trimmed(withoutCutUtf8(data));
        if (isValidUtf8(whole))
            return textFromUtf8(whole);
    }
    return textFromUtf8(text);
}

bool runsToTheCap(std::string_view data)
{
    return data.size() >= Id3v2Tag::kFrameDataLimit && data.back() != '\0';
}

// The part of a described frame after the description's terminator, and the description.
struct Described {
    std::string_view description;
    std::string_view text;
};

Described splitDescription(std::string_view body, std::uint8_t encoding)
{
    if (isUtf16(encoding)) {
        for (std::size_t i = 0; i + 1 < body.size(); i += 2)
            if (body[i] == 0 && body[i + 1] == 0)
                return {body.substr(0, i), body.substr(i + 2)};
    } else {
        const std::size_t zero = body.find('\0');
        if (zero != std::string_view::npos)
            return {body.substr(0, zero), body.substr(zero + 1)};
    }
    return {{}, body};  // no terminator: nothing more is removed
}

bool hasTagId(const std::uint8_t *bytes) { return std::memcmp(bytes, "ID3", 3) == 0; }

} // namespace

std::int32_t id3v2TagSize(const std::uint8_t *header, std::int64_t fileLength)
{
    if (!hasTagId(header))
        return 0;
    std::int64_t size = std::int64_t(id3Size(header + 6)) + 10;
    if (header[5] & 0x10)
        size += 10;  // footer
    return size > fileLength ? 0 : static_cast<std::int32_t>(size);
}

std::string id3v2Text(std::string_view data) { return extract(data, runsToTheCap(data)); }

std::string id3v2DescribedText(std::string_view data, bool hasLanguage, std::string *description)
{
    if (data.empty())
        return {};
    const char encoding = data[0];
    const std::size_t skip = 1 + (hasLanguage ? 3 : 0);
    const std::string_view body = data.size() > skip ? data.substr(skip) : std::string_view();
    const Described parts = splitDescription(body, static_cast<std::uint8_t>(encoding));
    if (description)
        *description = extract(std::string(1, encoding) + std::string(parts.description), false);
    return extract(std::string(1, encoding) + std::string(parts.text), runsToTheCap(data));
}

void Id3v2Tag::Clear()
{
    TagPresent = false;
    Version = 0;
    TagSize = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    TrackNumber = 0;
    TrackText.clear();
    Year.clear();
    Genre.clear();
    Comment.clear();
    Composer.clear();
    Encoder.clear();
    RightsText.clear();
    Language.clear();
    Link.clear();
    SizeText.clear();
}

bool Id3v2Tag::LoadFile(const std::filesystem::path &FileName)
{
    Clear();
    AudioFile file;
    if (!file.open(FileName))
        return false;
    return LoadFile(file);
}

bool Id3v2Tag::LoadFile(AudioFile &file)
{
    Clear();
    std::array<std::uint8_t, 10> header{};
    if (!file.readExact(0, header))
        return false;
    if (!hasTagId(header.data()))
        return true;

    TagPresent = true;
    Version = header[3];
    TagSize = id3v2TagSize(header.data(), file.size());
    if (Version < 2 || Version > 4 || TagSize == 0)
        return true;

    std::array<std::optional<FrameData>, kSlotCount> slots;
    std::optional<FrameData> commentWithoutDescription;
    walkFrames(file, slots, commentWithoutDescription);

    auto text = [&](int slot) {
        return slots[slot] ? id3v2Text(std::string_view(slots[slot]->data(), kFrameDataLimit)) : std::string();
    };
    auto described = [&](const std::optional<FrameData> &data, bool hasLanguage) {
        return data ? id3v2DescribedText(std::string_view(data->data(), kFrameDataLimit), hasLanguage)
                    : std::string();
    };
    auto textOr = [&](int slot, int fallback) {
        std::string value = text(slot);
        return value.empty() ? text(fallback) : value;
    };

    Title = textOr(kTitle, kContentGroup);
    Artist = textOr(kArtist, kOriginalArtist);
    Album = textOr(kAlbum, kOriginalAlbum);
    TrackText = text(kTrack);
    TrackNumber = static_cast<std::int16_t>(numberBeforeSlash(TrackText));
    Year = text(kYear);
    if (Year.empty())
        Year = firstCharacters(text(kRecordingTime), 4);
    Genre = text(kGenre);
    if (const std::size_t paren = Genre.rfind(')'); paren != std::string::npos)
        Genre.erase(0, paren + 1);
    // iTunes adds "COMM" frames with descriptions (iTunNORM, ...) after the user's comment.
    Comment = described(commentWithoutDescription ? commentWithoutDescription : slots[kComment], true);
    Composer = text(kComposer);
    Encoder = text(kEncoder);
    RightsText = text(kRights);
    Language = text(kLanguage);
    Link = described(slots[kLink], false);
    SizeText = text(kSize);
    return true;
}

void Id3v2Tag::walkFrames(AudioFile &file, std::array<std::optional<FrameData>, kSlotCount> &slots,
                          std::optional<FrameData> &commentWithoutDescription)
{
    const bool v22 = Version == 2;
    const std::int64_t headerSize = v22 ? 6 : 10;
    const std::size_t idLength = v22 ? 3 : 4;
    const std::int64_t end = std::min<std::int64_t>(TagSize, file.size());

    // The extended header and unsynchronisation flags are not looked at: an extended header
    // does not start with a capital letter and ends the walk.
    std::int64_t position = 10;
    while (position < end) {
        std::array<std::uint8_t, 10> header{};
        if (!file.readExact(position, std::span(header.data(), static_cast<std::size_t>(headerSize))))
            return;
        if (header[0] < 'A' || header[0] > 'Z')
            return;
        std::uint32_t size;
        if (v22)
            size = be24(&header[3]);
        else if (Version == 4)
            size = id3Size(&header[4]);
        else
            size = be32(&header[4]);

        const std::int64_t dataPosition = position + headerSize;
        FrameData data{};
        const std::size_t wanted = std::min<std::size_t>(size, kFrameDataLimit);
        if (!file.readExact(dataPosition, std::span(reinterpret_cast<std::uint8_t *>(data.data()), wanted)))
            return;

        const bool skipped = !v22 && (header[9] & 0x80);
        const auto encoding = static_cast<std::uint8_t>(data[0]);
        if (!skipped && encoding <= kUtf8) {
            const std::string_view id(reinterpret_cast<const char *>(header.data()), idLength);
            for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
                if (id != (v22 ? kFrames[slot].id22 : kFrames[slot].id))
                    continue;
                slots[slot] = data;
                if (slot == kComment) {
                    std::string description;
                    id3v2DescribedText(std::string_view(data.data(), kFrameDataLimit), true, &description);
                    if (description.empty())
                        commentWithoutDescription = data;
                }
                break;
            }
        }
        position = dataPosition + size;
    }
}

} // namespace audio
