#include "audio/Id3v2Tag.h"

#include "audio/ByteReader.h"
#include "audio/Id3v2FrameData.h"
#include "audio/TagText.h"

#include <algorithm>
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

// `text`: a frame's data after its encoding byte. `cut`: the text runs to the end of the 500
// bytes kept of its frame, so its last character may have been cut there.
std::string extract(std::uint8_t encoding, std::string_view text, bool cut)
{
    if (isUtf16(encoding))
        return utf16Text(text, encoding == kUtf16BigEndian);
    // Trimming removes the zero fill after the text.
    const std::string_view kept = trimmed(text);
    if (encoding != kUtf8)
        return textFromCp1251(kept);
    if (cut) {
        const std::string_view whole = trimmed(withoutCutUtf8(text));
        if (isValidUtf8(whole))
            return textFromUtf8(whole);
    }
    return textFromUtf8(kept);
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

// A "COMM" or "WXXX" frame's data split after its encoding byte and language code.
Described describedParts(std::string_view data, bool hasLanguage)
{
    const std::size_t skip = 1 + (hasLanguage ? 3 : 0);
    const std::string_view body = data.size() > skip ? data.substr(skip) : std::string_view();
    return splitDescription(body, static_cast<std::uint8_t>(data[0]));
}

bool hasTagId(const std::uint8_t *bytes) { return std::memcmp(bytes, "ID3", 3) == 0; }

bool isFrameIdCharacter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether a 2.4 frame that ends at `next` ends where a frame may: at the end of the frames, in
// the padding (zero bytes), or where the next frame's header begins.
bool landsOnFrame(Id3v2Source &source, std::int64_t next, std::int64_t framesEnd)
{
    if (next == framesEnd)
        return true;
    if (next > framesEnd)
        return false;
    std::array<std::uint8_t, 10> bytes{};
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(bytes.size(), framesEnd - next));
    if (!source.readExact(next, std::span(bytes.data(), length)))
        return false;
    if (std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length), [](std::uint8_t b) { return b == 0; }))
        return true;
    return length == bytes.size() && std::all_of(bytes.begin(), bytes.begin() + 4, isFrameIdCharacter);
}

// Whether every frame of a 2.4 tag, its size read as a plain number, ends where a frame may.
bool plainSizesHold(Id3v2Source &source, std::int64_t framesEnd)
{
    std::int64_t position = 10;
    while (position < framesEnd) {
        std::array<std::uint8_t, 10> header{};
        if (!source.readExact(position, header))
            return false;
        if (header[0] == 0)
            return true;   // the padding
        const std::int64_t next = position + 10 + be32(&header[4]);
        if (!landsOnFrame(source, next, framesEnd))
            return false;
        position = next;
    }
    return true;
}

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

std::int64_t id3v2TagEnd(AudioFile &file)
{
    std::array<std::uint8_t, 10> header{};
    file.readExact(0, header);
    return id3v2TagSize(header.data(), file.size());
}

std::string id3v2Text(std::string_view data)
{
    if (data.empty())
        return {};
    return extract(static_cast<std::uint8_t>(data[0]), data.substr(1), runsToTheCap(data));
}

std::string id3v2DescribedText(std::string_view data, bool hasLanguage, std::string *description)
{
    if (data.empty())
        return {};
    const auto encoding = static_cast<std::uint8_t>(data[0]);
    const Described parts = describedParts(data, hasLanguage);
    if (description)
        *description = extract(encoding, parts.description, false);
    return extract(encoding, parts.text, runsToTheCap(data));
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

bool Id3v2Tag::LoadFile(const std::filesystem::path &FileName) { return loadFileByName(*this, FileName); }

bool Id3v2Tag::LoadFile(AudioFile &file) { return LoadFile(file, 0); }

bool Id3v2Tag::LoadFile(AudioFile &file, std::int64_t offset)
{
    Clear();
    std::array<std::uint8_t, 10> header{};
    if (offset < 0 || !file.readExact(offset, header))
        return false;
    if (!hasTagId(header.data()))
        return true;

    TagPresent = true;
    Version = header[3];
    TagSize = id3v2TagSize(header.data(), file.size() - offset);
    if (Version < 2 || Version > 4 || TagSize == 0)
        return true;

    Slots slots;
    walkFrames(file, offset, header[5], slots);

    auto dataText = [](const FrameData &data) { return std::string_view(data.data(), kFrameDataLimit); };
    auto text = [&](int slot) { return slots.found[slot] ? id3v2Text(dataText(slots.data[slot])) : std::string(); };
    auto described = [&](int slot, bool hasLanguage) {
        return slots.found[slot] ? id3v2DescribedText(dataText(slots.data[slot]), hasLanguage) : std::string();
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
    Comment = slots.commentWithoutDescriptionFound
                  ? id3v2DescribedText(dataText(slots.commentWithoutDescription), true)
                  : described(kComment, true);
    Composer = text(kComposer);
    Encoder = text(kEncoder);
    RightsText = text(kRights);
    Language = text(kLanguage);
    Link = described(kLink, false);
    SizeText = text(kSize);
    return true;
}

void Id3v2Tag::walkFrames(AudioFile &file, std::int64_t tagStart, std::uint8_t tagFlags, Slots &slots)
{
    const bool unsynchronised = tagFlags & 0x80;
    // Positions from here on count from the tag's start.
    const std::int64_t room = file.size() - tagStart;
    Id3v2FileSource direct(file, tagStart);
    // Before version 2.4 unsynchronisation covers the frame headers too, so the whole tag is
    // decoded as it is walked; in 2.4 it is a matter of each frame's data.
    std::optional<Id3v2ResynchronisedSource> decoded;
    Id3v2Source &source = unsynchronised && Version < 4 ? decoded.emplace(file, std::min<std::int64_t>(TagSize, room), tagStart)
                                                          : static_cast<Id3v2Source &>(direct);
    const bool footer = Version == 4 && (tagFlags & 0x10);
    const Extent extent{std::min<std::int64_t>(TagSize, room),
                          std::min<std::int64_t>(TagSize - (footer ? 10 : 0), room), unsynchronised};
    if (!walkFrames(source, extent, SizeForm::AsWritten, slots)) {
        slots.clear();
        walkFrames(source, extent, SizeForm::Plain, slots);
    }
}

bool Id3v2Tag::walkFrames(Id3v2Source &source, const Extent &extent, SizeForm sizes, Slots &slots)
{
    const bool v22 = Version == 2;
    const std::int64_t headerSize = v22 ? 6 : 10;
    const std::size_t idLength = v22 ? 3 : 4;
    const std::int64_t end = extent.walkEnd;
    const std::int64_t framesEnd = extent.framesEnd;

    // The extended header flag is not looked at: an extended header does not start with a
    // capital letter and ends the walk.
    std::int64_t position = 10;
    bool plainSizesTried = false;
    while (position < end) {
        std::array<std::uint8_t, 10> header{};
        if (!source.readExact(position, std::span(header.data(), static_cast<std::size_t>(headerSize))))
            return true;
        if (header[0] < 'A' || header[0] > 'Z')
            return true;
        std::uint32_t size;
        if (v22)
            size = be24(&header[3]);
        else if (Version == 4 && sizes == SizeForm::AsWritten)
            size = id3Size(&header[4]);
        else
            size = be32(&header[4]);
        const std::int64_t dataPosition = position + headerSize;

        // A well-known writer put plain numbers into 2.4 frame sizes for years: where the
        // synchsafe reading leads off the frames and the plain one holds for the whole tag,
        // the tag is walked again with plain sizes.
        // The whole tag is tried once: a tag damaged elsewhere is not tried again at every frame.
        if (Version == 4 && sizes == SizeForm::AsWritten && !plainSizesTried && be32(&header[4]) != size
            && !landsOnFrame(source, dataPosition + size, framesEnd)) {
            plainSizesTried = true;
            if (plainSizesHold(source, framesEnd))
                return false;
        }

        const std::string_view id(reinterpret_cast<const char *>(header.data()), idLength);
        const auto slot = std::find_if(std::begin(kFrames), std::end(kFrames),
                                       [&](const FrameSlot &frame) { return id == (v22 ? frame.id22 : frame.id); });
        if (slot != std::end(kFrames)) {
            FrameData data; // readId3v2FrameData fills it whole, the zero fill included
            const Id3v2FrameForm form = id3v2FrameForm(Version, header[9], extent.unsynchronised);
            const Id3v2FrameRead read = readId3v2FrameData(
                source, dataPosition, size, form, std::span(reinterpret_cast<std::uint8_t *>(data.data()), data.size()));
            if (read == Id3v2FrameRead::Short)
                return true;
            const auto index = static_cast<std::size_t>(slot - std::begin(kFrames));
            if (read == Id3v2FrameRead::Read && static_cast<std::uint8_t>(data[0]) <= kUtf8) {
                slots.data[index] = data;
                slots.found.set(index);
                if (index == kComment) {
                    const std::string_view whole(data.data(), kFrameDataLimit);
                    const std::string description =
                        extract(static_cast<std::uint8_t>(data[0]), describedParts(whole, true).description, false);
                    if (description.empty()) {
                        slots.commentWithoutDescription = data;
                        slots.commentWithoutDescriptionFound = true;
                    }
                }
            }
        }
        position = dataPosition + size;
    }
    return true;
}

} // namespace audio
