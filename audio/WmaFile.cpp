/*
 * Reads the ASF header of a WMA file for its format numbers and tag texts. A cursor walks the
 * header objects by their stored sizes, and the four kinds of interest fill a scratch record. Only
 * when the numbers in that record pass a range check are they copied to the public fields, with
 * the length in seconds and the bitrate worked out on the way. A file that was read but did not
 * pass still loads with true, so callers must look at Valid as well as the result.
 */
#include "audio/WmaFile.h"

#include "audio/ByteReader.h"
#include "audio/TagText.h"

#include <array>
#include <cstring>
#include <string_view>

namespace audio {

namespace {

using Guid = std::array<std::uint8_t, 16>;

// A GUID in the byte order ASF stores it: the first three groups little-endian.
constexpr Guid makeGuid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d, std::uint64_t e)
{
    // The first group 0x75B22630 is laid out as 30 26 B2 75, while the fourth, 0xA6D9, keeps its
    // written order as A6 D9. Only the low 48 bits of the last argument are used.
    return {std::uint8_t(a), std::uint8_t(a >> 8), std::uint8_t(a >> 16), std::uint8_t(a >> 24),
            std::uint8_t(b), std::uint8_t(b >> 8), std::uint8_t(c), std::uint8_t(c >> 8),
            std::uint8_t(d >> 8), std::uint8_t(d), std::uint8_t(e >> 40), std::uint8_t(e >> 32),
            std::uint8_t(e >> 24), std::uint8_t(e >> 16), std::uint8_t(e >> 8), std::uint8_t(e)};
}

constexpr Guid kHeaderObject = makeGuid(0x75B22630, 0x668E, 0x11CF, 0xA6D9, 0x00AA0062CE6C);
constexpr Guid kFileProperties = makeGuid(0x8CABDCA1, 0xA947, 0x11CF, 0x8EE4, 0x00C00C205365);
constexpr Guid kStreamProperties = makeGuid(0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE6, 0x00C00C205365);
constexpr Guid kContentDescription = makeGuid(0x75B22633, 0x668E, 0x11CF, 0xA6D9, 0x00AA0062CE6C);
constexpr Guid kExtendedContentDescription = makeGuid(0xD2D0A440, 0xE307, 0x11D2, 0x97F0, 0x00A0C95EA850);

constexpr std::int64_t kObjectHeaderSize = 24;    // GUID and 64-bit size
constexpr std::uint16_t kMaxStringUnits = 250;

// These values index both kNames and tagData, so the names must follow the same order and
// kSlotCount must stay last.
enum Slot { kTitle, kArtist, kAlbum, kTrack, kYear, kGenre, kComment, kSlotCount };

// Extended-content names, compared in this order.
constexpr std::string_view kNames[kSlotCount] = {
    "WM/TITLE", "WM/AUTHOR", "WM/ALBUMTITLE", "WM/TRACK", "WM/YEAR", "WM/GENRE", "WM/DESCRIPTION",
};

// Collects what the header gives before any of it is accepted. The zero defaults fail the
// plausibility check, so a file without its file or stream properties is never marked valid.
struct FileData {
    std::uint32_t fileLength = 0;
    std::int32_t maxBitrate = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::int32_t byteRate = 0;
    std::array<std::string, kSlotCount> tagData;
};

// A UTF-16 string of byteLength bytes: at most 250 units are kept, the rest is skipped.
std::string readString(FileCursor &cursor, std::uint16_t byteLength)
{
    // For a byteLength of 600, 250 of the 300 units are read, yet the cursor ends 600 bytes on. An
    // odd length such as 7 gives 3 units and still moves on by 7, so the next field is read from
    // its right place.
    const std::size_t units = std::min<std::size_t>(byteLength / 2, kMaxStringUnits);
    std::array<std::uint8_t, 2 * kMaxStringUnits> bytes{};
    const std::int64_t end = cursor.position() + byteLength;
    cursor.read(std::span(bytes.data(), units * 2));
    cursor.seek(end);
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(le16(&bytes[2 * i]));
    // A string longer than the cap may have lost the second half of its last surrogate pair.
    const bool capped = byteLength / 2 > kMaxStringUnits;
    return textFromUtf16(capped ? withoutCutSurrogate(text) : std::u16string_view(text));
}

void readContentDescription(FileCursor &cursor, FileData &data)
{
    std::array<std::uint16_t, 5> lengths{};
    for (auto &length : lengths)
        length = cursor.le16();
    // Title, author, rights notice, description, rating: the rights and the rating are dropped.
    constexpr int kTargets[5] = {kTitle, kArtist, -1, kComment, -1};
    // All five lengths come before the first string, and a zero length has no bytes to read.
    // Dropped strings are still read, because that moves the cursor to the next one.
    for (std::size_t i = 0; i < lengths.size() && !cursor.failed(); ++i) {
        if (lengths[i] == 0)
            continue;
        std::string text = readString(cursor, lengths[i]);
        if (kTargets[i] >= 0)
            data.tagData[kTargets[i]] = std::move(text);
    }
}

void readExtendedContentDescription(FileCursor &cursor, FileData &data)
{
    const std::uint16_t count = cursor.le16();
    for (std::uint16_t i = 0; i < count && !cursor.failed(); ++i) {
        const std::uint16_t nameLength = cursor.le16();
        const std::string name = readString(cursor, nameLength);
        const std::uint16_t type = cursor.le16();
        const std::uint16_t valueLength = cursor.le16();
        // Type 0 is Unicode text in ASF. Values of other types are stepped over by their length,
        // which keeps the cursor on the next entry.
        if (type != 0) {
            cursor.skip(valueLength);
            continue;
        }
        std::string value = readString(cursor, valueLength);
        const std::string key = upperAscii(trimmed(name));
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (key == kNames[slot]) {
                // The value is moved out, so the search must stop here. A later entry of the same
                // name, or a later content description, replaces this text.
                data.tagData[slot] = std::move(value);
                break;
            }
    }
}

// The header objects; false when a read reaches the end of the file.
bool readHeader(AudioFile &file, FileData &data)
{
    FileCursor cursor(file);
    Guid guid{};
    if (!cursor.read(guid))
        return false;
    // Not an ASF file, which does not count as a read failure: the record stays at its defaults
    // and the load ends with Valid false.
    if (guid != kHeaderObject)
        return true;
    cursor.skip(8);
    // As a signed number, a count above 2^31 - 1 turns negative and no object is read.
    const auto count = static_cast<std::int32_t>(cursor.le32());
    cursor.skip(2);
    for (std::int32_t i = 0; i < count && !cursor.failed(); ++i) {
        const std::int64_t start = cursor.position();
        cursor.read(guid);
        const auto size = static_cast<std::uint32_t>(cursor.le64());
        if (cursor.failed())
            break;
        // An object smaller than its own header would send the walk back to the same place.
        if (size < kObjectHeaderSize)
            break;
        if (guid == kFileProperties) {
            // The maximum bitrate is the last field of this object, after 24 bytes of object
            // header and 76 of other properties.
            cursor.seek(start + 100);
            data.maxBitrate = static_cast<std::int32_t>(cursor.le32());
        } else if (guid == kStreamProperties) {
            // The stream's own format data starts at offset 78 with a two-byte codec id; channels,
            // sample rate and bytes per second follow from 80. With several stream objects the
            // last one read stands.
            cursor.seek(start + 80);
            data.channels = cursor.le16();
            data.sampleRate = cursor.le32();
            data.byteRate = static_cast<std::int32_t>(cursor.le32());
        } else if (guid == kContentDescription) {
            cursor.seek(start + kObjectHeaderSize);
            readContentDescription(cursor, data);
        } else if (guid == kExtendedContentDescription) {
            cursor.seek(start + kObjectHeaderSize);
            readExtendedContentDescription(cursor, data);
        }
        // Goes by the stored size, wherever the branch above left the cursor, so unknown objects
        // and partly read ones are passed over alike.
        cursor.seek(start + size);
    }
    return !cursor.failed();
}

bool plausible(const FileData &data)
{
    // The upper bounds include their limits: 320 kbit/s is the top rate of standard WMA.
    return data.maxBitrate > 0 && data.maxBitrate <= 320000 && (data.channels == 1 || data.channels == 2)
           && data.sampleRate >= 8000 && data.sampleRate <= 96000 && data.byteRate > 0 && data.byteRate <= 40000;
}

} // namespace

void WmaFile::Clear()
{
    Valid = false;
    FileLength = 0;
    Channels = 0;
    SampleRate = 0;
    Duration = 0;
    Bitrate = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    TrackNumber = 0;
    Year.clear();
    Genre.clear();
    Comment.clear();
}

bool WmaFile::LoadFile(const std::filesystem::path &FileName) { return loadFileByName(*this, FileName); }

bool WmaFile::LoadFile(AudioFile &file)
{
    Clear();
    if (!file.isOpen())
        return false;
    FileData data;
    data.fileLength = static_cast<std::uint32_t>(std::min<std::int64_t>(file.size(), UINT32_MAX));
    if (!readHeader(file, data))
        return false;
    // Past this check the bitrate is above zero, so the division below is sound, the channel count
    // fits its byte, and byteRate * 8 is at most 320000.
    if (!plausible(data))
        return true;

    Valid = true;
    FileLength = data.fileLength;
    Channels = static_cast<std::uint8_t>(data.channels);
    SampleRate = data.sampleRate;
    // An estimate from the whole file, header included: 4,000,000 bytes at 128,000 bit/s give 250
    // seconds.
    Duration = double(data.fileLength) * 8.0 / double(data.maxBitrate);
    // Whole kbit/s, truncated: 16,003 bytes per second are 128,024 bit/s and give 128.
    Bitrate = data.byteRate * 8 / 1000;
    auto slot = [&](int index) { return std::string(trimmed(data.tagData[index])); };
    Title = slot(kTitle);
    Artist = slot(kArtist);
    Album = slot(kAlbum);
    Year = slot(kYear);
    Genre = slot(kGenre);
    Comment = slot(kComment);
    // The whole text must be a number: "7" gives 7, while "3/12" or an empty text gives 0.
    TrackNumber = parseInt32(slot(kTrack)).value_or(0);
    return true;
}

} // namespace audio
