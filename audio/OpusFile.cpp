#include "audio/OpusFile.h"

#include "audio/ByteReader.h"
#include "audio/Id3v2Tag.h"
#include "audio/OggPages.h"
#include "audio/VorbisComment.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace audio {

namespace {

constexpr std::size_t kHeadSize = 19;              // OpusHead up to the channel mapping family
constexpr std::int64_t kOpusRate = 48000;
constexpr std::int64_t kLargestPage = 65307;       // 27 + 255 + 255 * 255
constexpr std::uint64_t kNoGranule = ~std::uint64_t(0);

// The last page's granule: first in the tail the file's open has fetched already, else over the
// span a largest page takes (and some trailing bytes), in one more read.
std::optional<std::uint64_t> lastGranule(AudioFile &file, std::int64_t audioStart, std::uint32_t serial)
{
    const std::int64_t last = file.size() - std::int64_t(kOggPageFixedHeader);
    const std::int64_t tail = std::max(audioStart, file.size() - std::int64_t(AudioFile::kTailSize));
    if (auto granule = lastOggGranule(file, tail, last, serial))
        return granule;
    const std::int64_t wide = std::max(audioStart, file.size() - kLargestPage - std::int64_t(AudioFile::kTailSize));
    return wide < tail ? lastOggGranule(file, wide, tail - 1, serial) : std::nullopt;
}

} // namespace

void OpusFile::Clear()
{
    clearFacts();
    PreSkip = 0;
}

bool OpusFile::readStream(AudioFile &file, std::int64_t length)
{
    const std::int64_t streamStart = id3v2TagEnd(file);

    OggPage first;
    if (!readOggPage(file, streamStart, first) || first.segmentCount == 0 || first.segments[0] < kHeadSize)
        return false;
    std::array<std::uint8_t, kHeadSize> head{};
    // Version 0 and its compatible minor versions 1 to 15 have this layout.
    if (!file.readExact(first.dataStart, head) || std::memcmp(head.data(), "OpusHead", 8) != 0 || head[8] > 15)
        return false;
    Channels = head[9];
    PreSkip = le16(&head[10]);
    SampleRate = le32(&head[12]);

    // OpusTags begins on the page after OpusHead's and may run over several.
    FilePieces tags = oggPacket(file, first.end, length);
    std::array<std::uint8_t, 8> tagsMark{};
    if (tags.readAt(0, tagsMark) == tagsMark.size() && std::memcmp(tagsMark.data(), "OpusTags", 8) == 0) {
        VorbisComment comments;
        comments.read(tags, 8);
        Genre = comments.field(VorbisComment::Genre);
        Date = comments.field(VorbisComment::Date);
        Comment = comments.comment();
    }

    const std::int64_t audioStart = oggHeaderPagesEnd(file, streamStart, 2).value_or(streamStart);
    const std::uint64_t granule = lastGranule(file, audioStart, first.serial).value_or(0);
    if (granule != kNoGranule && granule > PreSkip)
        Samples = granule - PreSkip;
    FileLength = length;
    AudioBytes = length - audioStart;
    return true;
}

double OpusFile::Duration() const
{
    return double(Samples) / double(kOpusRate);
}

} // namespace audio
