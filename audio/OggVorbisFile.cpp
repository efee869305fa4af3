#include "audio/OggVorbisFile.h"

#include "audio/ByteReader.h"
#include "audio/Id3v2Tag.h"
#include "audio/TagText.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace audio {

namespace {

constexpr std::size_t kPageHeaderRead = 282;     // 27-byte header and the largest segment table
constexpr std::size_t kPageFixedHeader = 27;
constexpr std::size_t kIdentificationSize = 30;
constexpr std::size_t kCommentBuffer = 250;
constexpr std::int64_t kLastPageBlock = 241;     // search step; blocks of 251 bytes overlap by 10
constexpr int kLastPageBlocks = 50;

enum Slot { kTitle, kArtist, kAlbum, kTrack, kDate, kGenre, kComment, kPerformer, kDescription, kSlotCount };
constexpr std::string_view kNames[kSlotCount] = {
    "TITLE", "ARTIST", "ALBUM", "TRACKNUMBER", "DATE", "GENRE", "COMMENT", "PERFORMER", "DESCRIPTION",
};

struct VorbisTag {
    std::optional<std::string> vendor;
    std::array<std::string, kSlotCount> slots;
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
        if (i + length > bytes.size())
            break;
        bool valid = true;
        for (std::size_t k = 1; k < length && valid; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            ch = ch << 6 | (next & 0x3F);
        }
        if (!valid)
            break;
        appendUtf8(out, ch);
        i += length;
    }
    return joinValues(out);
}

void handleComment(std::string_view text, VorbisTag &tag)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        if (!tag.vendor)
            tag.vendor = textFromUtf8(text);
        return;
    }
    const std::string name = upperAscii(text.substr(0, equals));
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (name == kNames[slot]) {
            tag.slots[slot] = decodeUtf8(trimmed(text.substr(equals + 1)));
            return;
        }
}

// One Ogg packet, which may run over several pages: the pieces of the file that hold it, in
// order, as the pages' segment tables lay it out. A packet ends at its first segment shorter than
// 255 bytes; when a page ends with a full segment, the packet goes on in the stream's next page
// (pages of other streams in between are passed over). Everything is bounded by the file.
class PacketBytes {
public:
    // The packet that begins with the data of the page at `pageStart`. Where no page header is
    // found there, the packet is taken as the plain bytes from `dataStart` to the end of the file.
    PacketBytes(AudioFile &file, std::int64_t pageStart, std::int64_t dataStart) : file_(file)
    {
        std::array<std::uint8_t, kPageHeaderRead> page{};
        if (!file.readExact(pageStart, std::span(page.data(), kPageFixedHeader))
            || std::memcmp(page.data(), "OggS", 4) != 0) {
            addPiece(dataStart, file.size() - dataStart);
            return;
        }
        const std::uint32_t serial = le32(&page[14]);
        std::int64_t at = pageStart;
        bool first = true;
        while (at >= 0 && at < file.size()) {
            if (!file.readExact(at, std::span(page.data(), kPageFixedHeader)) || std::memcmp(page.data(), "OggS", 4) != 0)
                return;
            const std::size_t segments = page[26];
            if (!file.readExact(at + std::int64_t(kPageFixedHeader), std::span(page.data() + kPageFixedHeader, segments)))
                return;
            const std::int64_t data = at + std::int64_t(kPageFixedHeader + segments);
            std::int64_t bodyLength = 0;
            for (std::size_t i = 0; i < segments; ++i)
                bodyLength += page[kPageFixedHeader + i];
            const bool continued = (page[5] & 1) != 0;
            if (le32(&page[14]) == serial) {
                // A page of the stream that does not continue the packet leaves it cut here.
                if (!first && !continued)
                    return;
                first = false;
                std::int64_t length = 0;
                bool ended = false;
                for (std::size_t i = 0; i < segments && !ended; ++i) {
                    length += page[kPageFixedHeader + i];
                    ended = page[kPageFixedHeader + i] < 255;
                }
                addPiece(data, length);
                if (ended)
                    return;
            }
            at = data + bodyLength;
        }
    }

    // Up to out.size() bytes from `offset` in the packet; returns how many there are.
    std::size_t readAt(std::int64_t offset, std::span<std::uint8_t> out)
    {
        std::size_t done = 0;
        for (const Piece &piece : pieces_) {
            if (done == out.size())
                break;
            const std::int64_t want = offset + std::int64_t(done);
            if (want >= piece.packetOffset + piece.length)
                continue;
            const std::int64_t inPiece = want - piece.packetOffset;
            const auto count = static_cast<std::size_t>(
                std::min<std::int64_t>(piece.length - inPiece, std::int64_t(out.size() - done)));
            const std::size_t got = file_.readAt(piece.fileOffset + inPiece, out.subspan(done, count));
            done += got;
            if (got < count)
                break;
        }
        return done;
    }

private:
    struct Piece {
        std::int64_t packetOffset;
        std::int64_t fileOffset;
        std::int64_t length;
    };
    void addPiece(std::int64_t fileOffset, std::int64_t length)
    {
        length = std::min(length, file_.size() - fileOffset);
        if (length <= 0)
            return;
        const std::int64_t packetOffset = pieces_.empty() ? 0 : pieces_.back().packetOffset + pieces_.back().length;
        pieces_.push_back({packetOffset, fileOffset, length});
    }

    AudioFile &file_;
    std::vector<Piece> pieces_;
};

// The vendor string and the comments of the comment packet, from `position` in it. The loop also
// ends where the packet does, whatever the count says.
void readComments(PacketBytes &packet, std::int64_t position, VorbisTag &tag)
{
    bool failed = false;
    const auto le32At = [&](std::int64_t at) {
        std::array<std::uint8_t, 4> bytes{};
        failed = failed || packet.readAt(at, bytes) != bytes.size();
        return le32(bytes.data());
    };
    std::uint32_t count = 0;
    for (std::uint64_t i = 0;; ++i) {
        const std::uint32_t length = le32At(position);
        if (failed)
            return;
        const std::int64_t start = position + 4;
        std::array<std::uint8_t, kCommentBuffer> buffer{};
        packet.readAt(start, std::span(buffer.data(), std::min<std::size_t>(length, kCommentBuffer)));
        handleComment(trimmed(std::string_view(reinterpret_cast<const char *>(buffer.data()), buffer.size())), tag);
        position = start + length;
        if (i == 0) {
            count = le32At(position);
            position += 4;
            if (failed)
                return;
        }
        if (i + 1 > count)
            return;
    }
}

// Low 32 bits of the granule position of the last page within the last 12060 bytes, 0 when none.
std::int32_t lastGranule(AudioFile &file, std::int64_t length)
{
    constexpr std::int64_t kSpan = kLastPageBlock * kLastPageBlocks + 10;
    std::array<std::uint8_t, kSpan> tail{};
    int blocks = kLastPageBlocks;
    while (blocks > 0 && length - kLastPageBlock * blocks - 10 < 0)
        --blocks;
    if (blocks == 0)
        return 0;
    const std::int64_t first = length - kLastPageBlock * blocks - 10;
    const std::size_t got = file.readAt(first, std::span(tail.data(), static_cast<std::size_t>(length - first)));
    for (std::int64_t at = static_cast<std::int64_t>(got) - 10; at >= 0; --at) {
        if (std::memcmp(&tail[at], "OggS", 4) != 0)
            continue;
        std::array<std::uint8_t, kPageHeaderRead> page{};
        file.readExact(first + at, page);
        return static_cast<std::int32_t>(le32(&page[6]));
    }
    return 0;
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
    return LoadFile(file, FileName);
}

bool OggVorbisFile::LoadFile(AudioFile &file, const std::filesystem::path &FileName)
{
    Clear();
    if (!file.isOpen())
        throw FileOpenError(FileName);
    const std::int64_t length = file.size();

    std::array<std::uint8_t, 10> id3{};
    file.readExact(0, id3);
    const std::int64_t id3Size = id3v2TagSize(id3.data(), length);

    std::array<std::uint8_t, kPageHeaderRead> page{};
    file.readExact(id3Size, page);
    if (std::memcmp(page.data(), "OggS", 4) != 0)
        return false;
    const std::int64_t identificationAt = id3Size + std::int64_t(kPageFixedHeader) + page[26];
    std::array<std::uint8_t, kIdentificationSize> identification{};
    file.readExact(identificationAt, identification);
    if (std::memcmp(identification.data(), "\x01vorbis", 7) != 0)
        return false;

    VorbisTag tag;
    const std::int64_t secondPage = identificationAt + std::int64_t(kIdentificationSize);
    file.readExact(secondPage, page);
    const std::int64_t commentAt = secondPage + std::int64_t(kPageFixedHeader) + page[26];
    PacketBytes commentPacket(file, secondPage, commentAt);
    std::array<std::uint8_t, 7> commentId{};
    commentPacket.readAt(0, commentId);
    if (std::memcmp(commentId.data(), "\x03vorbis", 7) == 0)
        readComments(commentPacket, 7, tag);

    FileLength = static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX));
    Channels = identification[11];
    SampleRate = static_cast<std::int32_t>(le32(&identification[12]));
    NominalBitrate = static_cast<std::uint16_t>(static_cast<std::int32_t>(le32(&identification[20])) / 1000);
    Samples = lastGranule(file, length);
    ID3v2Size = static_cast<std::int32_t>(id3Size);
    Title = tag.slots[kTitle];
    Artist = tag.slots[kArtist].empty() ? tag.slots[kPerformer] : tag.slots[kArtist];
    Album = tag.slots[kAlbum];
    TrackNumber = static_cast<std::uint16_t>(numberBeforeSlash(tag.slots[kTrack]) & 0xFF);
    Date = tag.slots[kDate];
    Genre = tag.slots[kGenre];
    Comment = tag.slots[kComment].empty() ? tag.slots[kDescription] : tag.slots[kComment];
    Vendor = tag.vendor.value_or(std::string());
    return true;
}

double OggVorbisFile::Duration() const
{
    if (Samples > 0)
        return SampleRate > 0 ? double(Samples) / SampleRate : 0.0;
    if (NominalBitrate > 0 && Channels > 0)
        return double(FileLength - ID3v2Size) / NominalBitrate / Channels / 125.0 * 2.0;
    return 0.0;
}

std::uint16_t OggVorbisFile::Bitrate() const
{
    const double duration = Duration();
    if (duration <= 0)
        return 0;
    return roundToLow16(double(FileLength - ID3v2Size) / duration / 125.0);
}

} // namespace audio
