#include "audio/OggVorbisFile.h"

#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace testsupport;

namespace {

Bytes page(std::uint64_t granule, const std::vector<std::size_t> &segments, const Bytes &body, char type = 0)
{
    Bytes out = Bytes("OggS") + '\0' + type + le64(granule) + le32(0x1234) + le32(0) + le32(0)
                + char(segments.size());
    for (std::size_t s : segments)
        out += char(s);
    return out + body;
}

Bytes identification(std::uint8_t channels, std::uint32_t sampleRate, std::uint32_t nominal)
{
    return Bytes("\x01vorbis") + le32(0) + char(channels) + le32(sampleRate) + le32(0) + le32(nominal) + le32(0)
           + "\xB8\x01";
}

Bytes commentPacket(const std::string &vendor, const std::vector<std::string> &comments, std::uint32_t count = 0)
{
    Bytes out = Bytes("\x03vorbis") + le32(std::uint32_t(vendor.size())) + vendor
                + le32(count ? count : std::uint32_t(comments.size()));
    for (const std::string &c : comments)
        out += le32(std::uint32_t(c.size())) + c;
    return out + '\x01';
}

struct OggSpec {
    std::uint8_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint32_t nominal = 128000;
    std::string vendor = "Xiph.Org libVorbis I 20200704 (Reducing Environment)";
    std::vector<std::string> comments;
    std::uint32_t announcedCount = 0;
    std::uint64_t lastGranule = 0;     // no last page when 0
    std::size_t totalSize = 20000;     // audio filler grows the file to this size
    Bytes prefix;                      // an ID3v2 tag in front
};

Bytes oggFile(const OggSpec &spec)
{
    Bytes out = spec.prefix + page(0, {30}, identification(spec.channels, spec.sampleRate, spec.nominal), 2);
    const Bytes comments = commentPacket(spec.vendor, spec.comments, spec.announcedCount);
    std::vector<std::size_t> lacing(comments.size() / 255, 255);
    lacing.push_back(comments.size() % 255);
    out += page(0, lacing, comments);
    const Bytes last = spec.lastGranule ? page(spec.lastGranule, {100}, Bytes(100, '\x44'), 4) : Bytes();
    out.resize(spec.totalSize - last.size(), '\x77');
    return out + last;
}

class OggVorbisFileTest : public ReaderTest<audio::OggVorbisFile> {
protected:
    OggVorbisFileTest() : ReaderTest("file.ogg") {}
};

TEST_F(OggVorbisFileTest, DurationAndAverageBitrateFromTheLastPage)
{
    OggSpec spec;
    spec.lastGranule = 300 * 44100;
    spec.totalSize = 5000000;
    const audio::OggVorbisFile ogg = load(oggFile(spec));
    EXPECT_EQ(ogg.FileLength, 5000000);
    EXPECT_EQ(ogg.Channels, 2);
    EXPECT_EQ(ogg.SampleRate, 44100);
    EXPECT_EQ(ogg.NominalBitrate, 128);
    EXPECT_EQ(ogg.Samples, 300 * 44100);
    EXPECT_EQ(ogg.ID3v2Size, 0);
    EXPECT_DOUBLE_EQ(ogg.Duration(), 300.0);
    EXPECT_EQ(ogg.Bitrate(), 133);
    EXPECT_EQ(ogg.Vendor, spec.vendor);

    spec.prefix = id3v2Tag(3, id3v2Frame(3, "TIT2", Bytes(1, '\0') + "Tagged"), 1000 - 10 - 17);
    ASSERT_EQ(spec.prefix.size(), 1000u);
    spec.totalSize = 5001000;
    const audio::OggVorbisFile tagged = load(oggFile(spec));
    EXPECT_EQ(tagged.ID3v2Size, 1000);
    EXPECT_DOUBLE_EQ(tagged.Duration(), 300.0);
    EXPECT_EQ(tagged.Bitrate(), 133);
}

// The stream as an encoder lays it out: the identification header alone on the first page, the
// comment and setup headers on the pages after it (the comments over as many pages as they need),
// then the audio's pages.
Bytes headedStream(const std::vector<std::string> &comments, std::size_t audioPages)
{
    Bytes out = page(0, {30}, identification(2, 44100, 128000), 2);
    const Bytes packets = commentPacket("vendor", comments) + Bytes("\x05vorbis") + Bytes(3000 - 7, 'S');
    std::vector<std::size_t> lacing(packets.size() / 255, 255);
    const std::size_t commentSize = commentPacket("vendor", comments).size();
    lacing.assign(commentSize / 255, 255);
    lacing.push_back(commentSize % 255);
    lacing.insert(lacing.end(), 2993 / 255 + 1, 255);
    lacing.back() = 3000 - 255 * (lacing.size() - (commentSize / 255 + 1) - 1);
    std::size_t at = 0;
    for (std::size_t first = 0; first < lacing.size(); first += 200) {
        const std::vector<std::size_t> some(lacing.begin() + std::ptrdiff_t(first),
                                            lacing.begin() + std::ptrdiff_t(std::min(lacing.size(), first + 200)));
        std::size_t body = 0;
        for (std::size_t size : some)
            body += size;
        out += page(0, some, packets.substr(at, body), first == 0 ? 0 : 1);
        at += body;
    }
    for (std::size_t i = 0; i < audioPages; ++i)
        out += page(std::uint64_t(i + 1) * 4410, std::vector<std::size_t>(16, 250), Bytes(4000, 'A'), i + 1 == audioPages ? 4 : 0);
    return out;
}

TEST_F(OggVorbisFileTest, TheBitrateIsOverTheAudioPagesOnly)
{
    // 100 audio pages of 4043 bytes over 10 s: 323.44 kbit/s, with or without a cover in the comments.
    const Bytes plain = headedStream({"GENRE=Rock"}, 100);
    const Bytes covered = headedStream({"METADATA_BLOCK_PICTURE=" + Bytes(300000, 'P'), "GENRE=Rock"}, 100);
    const audio::OggVorbisFile ogg = load(plain), withCover = load(covered);
    EXPECT_DOUBLE_EQ(ogg.Duration(), 10.0);
    EXPECT_EQ(ogg.HeaderPagesSize, std::int32_t(plain.size() - 100 * 4043));
    EXPECT_EQ(ogg.Bitrate(), 323);
    EXPECT_EQ(withCover.HeaderPagesSize, std::int32_t(covered.size() - 100 * 4043));
    EXPECT_EQ(withCover.Bitrate(), 323);
    EXPECT_EQ(withCover.Genre, "Rock");

    // A setup header on a page of its own is a header page too.
    const Bytes comments = commentPacket("vendor", {"GENRE=Rock"});
    const Bytes heads = page(0, {30}, identification(2, 44100, 128000), 2) + page(0, {comments.size()}, comments)
                        + page(0, {200}, "\x05vorbis" + Bytes(193, 'S'));
    Bytes own = heads;
    for (std::size_t i = 0; i < 100; ++i)
        own += page(std::uint64_t(i + 1) * 4410, std::vector<std::size_t>(16, 250), Bytes(4000, 'A'), i == 99 ? 4 : 0);
    EXPECT_EQ(load(own).HeaderPagesSize, std::int32_t(heads.size()));

    // An ID3v2 tag in front counts neither.
    const Bytes tag = id3v2Tag(3, id3v2Frame(3, "TIT2", Bytes(1, '\0') + "Tagged"), 1000);
    EXPECT_EQ(load(tag + covered).Bitrate(), 323);

    // Header pages that break off (the setup header's page cut by the end of the file, or no page
    // where the next should start) leave the whole stream counted, as before.
    const Bytes headersOnly = headedStream({"GENRE=Rock"}, 0);
    // Header pages that end with the file are all header: no audio, no bitrate.
    const audio::OggVorbisFile bare = load(headersOnly);
    EXPECT_EQ(bare.HeaderPagesSize, std::int32_t(headersOnly.size()));
    EXPECT_EQ(bare.Bitrate(), 0);
    EXPECT_EQ(load(headersOnly.substr(0, headersOnly.size() - 10)).HeaderPagesSize, 0);
    Bytes broken = covered;   // its comments run over several pages
    const std::size_t thirdPage = broken.find("OggS", broken.find("OggS", 1) + 1);
    ASSERT_LT(thirdPage, std::size_t(60000));
    broken[thirdPage + 3] = 'X';
    const audio::OggVorbisFile brokenOgg = load(broken);
    EXPECT_EQ(brokenOgg.HeaderPagesSize, 0);
    EXPECT_EQ(brokenOgg.Bitrate(), std::lround(double(broken.size()) * 8 / 10 / 1000));
}

TEST_F(OggVorbisFileTest, WithoutALastPageTheNominalBitrateStands)
{
    for (std::uint8_t channels : {std::uint8_t(2), std::uint8_t(1)}) {
        OggSpec spec;
        spec.channels = channels;
        spec.totalSize = 5000000;
        const audio::OggVorbisFile ogg = load(oggFile(spec));
        EXPECT_EQ(ogg.Samples, 0);
        EXPECT_EQ(ogg.Bitrate(), channels == 2 ? 128 : 64);
    }
    OggSpec silent;
    silent.nominal = 0;
    EXPECT_EQ(load(oggFile(silent)).Bitrate(), 0);
}

TEST_F(OggVorbisFileTest, LastPageIsSearchedInTheLast12060BytesOnly)
{
    OggSpec spec;
    spec.lastGranule = 1000;
    spec.totalSize = 100000;
    Bytes bytes = oggFile(spec);
    bytes += Bytes(12060 - 128, '\x55');   // the page header now starts 12060 bytes before the end
    EXPECT_EQ(load(bytes).Samples, 1000);
    bytes += "x";
    EXPECT_EQ(load(bytes).Samples, 0);

    // The search ends ten bytes before the end: a page header cut in the last nine is not looked at.
    OggSpec cut;
    cut.lastGranule = 1000;
    EXPECT_EQ(load(oggFile(cut) + "OggS" + '\0' + '\4' + "\x07\x07\x07").Samples, 1000);
}

TEST_F(OggVorbisFileTest, CommentFields)
{
    OggSpec spec;
    spec.comments = {"TITLE=Заголовок", "genre=Rock", "PERFORMER=Performer", "ALBUM= Album ", "DATE=2004",
                     "DESCRIPTION=Described", "TRACKNUMBER=3/12", "ARTIST=", "EMOJI=🎵", "ALBUM=Later album"};
    const audio::OggVorbisFile ogg = load(oggFile(spec));
    EXPECT_EQ(ogg.Title, "Заголовок");
    EXPECT_EQ(ogg.Genre, "Rock");
    EXPECT_EQ(ogg.Artist, "Performer");
    EXPECT_EQ(ogg.Album, "Later album");
    EXPECT_EQ(ogg.Date, "2004");
    EXPECT_EQ(ogg.Comment, "Described");
    EXPECT_EQ(ogg.TrackNumber, 3);

    // A comment without "=" after the vendor string is not another vendor.
    OggSpec odd;
    odd.comments = {"no equals sign", "GENRE=Rock"};
    const audio::OggVorbisFile oddOgg = load(oggFile(odd));
    EXPECT_EQ(oddOgg.Vendor, odd.vendor);
    EXPECT_EQ(oddOgg.Genre, "Rock");
}

TEST_F(OggVorbisFileTest, TrackNumberAndTextDecoding)
{
    struct Case {
        std::string comment;
        int track;
        std::string title;
    };
    const Case cases[] = {
        {"TRACKNUMBER=7", 7, ""},
        {"TRACKNUMBER=x", 0, ""},
        {"TRACKNUMBER=300", 44, ""},       // low 8 bits only
        {"TITLE=Music 🎵 note", 0, "Music 🎵 note"},
        {"TITLE=AB\xC3(CD", 0, "AB"},      // a bad follower ends the text
        {"TITLE=AB\xE2\x82", 0, "AB"},     // a sequence cut short
        {"TITLE=AB\xF8\x80\x80\x80" "CD", 0, "AB\xE8\x80\x80"},   // F8: bit 5 set, three bytes (U+8000)
        {"TITLE=" + std::string(243, 'x') + "Жx", 0, std::string(243, 'x')},   // cut by the 250 bytes inside a character
        {"TITLE=" + std::string(300, 'x'), 0, std::string(244, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.comment);
        OggSpec spec;
        spec.comments = {c.comment, "COMMENT=After"};
        const audio::OggVorbisFile ogg = load(oggFile(spec));
        EXPECT_EQ(ogg.TrackNumber, c.track);
        EXPECT_EQ(ogg.Title, c.title);
        EXPECT_EQ(ogg.Comment, "After");
    }
}

TEST_F(OggVorbisFileTest, ValuesWithZeroBytesAreJoined)
{
    OggSpec spec;
    spec.comments = {Bytes("GENRE=Rock\0Pop", 14)};
    EXPECT_EQ(load(oggFile(spec)).Genre, "Rock / Pop");
}

TEST_F(OggVorbisFileTest, CountLargerThanTheCommentsEndsWithTheFile)
{
    OggSpec spec;
    spec.comments = {"TITLE=One", "ARTIST=Two"};
    spec.announcedCount = 0xFFFFFFFFu;
    spec.totalSize = 400;
    const audio::OggVorbisFile ogg = load(oggFile(spec));
    EXPECT_EQ(ogg.Title, "One");
    EXPECT_EQ(ogg.Artist, "Two");
}

TEST_F(OggVorbisFileTest, MissingHeaders)
{
    OggSpec spec;
    Bytes noOgg = oggFile(spec);
    noOgg[0] = 'X';
    EXPECT_EQ(load(noOgg, false).SampleRate, 0);

    Bytes noIdentification = oggFile(spec);
    noIdentification[28] = '\x05';
    EXPECT_EQ(load(noIdentification, false).Channels, 0);

    Bytes noComments = oggFile(spec);
    noComments[58 + 28] = '\x05';
    const audio::OggVorbisFile ogg = load(noComments);
    EXPECT_EQ(ogg.SampleRate, 44100);
    EXPECT_TRUE(ogg.Vendor.empty());

    for (const Bytes &bytes : {Bytes(), Bytes("OggS"), Bytes("ID3\4\0\0\0\0\0\0", 10)})
        load(bytes, false);
}

TEST_F(OggVorbisFileTest, OpenErrorReachesTheCaller)
{
    audio::OggVorbisFile ogg;
    EXPECT_THROW(ogg.LoadFile(folder.path("missing.ogg")), audio::FileOpenError);
    std::filesystem::create_directory(folder.path("folder.ogg"));
    EXPECT_THROW(ogg.LoadFile(folder.path("folder.ogg")), audio::FileOpenError);
}

} // namespace
