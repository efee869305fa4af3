#include "audio/OpusFile.h"

#include "audio/ByteReader.h"

#include "tests/support/AudioFiles.h"
#include "tests/support/ReadCalls.h"
#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

constexpr std::uint32_t kSerial = 0x0F0F;

Bytes page(std::uint64_t granule, const std::vector<std::size_t> &segments, const Bytes &body, char flags = 0,
           std::uint32_t serial = kSerial)
{
    Bytes out = Bytes("OggS") + '\0' + flags + le64(granule) + le32(serial) + le32(0) + le32(0) + char(segments.size());
    for (std::size_t s : segments)
        out += char(s);
    return out + body;
}

Bytes opusHead(std::uint8_t channels, std::uint16_t preSkip, std::uint32_t rate, std::uint8_t version = 1)
{
    return Bytes("OpusHead") + char(version) + char(channels) + le16(preSkip) + le32(rate) + le16(0) + '\0';
}

Bytes opusTags(const std::vector<std::string> &comments, std::uint32_t count = 0)
{
    Bytes out = Bytes("OpusTags") + le32(13) + "libopus 1.3.1" + le32(count ? count : std::uint32_t(comments.size()));
    for (const std::string &c : comments)
        out += le32(std::uint32_t(c.size())) + c;
    return out;
}

// A packet laid over pages of at most `perPage` segments, the pages after the first continuing it.
Bytes packetPages(const Bytes &packet, std::size_t perPage)
{
    std::vector<std::size_t> lacing(packet.size() / 255, 255);
    lacing.push_back(packet.size() % 255);
    Bytes out;
    std::size_t at = 0;
    for (std::size_t first = 0; first < lacing.size(); first += perPage) {
        const std::vector<std::size_t> some(lacing.begin() + std::ptrdiff_t(first),
                                            lacing.begin() + std::ptrdiff_t(std::min(lacing.size(), first + perPage)));
        std::size_t body = 0;
        for (std::size_t s : some)
            body += s;
        out += page(0, some, packet.substr(at, body), first == 0 ? 0 : 1);
        at += body;
    }
    return out;
}

// Audio pages of 255-byte packets: `pages` pages of `perPage` packets, the last granule given.
Bytes audioPages(int pages, std::size_t perPage, std::uint64_t lastGranule)
{
    Bytes out;
    for (int i = 0; i < pages; ++i) {
        const std::vector<std::size_t> lacing(perPage, 200);
        out += page(i + 1 == pages ? lastGranule : std::uint64_t(i) * 960, lacing, Bytes(perPage * 200, char('a' + i % 26)),
                    i + 1 == pages ? 4 : 0);
    }
    return out;
}

struct OpusSpec {
    std::uint8_t channels = 2;
    std::uint16_t preSkip = 312;
    std::uint32_t rate = 44100;
    std::vector<std::string> comments = {"GENRE=Rock", "DATE=1989"};
    std::size_t tagSegmentsPerPage = 255;
    Bytes prefix;
    Bytes audio = audioPages(10, 5, 312 + 48000 * 10);   // 10 000 bytes of pages over 10 s
};

struct Built {
    Bytes bytes;
    std::int64_t audioBytes;
};

Built opusFile(const OpusSpec &spec)
{
    const Bytes head = opusHead(spec.channels, spec.preSkip, spec.rate);
    const Bytes headers = page(0, {head.size()}, head, 2) + packetPages(opusTags(spec.comments), spec.tagSegmentsPerPage);
    return {spec.prefix + headers + spec.audio, std::int64_t(spec.audio.size())};
}

class OpusFileTest : public ReaderTest<audio::OpusFile> {
protected:
    OpusFileTest() : ReaderTest("file.opus") {}
};

TEST_F(OpusFileTest, HeadLastGranuleAndTheAudioBytes)
{
    const OpusSpec spec;
    const Built built = opusFile(spec);
    const audio::OpusFile opus = load(built.bytes);
    EXPECT_EQ(opus.FileLength, std::int64_t(built.bytes.size()));
    EXPECT_EQ(opus.Channels, 2);
    EXPECT_EQ(opus.PreSkip, 312);
    EXPECT_EQ(opus.SampleRate, 44100u);
    EXPECT_EQ(opus.Samples, 480000u);
    EXPECT_DOUBLE_EQ(opus.Duration(), 10.0);   // at 48 kHz, whatever the input's rate
    EXPECT_EQ(opus.AudioBytes, built.audioBytes);
    EXPECT_EQ(opus.Bitrate(), std::uint32_t(built.audioBytes * 8 / 10 / 1000));
    EXPECT_EQ(opus.Genre, "Rock");
    EXPECT_EQ(opus.Date, "1989");

    // An ID3v2 tag in front is passed over and not counted.
    OpusSpec tagged;
    tagged.prefix = id3v2Tag(3, id3v2Frame(3, "TIT2", Bytes(1, '\0') + "Tagged"), 700);
    const audio::OpusFile withTag = load(opusFile(tagged).bytes);
    EXPECT_EQ(withTag.AudioBytes, built.audioBytes);
    EXPECT_EQ(withTag.Samples, 480000u);
}

TEST_F(OpusFileTest, CommentPacketAcrossPagesAndACoverThatDoesNotCount)
{
    OpusSpec spec;
    spec.tagSegmentsPerPage = 3;   // OpusTags over many pages
    spec.comments = {"METADATA_BLOCK_PICTURE=" + Bytes(200000, 'B'), "genre=Пост-панк", "DESCRIPTION=Country: Russia",
                     "DATE=1988-02-15"};
    const Built built = opusFile(spec);
    const audio::OpusFile opus = load(built.bytes);
    EXPECT_EQ(opus.Genre, "Пост-панк");
    EXPECT_EQ(opus.Date, "1988-02-15");
    EXPECT_EQ(opus.Comment, "Country: Russia");
    EXPECT_EQ(opus.AudioBytes, built.audioBytes);
    EXPECT_EQ(opus.Bitrate(), load(opusFile(OpusSpec()).bytes).Bitrate());

    // A count past the comments ends with the packet: the audio pages are not read as comments.
    OpusSpec lying;
    lying.comments = {"GENRE=Rock"};
    Bytes tags = opusTags(lying.comments, 0xFFFFFFFFu);
    const Bytes head = opusHead(2, 312, 48000);
    const Bytes audio = page(0, {15}, le32(11) + "DATE=2000xx") + audioPages(2, 5, 312 + 960);
    const audio::OpusFile counted = load(page(0, {head.size()}, head, 2) + packetPages(tags, 255) + audio);
    EXPECT_EQ(counted.Genre, "Rock");
    EXPECT_EQ(counted.Date, "");

    // A page of another stream between the packet's pages is passed over.
    OpusSpec interleaved;
    interleaved.tagSegmentsPerPage = 1;
    interleaved.comments = {"DATE=1999", "GENRE=" + Bytes(400, 'g')};
    Bytes multiplexed = opusFile(interleaved).bytes;
    multiplexed.insert(multiplexed.find("OggS", multiplexed.find("OggS", 1) + 1), page(0, {20}, Bytes(20, 'v'), 0, 0x7777));
    const audio::OpusFile other = load(multiplexed);
    EXPECT_EQ(other.Date, "1999");
    EXPECT_EQ(other.Genre, std::string(244, 'g'));
    // ... and does not count as one of the header packets: the audio starts where it did.
    EXPECT_EQ(other.AudioBytes, opusFile(interleaved).audioBytes);
}

TEST_F(OpusFileTest, TheLastPageOfTheStream)
{
    // A last page larger than the tail a file's open fetches is still found.
    OpusSpec big;
    big.audio = audioPages(3, 100, 312 + 48000 * 3);
    EXPECT_EQ(load(opusFile(big).bytes).Samples, 48000u * 3);

    // A page of another stream at the end does not count; the Opus stream's last one does.
    OpusSpec other;
    other.audio += page(999999999, {50}, Bytes(50, 'v'), 4, 0x7777);
    EXPECT_EQ(load(opusFile(other).bytes).Samples, 480000u);

    // A page header inside the last page's data, of a structure version that is not 0, is data.
    OpusSpec inside;
    inside.audio += page(312 + 48000 * 11, {40}, Bytes("OggS") + '\x01' + '\x04' + le64(312 + 48000 * 99) + le32(kSerial) + zeros(22), 4);
    EXPECT_EQ(load(opusFile(inside).bytes).Samples, 48000u * 11);

    // Trailing bytes after the last page are passed over.
    OpusSpec trailing;
    trailing.audio += Bytes(3000, '\0');
    EXPECT_EQ(load(opusFile(trailing).bytes).Samples, 480000u);

    struct Case {
        std::uint64_t granule;
        std::uint64_t samples;
    };
    for (const Case &c : {Case{~std::uint64_t(0), 0}, Case{100, 0}, Case{312, 0}, Case{313, 1}}) {
        SCOPED_TRACE(c.granule);
        OpusSpec spec;
        spec.audio = audioPages(2, 3, c.granule);
        const audio::OpusFile opus = load(opusFile(spec).bytes);
        EXPECT_EQ(opus.Samples, c.samples);
        if (c.samples == 0) {
            EXPECT_EQ(opus.Duration(), 0.0);
            EXPECT_EQ(opus.Bitrate(), 0u);
        }
    }
}

TEST_F(OpusFileTest, AReaderLoadedAgainKeepsNothingOfTheFileBefore)
{
    audio::OpusFile opus;
    ASSERT_TRUE(opus.LoadFile(folder.write("first.opus", opusFile(OpusSpec()).bytes)));
    ASSERT_EQ(opus.PreSkip, 312);
    EXPECT_FALSE(opus.LoadFile(folder.write("second.opus", Bytes("OggS") + zeros(100))));
    EXPECT_EQ(opus.PreSkip, 0);
    EXPECT_EQ(opus.Samples, 0u);
    EXPECT_EQ(opus.Genre, "");
}

TEST_F(OpusFileTest, DamagedFiles)
{
    const Bytes head = opusHead(2, 312, 48000);
    const Bytes audio = audioPages(2, 5, 312 + 48000);
    // Not Opus, or OpusHead cut short or of an unknown major version: not read.
    for (const Bytes &bytes : {Bytes(), Bytes("OggS"), page(0, {head.size()}, head, 2).substr(0, 40),
                               page(0, {12}, head.substr(0, 12), 2) + audio, page(0, {}, {}, 2) + audio,
                               page(0, {head.size()}, opusHead(2, 312, 48000, 16), 2) + audio,
                               page(0, {30}, "\x01vorbis" + zeros(23), 2) + audio, "fLaC" + head}) {
        const audio::OpusFile opus = load(bytes, false);
        EXPECT_EQ(opus.Channels, 0);
        EXPECT_EQ(opus.FileLength, 0);
    }
    // No OpusTags after the head: read, without texts.
    const audio::OpusFile noTags = load(page(0, {head.size()}, head, 2) + audio);
    EXPECT_EQ(noTags.Channels, 2);
    EXPECT_EQ(noTags.Genre, "");
    EXPECT_EQ(noTags.Samples, 48000u);
    // OpusTags whose pages break off: the texts up to the break (a comment keeps its first 250
    // bytes), and all of the file after the head counts as audio.
    const Bytes tags = packetPages(opusTags({"DATE=1999", "GENRE=" + Bytes(3000, 'g')}), 2);
    const Bytes headPage = page(0, {head.size()}, head, 2);
    const Bytes cut = headPage + tags.substr(0, 600);
    const audio::OpusFile broken = load(cut);
    EXPECT_EQ(broken.Date, "1999");
    EXPECT_EQ(broken.Genre, std::string(244, 'g'));
    EXPECT_EQ(broken.AudioBytes, std::int64_t(cut.size()));
    // A page of the stream that does not say it continues the packet cuts it: the comment split
    // over it keeps what the page before held.
    OpusSpec unflagged;
    unflagged.tagSegmentsPerPage = 1;
    unflagged.comments = {"DATE=1999", "GENRE=" + Bytes(400, 'g')};
    Bytes notContinued = opusFile(unflagged).bytes;
    const std::size_t secondTagsPage = notContinued.find("OggS", notContinued.find("OggS", 1) + 1);
    notContinued[secondTagsPage + 5] = '\0';
    const audio::OpusFile unflaggedOpus = load(notContinued);
    EXPECT_EQ(unflaggedOpus.Date, "1999");
    EXPECT_EQ(unflaggedOpus.Genre, std::string(255 - 8 - 4 - 13 - 4 - 4 - 9 - 4 - 6, 'g'));
    // A file that ends inside the page that ends OpusTags: the header pages do not end within the
    // file, so all of it after the head counts (never more than the file).
    const Bytes tagsPage = packetPages(opusTags({"DATE=1999"}), 255);
    const Bytes endsInTags = headPage + tagsPage.substr(0, tagsPage.size() - 10);
    EXPECT_EQ(load(endsInTags).AudioBytes, std::int64_t(endsInTags.size()));
    // A page whose segment table runs past the end of the file.
    load(headPage + Bytes("OggS\0\0", 6) + zeros(20) + '\xFF' + zeros(10));
}

// The header pages in the head and the last page in the tail that the file's open fetched: the
// reader reads nothing more. A last page larger than that tail costs one read.
TEST_F(OpusFileTest, AnOrdinaryFileIsReadFromItsHeadAndTail)
{
    struct Case {
        int pages;
        std::size_t packetsPerPage;
        int reads;
    };
    for (const Case &c : {Case{1000, 5, 0}, Case{100, 40, 1}}) {
        SCOPED_TRACE(c.packetsPerPage);
        OpusSpec spec;
        spec.audio = audioPages(c.pages, c.packetsPerPage, 312 + 48000 * 100);
        const Built built = opusFile(spec);
        const auto path = folder.write("big.opus", built.bytes);
        audio::AudioFile file;
        ASSERT_TRUE(file.openAndFetch(path, std::int64_t(built.bytes.size())));
        const ReadCallCounter reads;
        audio::OpusFile opus;
        ASSERT_TRUE(opus.LoadFile(file));
        EXPECT_EQ(reads.count(), c.reads);
        EXPECT_EQ(opus.Samples, 4800000u);
        EXPECT_EQ(opus.AudioBytes, built.audioBytes);
    }
}

TEST_F(OpusFileTest, AFileThatCannotBeOpenedIsNotRead)
{
    audio::OpusFile opus;
    EXPECT_FALSE(opus.LoadFile(folder.path("missing.opus")));
    std::filesystem::create_directory(folder.path("folder.opus"));
    EXPECT_FALSE(opus.LoadFile(folder.path("folder.opus")));
    audio::AudioFile closed;
    EXPECT_FALSE(opus.LoadFile(closed));
    EXPECT_EQ(opus.FileLength, 0);
}

// Real files from opusenc: one second of silence at 44.1 kHz, once with a 300 KB cover, which
// leaves the audio's bytes as they were.
TEST_F(OpusFileTest, RealFilesFromTheEncoder)
{
    QTemporaryDir work;
    const QString cover = work.filePath("cover.jpg");
    {
        QFile file(cover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300000, 'c'));
    }
    const auto plain = folder.path("plain.opus"), covered = folder.path("covered.opus");
    const QStringList common{"--quiet", "--serial", "7", "--bitrate", "64", "--genre", "Рок", "--date", "1989",
                             "--comment", "COMMENT=Country: Russia"};
    ASSERT_TRUE(runTool("opusenc", common + QStringList{silence(work), QString::fromStdString(plain.native())}, plain));
    ASSERT_TRUE(runTool("opusenc", common + QStringList{"--picture", cover, silence(work), QString::fromStdString(covered.native())},
                        covered));
    audio::OpusFile opus, withCover;
    ASSERT_TRUE(opus.LoadFile(plain));
    ASSERT_TRUE(withCover.LoadFile(covered));
    EXPECT_EQ(opus.Channels, 1);
    EXPECT_EQ(opus.SampleRate, 44100u);
    EXPECT_EQ(opus.PreSkip, 312);
    EXPECT_EQ(opus.Samples, 48000u);
    EXPECT_DOUBLE_EQ(opus.Duration(), 1.0);
    EXPECT_EQ(opus.Genre, "Рок");
    EXPECT_EQ(opus.Date, "1989");
    EXPECT_EQ(opus.Comment, "Country: Russia");
    EXPECT_GT(opus.AudioBytes, 0);
    EXPECT_LT(opus.AudioBytes, opus.FileLength);
    EXPECT_GT(withCover.FileLength, opus.FileLength + 300000);
    EXPECT_EQ(withCover.AudioBytes, opus.AudioBytes);
    EXPECT_EQ(withCover.Bitrate(), opus.Bitrate());
    EXPECT_EQ(withCover.Genre, "Рок");
}

} // namespace
