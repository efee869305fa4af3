#include "audio/FlacFile.h"

#include "audio/ByteReader.h"

#include "tests/support/AudioFiles.h"
#include "tests/support/ReadCalls.h"
#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

Bytes block(std::uint8_t type, const Bytes &data, bool last = false)
{
    return char((last ? 0x80 : 0) | type) + be24(std::uint32_t(data.size())) + data;
}

// STREAMINFO: block sizes, frame sizes, then 20 bits of rate, 3 of channels less one, 5 of bits
// per sample less one and 36 of samples, and the MD5 of the audio.
Bytes streamInfo(std::uint32_t rate, std::uint8_t channels, std::uint64_t samples)
{
    const std::uint8_t bits = 16 - 1;
    Bytes out = be16(4096) + be16(4096) + be24(0) + be24(0);
    out += char(rate >> 12);
    out += char(rate >> 4);
    out += char((rate & 0x0F) << 4 | (channels - 1) << 1 | bits >> 4);
    out += char((bits & 0x0F) << 4 | (samples >> 32 & 0x0F));
    return out + be32(std::uint32_t(samples)) + zeros(16);
}

Bytes vorbisComment(const std::vector<std::string> &comments, std::uint32_t count = 0)
{
    Bytes out = le32(9) + "reference" + le32(count ? count : std::uint32_t(comments.size()));
    for (const std::string &c : comments)
        out += le32(std::uint32_t(c.size())) + c;
    return out;
}

Bytes apeTag(bool withHeader)
{
    const Bytes item = le32(4) + le32(0) + "Year" + '\0' + "1999";
    // Flags: bit 31 "has a header", bit 29 "this is the header".
    const Bytes footer = Bytes("APETAGEX") + le32(2000) + le32(std::uint32_t(item.size() + 32)) + le32(1)
                         + le32(withHeader ? 0x80000000u : 0) + zeros(8);
    const Bytes header = Bytes("APETAGEX") + le32(2000) + le32(std::uint32_t(item.size() + 32)) + le32(1)
                         + le32(0xA0000000u) + zeros(8);
    return (withHeader ? header : Bytes()) + item + footer;
}

Bytes id3v1Tag() { return Bytes("TAG") + Bytes(30, 'T') + zeros(30 + 30 + 4 + 30) + char(17); }

const Bytes kAudio = Bytes("\xFF\xF8") + Bytes(100000 - 2, '\x5A');

class FlacFileTest : public ReaderTest<audio::FlacFile> {
protected:
    FlacFileTest() : ReaderTest("file.flac") {}
};

TEST_F(FlacFileTest, StreamInfoAndAudioBytesWithoutAnyMetadata)
{
    // 100000 bytes over 10 s: 80 kbit/s; metadata, tags, pictures and padding do not count.
    const Bytes plain = "fLaC" + block(0, streamInfo(44100, 2, 441000), true) + kAudio;
    const audio::FlacFile flac = load(plain);
    EXPECT_EQ(flac.FileLength, std::int64_t(plain.size()));
    EXPECT_EQ(flac.SampleRate, 44100u);
    EXPECT_EQ(flac.Channels, 2);
    EXPECT_EQ(flac.Samples, 441000u);
    EXPECT_EQ(flac.AudioBytes, 100000);
    EXPECT_DOUBLE_EQ(flac.Duration(), 10.0);
    EXPECT_EQ(flac.Bitrate(), 80u);

    const Bytes front = id3v2Tag(3, id3v2Frame(3, "TCON", Bytes(1, '\0') + "Jazz"), 500);
    const struct {
        const char *name;
        Bytes bytes;
    } dressed[] = {
        {"picture and padding", "fLaC" + block(0, streamInfo(44100, 2, 441000)) + block(6, Bytes(300000, 'P'))
                                    + block(4, vorbisComment({"GENRE=Rock"})) + block(1, zeros(8192), true) + kAudio},
        {"ID3v2 in front", front + "fLaC" + block(0, streamInfo(44100, 2, 441000), true) + kAudio},
        {"ID3v1 at the end", "fLaC" + block(0, streamInfo(44100, 2, 441000), true) + kAudio + id3v1Tag()},
        {"APE and ID3v1", "fLaC" + block(0, streamInfo(44100, 2, 441000), true) + kAudio + apeTag(true) + id3v1Tag()},
        {"APE without header", "fLaC" + block(0, streamInfo(44100, 2, 441000), true) + kAudio + apeTag(false)},
        {"an unknown block", "fLaC" + block(0, streamInfo(44100, 2, 441000)) + block(77, zeros(10), true) + kAudio},
    };
    for (const auto &d : dressed) {
        SCOPED_TRACE(d.name);
        const audio::FlacFile same = load(d.bytes);
        EXPECT_EQ(same.AudioBytes, 100000);
        EXPECT_EQ(same.Bitrate(), 80u);
        EXPECT_EQ(same.FileLength, std::int64_t(d.bytes.size()));
    }
}

TEST_F(FlacFileTest, StreamInfoFields)
{
    struct Case {
        std::uint32_t rate;
        std::uint8_t channels;
        std::uint64_t samples;
    };
    for (const Case &c : {Case{96000, 1, 1}, Case{192000, 8, (std::uint64_t(1) << 36) - 1}, Case{8000, 6, 0x123456789u},
                          Case{655350, 2, 100}}) {
        SCOPED_TRACE(c.rate);
        const audio::FlacFile flac = load("fLaC" + block(0, streamInfo(c.rate, c.channels, c.samples), true) + kAudio);
        EXPECT_EQ(flac.SampleRate, c.rate);
        EXPECT_EQ(flac.Channels, c.channels);
        EXPECT_EQ(flac.Samples, c.samples);
        EXPECT_DOUBLE_EQ(flac.Duration(), double(c.samples) / c.rate);
    }
    // Unknown length or rate: no duration, no bitrate.
    for (const Bytes &info : {streamInfo(44100, 2, 0), streamInfo(0, 2, 1000)}) {
        const audio::FlacFile flac = load("fLaC" + block(0, info, true) + kAudio);
        EXPECT_EQ(flac.Duration(), 0.0);
        EXPECT_EQ(flac.Bitrate(), 0u);
    }
    // One sample declared for a big file: the rate is kept to the largest number, not cast out of range.
    EXPECT_EQ(load("fLaC" + block(0, streamInfo(1, 1, 1), true) + Bytes(600000, 'x')).Bitrate(), 4800u);
}

TEST_F(FlacFileTest, CommentsFollowTheVorbisRules)
{
    const Bytes comments = vorbisComment({"genre=Рок", "DATE= 1989 ", "DESCRIPTION=Country: Russia", "GENRE=Post-punk",
                                          Bytes("ARTIST=A\0B", 10)});
    const audio::FlacFile flac =
        load("fLaC" + block(0, streamInfo(44100, 2, 441000)) + block(6, Bytes(5000, 'P')) + block(4, comments, true) + kAudio);
    EXPECT_EQ(flac.Genre, "Post-punk");   // a later comment of a name replaces an earlier one
    EXPECT_EQ(flac.Date, "1989");
    EXPECT_EQ(flac.Comment, "Country: Russia");

    const audio::FlacFile both =
        load("fLaC" + block(0, streamInfo(44100, 2, 441000)) + block(4, vorbisComment({"COMMENT=Mine", "DESCRIPTION=No"}), true));
    EXPECT_EQ(both.Comment, "Mine");

    // A second VORBIS_COMMENT block is not read: the first one's texts stand.
    const audio::FlacFile twice = load("fLaC" + block(0, streamInfo(44100, 2, 441000)) + block(4, vorbisComment({"GENRE=First"}))
                                       + block(4, vorbisComment({"GENRE=Second", "DATE=2002"}), true) + kAudio);
    EXPECT_EQ(twice.Genre, "First");
    EXPECT_EQ(twice.Date, "");

    // A count past the comments, or a length past the block, ends the read with the block: what
    // follows it (the audio) is never taken for a comment.
    const Bytes lying = vorbisComment({"GENRE=Rock"}, 0xFFFFFFFFu);
    const audio::FlacFile counted =
        load("fLaC" + block(0, streamInfo(44100, 2, 441000)) + block(4, lying, true) + le32(11) + "DATE=2000xx");
    EXPECT_EQ(counted.Genre, "Rock");
    EXPECT_EQ(counted.Date, "");
    const Bytes cut = le32(9) + "reference" + le32(2) + le32(10) + "GENRE=Rock" + le32(1000) + "DATE=2000";
    const audio::FlacFile cutShort =
        load("fLaC" + block(0, streamInfo(44100, 2, 441000)) + block(4, cut, true) + "DATE=1111" + kAudio);
    EXPECT_EQ(cutShort.Genre, "Rock");
    EXPECT_EQ(cutShort.Date, "2000");
}

TEST_F(FlacFileTest, DamagedFiles)
{
    const Bytes info = block(0, streamInfo(44100, 2, 441000));
    // Not FLAC, or no whole STREAMINFO first: not read.
    for (const Bytes &bytes : {Bytes(), Bytes("fLaC"), Bytes("fLaX") + info + kAudio, "fLaC" + block(4, vorbisComment({})) + info,
                               "fLaC" + info.substr(0, 20), "fLaC" + block(0, zeros(20), true) + kAudio,
                               Bytes("ID3\3\0\0\0\0\0\0", 10) + "fLaC" + info.substr(0, 30)}) {
        const audio::FlacFile flac = load(bytes, false);
        EXPECT_EQ(flac.SampleRate, 0u);
        EXPECT_EQ(flac.FileLength, 0);
    }
    // A block whose size runs past the end leaves no audio, but what was read stands.
    const audio::FlacFile past = load("fLaC" + info + block(4, vorbisComment({"GENRE=Rock"})) + char(6) + be24(0xFFFFFF) + kAudio);
    EXPECT_EQ(past.Genre, "Rock");
    EXPECT_EQ(past.SampleRate, 44100u);
    EXPECT_EQ(past.AudioBytes, 0);
    EXPECT_EQ(past.Bitrate(), 0u);
    // ... also with an ID3v1 tag at the end, which then lies inside that block: never less than none.
    EXPECT_EQ(load("fLaC" + info + char(6) + be24(0xFFFFFF) + kAudio + id3v1Tag()).AudioBytes, 0);
    // A comment block cut by the end of the file gives no texts.
    const audio::FlacFile cutComment = load("fLaC" + info + char(0x84) + be24(100) + le32(9) + "ref");
    EXPECT_EQ(cutComment.Genre, "");
    EXPECT_EQ(cutComment.AudioBytes, 0);
    const Bytes whole = vorbisComment({"GENRE=Rock"});
    EXPECT_EQ(load("fLaC" + info + char(0x84) + be24(std::uint32_t(whole.size() + 1)) + whole).Genre, "");
    // Empty blocks are walked over; no last mark walks to the end of the file.
    const audio::FlacFile empty = load("fLaC" + info + block(1, {}) + block(1, {}) + block(4, vorbisComment({"DATE=2001"}), true) + kAudio);
    EXPECT_EQ(empty.Date, "2001");
    EXPECT_EQ(empty.AudioBytes, 100000);
    EXPECT_EQ(load("fLaC" + info + block(1, zeros(100))).AudioBytes, 0);
    // An APE footer whose size claims more than the audio is not taken off it.
    Bytes hugeApe = apeTag(false);
    hugeApe.replace(hugeApe.size() - 32 + 12, 4, le32(0x7FFFFFFF));
    EXPECT_EQ(load("fLaC" + block(0, streamInfo(44100, 2, 441000), true) + kAudio + hugeApe).AudioBytes,
              std::int64_t(kAudio.size() + hugeApe.size()));
}

// Metadata in front and an ID3v1 tag at the end: the head and tail that the file's open fetched
// hold everything, so the reader reads nothing more.
TEST_F(FlacFileTest, AnOrdinaryFileIsReadFromItsHeadAndTail)
{
    const Bytes bytes = "fLaC" + block(0, streamInfo(44100, 2, 441000 * 6)) + block(4, vorbisComment({"GENRE=Rock"}))
                        + block(1, zeros(8192), true) + Bytes(3000000, 'a') + id3v1Tag();
    const auto path = folder.write("big.flac", bytes);
    audio::AudioFile file;
    ASSERT_TRUE(file.openAndFetch(path, std::int64_t(bytes.size())));
    const ReadCallCounter reads;
    audio::FlacFile flac;
    ASSERT_TRUE(flac.LoadFile(file));
    EXPECT_EQ(reads.count(), 0);
    EXPECT_EQ(flac.Genre, "Rock");
    EXPECT_EQ(flac.AudioBytes, 3000000);
}

TEST_F(FlacFileTest, AFileThatCannotBeOpenedIsNotRead)
{
    audio::FlacFile flac;
    EXPECT_FALSE(flac.LoadFile(folder.path("missing.flac")));
    std::filesystem::create_directory(folder.path("folder.flac"));
    EXPECT_FALSE(flac.LoadFile(folder.path("folder.flac")));
    audio::AudioFile closed;
    EXPECT_FALSE(flac.LoadFile(closed));
    EXPECT_EQ(flac.FileLength, 0);
}

// A real file from the reference encoder: a picture and padding added by metaflac leave the
// audio's bytes and the bitrate as they were.
TEST_F(FlacFileTest, RealFileFromTheEncoder)
{
    QTemporaryDir work;
    const auto plain = folder.path("plain.flac"), dressed = folder.path("dressed.flac");
    ASSERT_TRUE(runTool("flac", {"--silent", "--no-padding", "-T", "GENRE=Рок", "-T", "DATE=1989", "-T",
                                 "COMMENT=Country: Russia", "-o", QString::fromStdString(plain.native()), silence(work)},
                        plain));
    const QString picture = work.filePath("cover.png");
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200000, 'p'));
    }
    std::filesystem::copy_file(plain, dressed);
    ASSERT_TRUE(runTool("metaflac", {"--import-picture-from=3|image/png|Cover|600x600x24|" + picture, "--add-padding=20000",
                                     QString::fromStdString(dressed.native())},
                        dressed));

    audio::FlacFile flac, withPicture;
    ASSERT_TRUE(flac.LoadFile(plain));
    ASSERT_TRUE(withPicture.LoadFile(dressed));
    EXPECT_EQ(flac.SampleRate, 44100u);
    EXPECT_EQ(flac.Channels, 1);
    EXPECT_EQ(flac.Samples, 44100u);
    EXPECT_DOUBLE_EQ(flac.Duration(), 1.0);
    EXPECT_EQ(flac.Genre, "Рок");
    EXPECT_EQ(flac.Date, "1989");
    EXPECT_EQ(flac.Comment, "Country: Russia");
    EXPECT_GT(flac.AudioBytes, 0);
    EXPECT_LT(flac.AudioBytes, flac.FileLength - 42);
    EXPECT_GT(withPicture.FileLength, flac.FileLength + 220000);
    EXPECT_EQ(withPicture.AudioBytes, flac.AudioBytes);
    EXPECT_EQ(withPicture.Bitrate(), flac.Bitrate());
    EXPECT_EQ(withPicture.Genre, "Рок");
}

} // namespace
