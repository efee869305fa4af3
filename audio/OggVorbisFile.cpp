/*
 * Reads an Ogg Vorbis file's format, length and comments without decoding audio. LoadFile goes
 * forward from the end of any ID3v2 tag through the identification and comment packets, then looks
 * near the file's end for the last granule position, which gives the sample count. Duration and
 * Bitrate are computed on demand from those stored values, so they are meaningful only after a
 * successful load.
 */
#include "audio/OggVorbisFile.h"

#include "audio/ByteReader.h"
#include "audio/Id3v2Tag.h"
#include "audio/OggPages.h"
#include "audio/TagText.h"
#include "audio/VorbisComment.h"

#include <array>
#include <cstring>
#include <optional>

namespace audio {

namespace {

constexpr std::size_t kIdentificationSize = 30;
constexpr std::int64_t kLastPageBlock = 241;     // search step; blocks of 251 bytes overlap by 10
constexpr int kLastPageBlocks = 50;

// Low 32 bits of the granule position of the last page within the last 12060 bytes, 0 when none.
std::int32_t lastGranule(AudioFile &file, std::int64_t length)
{
    int blocks = kLastPageBlocks;
    while (blocks > 0 && length - kLastPageBlock * blocks - 10 < 0)
        --blocks;
    if (blocks == 0)
        return 0;
    // Uses the largest number of blocks that fits: a file of 1000 bytes takes 4, so the search
    // starts at 1000 - 964 - 10 = 26. Under 251 bytes none fits and the result is 0.
    const std::int64_t first = length - kLastPageBlock * blocks - 10;
    return static_cast<std::int32_t>(lastOggGranule(file, first, length - 10).value_or(0) & 0xFFFFFFFFu);
}

} // namespace

void OggVorbisFile::Clear()
{
    FileLength = 0;
    Channels = 0;
    SampleRate = 0;
    NominalBitrate = 0;
    Samples = 0;
    ID3v2Size = 0;
    HeaderPagesSize = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    TrackNumber = 0;
    Date.clear();
    Genre.clear();
    Comment.clear();
    Vendor.clear();
}

bool OggVorbisFile::LoadFile(const std::filesystem::path &FileName)
{
    AudioFile file;
    file.open(FileName);
    // A failed open is not checked here; the overload sees it through isOpen and throws
    // FileOpenError.
    return LoadFile(file, FileName);
}

bool OggVorbisFile::LoadFile(AudioFile &file, const std::filesystem::path &FileName)
{
    Clear();
    if (!file.isOpen())
        throw FileOpenError(FileName);
    const std::int64_t length = file.size();

    const std::int64_t id3Size = id3v2TagEnd(file);

    std::array<std::uint8_t, kOggPageLargestHeader> page{};
    file.readExact(id3Size, page);
    if (std::memcmp(page.data(), "OggS", 4) != 0)
        return false;
    // Byte 26 is the segment count, and the table has one byte per segment. With no ID3v2 tag and
    // one segment the packet starts at 28.
    const std::int64_t identificationAt = id3Size + std::int64_t(kOggPageFixedHeader) + page[26];
    std::array<std::uint8_t, kIdentificationSize> identification{};
    file.readExact(identificationAt, identification);
    if (std::memcmp(identification.data(), "\x01vorbis", 7) != 0)
        return false;

    VorbisComment tag;
    // Takes the 30-byte identification packet to fill the rest of its page, so in the same example
    // the second page starts at 58.
    const std::int64_t secondPage = identificationAt + std::int64_t(kIdentificationSize);
    file.readExact(secondPage, page);
    const std::int64_t commentAt = secondPage + std::int64_t(kOggPageFixedHeader) + page[26];
    FilePieces commentPacket = oggPacket(file, secondPage, commentAt);
    std::array<std::uint8_t, 7> commentId{};
    commentPacket.readAt(0, commentId);
    // Without a comment packet the tag stays empty, but the file still loads with its format
    // fields.
    if (std::memcmp(commentId.data(), "\x03vorbis", 7) == 0)
        tag.read(commentPacket, 7);

    FileLength = static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX));
    Channels = identification[11];
    SampleRate = static_cast<std::int32_t>(le32(&identification[12]));
    // Read as signed, so an unset rate stored as -1 becomes 0 when divided, and Duration does not
    // use it.
    NominalBitrate = static_cast<std::uint16_t>(static_cast<std::int32_t>(le32(&identification[20])) / 1000);
    Samples = lastGranule(file, length);
    // The bound by FileLength, itself capped at the 32-bit maximum, makes the cast below fit. If
    // the header pages break off, HeaderPagesSize keeps the 0 from Clear.
    ID3v2Size = static_cast<std::int32_t>(id3Size);
    // Identification, comment and setup header; the audio starts on the page after the last.
    if (const std::optional<std::int64_t> audioStart = oggHeaderPagesEnd(file, id3Size, 3); audioStart && *audioStart <= FileLength)
        HeaderPagesSize = static_cast<std::int32_t>(*audioStart - id3Size);
    Title = tag.field(VorbisComment::Title);
    Artist = tag.artist();
    Album = tag.field(VorbisComment::Album);
    // Only the low eight bits are kept, so track 300 becomes 44.
    TrackNumber = static_cast<std::uint16_t>(numberBeforeSlash(tag.field(VorbisComment::TrackNumber)) & 0xFF);
    Date = tag.field(VorbisComment::Date);
    Genre = tag.field(VorbisComment::Genre);
    Comment = tag.comment();
    Vendor = tag.vendor().value_or(std::string());
    return true;
}

// Prefers the exact sample count; if that is there but the sample rate is not positive, the result
// is 0 and no estimate is tried. Otherwise it estimates from the nominal bitrate, 1 kbit being 125
// bytes: 1600000 bytes at 128 kbit/s with two channels give 100 seconds.
double OggVorbisFile::Duration() const
{
    if (Samples > 0)
        return SampleRate > 0 ? double(Samples) / SampleRate : 0.0;
    if (NominalBitrate > 0 && Channels > 0)
        return double(AudioBytes()) / NominalBitrate / Channels / 125.0 * 2.0;
    return 0.0;
}

// The average over the audio bytes, not the nominal rate: 1600000 bytes in 80 seconds give 160
// kbit/s. An unknown duration returns 0 before the division.
std::uint16_t OggVorbisFile::Bitrate() const
{
    const double duration = Duration();
    if (duration <= 0)
        return 0;
    return roundToLow16(double(AudioBytes()) / duration / 125.0);
}

} // namespace audio
