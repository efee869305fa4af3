#include "audio/FlacFile.h"

#include "audio/ByteReader.h"
#include "audio/Id3v1Tag.h"
#include "audio/Id3v2Tag.h"
#include "audio/VorbisComment.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace audio {

namespace {

constexpr std::uint8_t kStreamInfo = 0;
constexpr std::uint8_t kVorbisComment = 4;
constexpr std::size_t kStreamInfoSize = 34;
constexpr std::size_t kApeFooterSize = 32;

// Bytes of the tags after the audio: an ID3v1 tag (with a Lyrics3 block before it) and, before
// those, an APEv2 tag, which FLAC files from some rippers carry.
std::int64_t trailingTagBytes(AudioFile &file, std::int64_t audioStart)
{
    Id3v1Tag id3v1;
    id3v1.LoadFile(file);
    std::int64_t trailing = id3v1.TrailingSize();
    std::array<std::uint8_t, kApeFooterSize> footer{};
    const std::int64_t footerAt = file.size() - trailing - std::int64_t(kApeFooterSize);
    if (footerAt >= audioStart && file.readExact(footerAt, footer) && std::memcmp(footer.data(), "APETAGEX", 8) == 0) {
        // The size counts the items and the footer; a header, when the flags say so, comes on top.
        std::int64_t apeSize = le32(&footer[12]);
        if (le32(&footer[20]) & 0x80000000u)
            apeSize += std::int64_t(kApeFooterSize);
        if (apeSize >= std::int64_t(kApeFooterSize) && footerAt + std::int64_t(kApeFooterSize) - apeSize >= audioStart)
            trailing += apeSize;
    }
    return trailing;
}

} // namespace

void FlacFile::Clear()
{
    clearFacts();
}

bool FlacFile::readStream(AudioFile &file, std::int64_t length)
{
    std::int64_t at = id3v2TagEnd(file);

    std::array<std::uint8_t, 4> mark{};
    if (!file.readExact(at, mark) || std::memcmp(mark.data(), "fLaC", 4) != 0)
        return false;
    at += 4;

    // STREAMINFO is the first block, whole, or the stream cannot be told.
    std::array<std::uint8_t, 4 + kStreamInfoSize> info{};
    if (!file.readExact(at, info) || (info[0] & 0x7F) != kStreamInfo || be24(&info[1]) < kStreamInfoSize)
        return false;
    const std::uint8_t *streamInfo = &info[4];
    SampleRate = std::uint32_t(streamInfo[10]) << 12 | std::uint32_t(streamInfo[11]) << 4 | streamInfo[12] >> 4;
    Channels = static_cast<std::uint16_t>(((streamInfo[12] >> 1) & 0x07) + 1);
    Samples = std::uint64_t(streamInfo[13] & 0x0F) << 32 | be32(&streamInfo[14]);

    // The blocks follow each other up to the one marked last; one whose size runs past the end
    // of the file ends the metadata there, leaving no audio.
    bool commentsRead = false;
    while (true) {
        std::array<std::uint8_t, 4> header{};
        if (!file.readExact(at, header)) {
            at = length;
            break;
        }
        const std::int64_t data = at + 4;
        const std::int64_t end = data + be24(&header[1]);
        if (end > length) {
            at = length;
            break;
        }
        if ((header[0] & 0x7F) == kVorbisComment && !commentsRead) {
            FilePieces block(file);
            block.add(data, end - data);
            VorbisComment comments;
            comments.read(block, 0);
            Genre = comments.field(VorbisComment::Genre);
            Date = comments.field(VorbisComment::Date);
            Comment = comments.comment();
            commentsRead = true;
        }
        at = end;
        if (header[0] & 0x80)
            break;
    }

    FileLength = length;
    AudioBytes = std::max<std::int64_t>(0, length - at - trailingTagBytes(file, at));
    return true;
}

} // namespace audio
