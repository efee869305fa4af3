/*
 * Builds WavPack files byte by byte, loads them and compares what audio::WavPackFile reports with
 * known samples, rate, channels, audio length and tags. block() makes a header with its body,
 * subBlock() the metadata inside it, and the tests join such pieces with APE, ID3v1 and ID3v2 tags
 * into one file. The second half encodes real files once for its whole suite, then holds the
 * reader to a table of expected values, to audio::ApeTag and to mutagen. That suite shares a
 * temporary folder and a success flag, and the folder has to exist before path() is called.
 */
#include "audio/ApeTag.h"
#include "audio/WavPackFile.h"

#include "tests/support/LosslessBytes.h"
#include "tests/support/LosslessTools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

// A WavPack block: the 32-byte header, its metadata sub-blocks and filler to `size` bytes.
struct BlockSpec {
    // The defaults describe the first block of a 10-second stream: 441000 samples at 44100 Hz, of
    // which this block holds 22050. Cases name only the fields they change, and designated
    // initializers must follow the order of declaration.
    std::uint16_t version = 0x410;
    std::uint32_t totalLow = 441000;
    // Counts steps of 2^32 - 1, while indexHigh counts steps of 2^32. So 1 here with a low part of
    // 5 gives 4294967295 + 5, and 1 in indexHigh with an index of 4 gives 4294967296 + 4.
    std::uint8_t totalHigh = 0;
    std::uint32_t index = 0;
    std::uint8_t indexHigh = 0;
    std::uint32_t samples = 22050;
    std::uint32_t flags = 9u << 23;   // 44.1 kHz, stereo
    Bytes metadata = {};
    // Length of the whole block with its header. It is a minimum: longer metadata makes the block
    // longer, and 32 leaves the bare header.
    std::size_t size = 4000;
};

Bytes block(const BlockSpec &b)
{
    Bytes body = b.metadata;
    // Read as metadata, the filler gives sub-blocks of id 0x11 with 17 words each, so a walk that
    // runs on into it meets none of the ids 0x27, 0x0D and 0x0E that the cases depend on.
    if (body.size() + 32 < b.size)
        body.resize(b.size - 32, '\x11');
    // The stored size leaves out the id and the size field itself, hence 24 and not 32: a block of
    // 4000 bytes has a body of 3968 and stores 3992. The upper byte of the index comes before that
    // of the total.
    return "wvpk" + le32(std::uint32_t(body.size() + 24)) + le16(b.version) + char(b.indexHigh) + char(b.totalHigh)
           + le32(b.totalLow) + le32(b.index) + le32(b.samples) + le32(b.flags) + le32(0) + body;
}

// A metadata sub-block with a small size (in 16-bit words; an odd length is padded).
Bytes subBlock(std::uint8_t id, const Bytes &data)
{
    // Flag 0x40 marks the last byte as padding: three bytes under id 0x27 become 0x67, a count of
    // 2, the data and a zero. The count has a single byte, so data can be 510 bytes at most;
    // larger sub-blocks are put together by hand with flag 0x80 and a three-byte count.
    const bool odd = data.size() % 2;
    return Bytes{char(id | (odd ? 0x40 : 0)), char((data.size() + 1) / 2)} + data + (odd ? Bytes(1, '\0') : Bytes());
}

// The rate field holds an index into a table, and 15 stands for no entry. The rate then comes from
// sub-block 0x27; without one it is reported as 0.
constexpr std::uint32_t kCustomRate = 15u << 23;
constexpr std::uint32_t kDsd = 0x80000000u;

class WavPackFileTest : public ReaderTest<audio::WavPackFile> {
protected:
    WavPackFileTest() : ReaderTest("track.wv") {}
};

TEST_F(WavPackFileTest, FirstBlockGivesSamplesRateAndChannels)
{
    const Bytes tag = apeTag({{"Genre", "Rock"}, {"Year", "1988"}, {"Comment", "Country: Russia"}});
    // The two blocks hold only 44100 samples between them, but the total in the first header
    // decides: 441000 / 44100 = 10 seconds.
    const Bytes audio = block({}) + block({.index = 22050});
    const auto wv = load(audio + tag + id3v1Tag("x"));
    EXPECT_EQ(wv.Version, 0x410);
    EXPECT_EQ(wv.Samples, 441000u);
    EXPECT_EQ(wv.SampleRate, 44100u);
    EXPECT_EQ(wv.Channels, 2);
    EXPECT_DOUBLE_EQ(wv.Duration(), 10.0);
    EXPECT_EQ(wv.AudioBytes, std::int64_t(audio.size()));
    // 8000 bytes are 64000 bits over 10 seconds, or 6.4 kbit/s, which integer division cuts to 6.
    EXPECT_EQ(wv.Bitrate(), std::uint32_t(audio.size() * 8 / 10 / 1000));
    EXPECT_EQ(wv.Genre, "Rock");
    EXPECT_EQ(wv.Date, "1988");
    EXPECT_EQ(wv.Comment, "Country: Russia");
}

// One reader over a WavPack file and then over one that is not: nothing of the first stays.
TEST_F(WavPackFileTest, AReaderLoadedAgainKeepsNothingOfTheFileBefore)
{
    audio::WavPackFile wv;
    ASSERT_TRUE(wv.LoadFile(folder.write("first.wv", block({}) + apeTag({{"Genre", "Rock"}}))));
    ASSERT_EQ(wv.Version, 0x410);
    // Only the last letter of the id is wrong and a valid block follows it, so a reader that
    // stored header fields before checking the id would fail the checks below.
    EXPECT_FALSE(wv.LoadFile(folder.write("second.wv", "wvpK" + block({}).substr(4))));
    EXPECT_EQ(wv.Version, 0);
    EXPECT_EQ(wv.Samples, 0u);
    EXPECT_EQ(wv.SampleRate, 0u);
    EXPECT_EQ(wv.AudioBytes, 0);
    EXPECT_EQ(wv.Genre, "");
}

TEST_F(WavPackFileTest, SampleCountsAndRates)
{
    struct Case {
        const char *name;
        // With flag 0x80 the word count takes three bytes, lowest first: 0, 0, 1 is 65536 words,
        // the 0x20000 bytes that follow. A count cut to 16 bits would be 0, and the walk would
        // miss the channel info behind the sub-block.
        Bytes file;
        // A known total stands if the first block's index is 0. Otherwise the end of the last
        // block with samples counts, less the first index: 22050 + 1000 - 0 = 23050. The stream
        // cut out of a longer one gives 23050 + 500 - 1000 = 22550, although its header still says
        // 441000.
        std::uint64_t samples;
        // Sub-block 0x27 holds the rate in three or four bytes, lowest first: 9E 1C 00 is 0x1C9E,
        // or 7326. It counts only with the custom rate index, so 7000 beside a table rate changes
        // nothing. An expected 0 means that no usable rate can be told.
        std::uint32_t rate;
        // Sub-block 0x0D overrides the mono or stereo of the flags, unless its count is 0. In the
        // six-byte form the count is stored less one, with its upper four bits in the third byte:
        // 0x1F and 0x01 give 0x11F + 1 = 288.
        std::uint16_t channels;
    };
    // DSD rates in numbers: 88200 Hz with a first byte of 3 is 88200 * 8 * 8 = 5644800, and
    // without a DSD block the shift is 2, so 88200 * 8 * 4 = 2822400. A shift of 9 is refused, and
    // 0xFFFFFF * 8 * 256 does not fit 32 bits; both give a rate of 0, while the sample count is
    // still multiplied by 8.
    const Case cases[] = {
        {"version 4.02", block({.version = 0x402}), 441000, 44100, 2},
        {"mono at 8 kHz", block({.flags = 1u << 23 | 4}), 441000, 8000, 1},
        {"192 kHz", block({.flags = 14u << 23}), 441000, 192000, 2},
        // Each step of the upper byte is 2^32 - 1: all low bits set stays "unknown".
        {"upper bits", block({.totalLow = 5, .totalHigh = 1}), (1ull << 32) - 1 + 5, 44100, 2},
        {"upper bits at their top", block({.totalLow = 0xFFFFFFFE, .totalHigh = 0xFF}),
         0xFFull * 0xFFFFFFFFull + 0xFFFFFFFEull, 44100, 2},
        // Unknown: the last block's index and samples tell, less the first block's index.
        {"unknown total",
         block({.totalLow = 0xFFFFFFFF}) + block({.totalLow = 0xFFFFFFFF, .index = 22050, .samples = 1000}),
         23050, 44100, 2},
        {"unknown total, last block before the tag",
         block({.totalLow = 0xFFFFFFFF}) + block({.totalLow = 0xFFFFFFFF, .index = 22050, .samples = 7})
             + apeTag({{"Genre", "Rock"}}),
         22057, 44100, 2},
        {"unknown total, one block", block({.totalLow = 0xFFFFFFFF, .samples = 123}), 123, 44100, 2},
        // A header's look-alike in the last block's audio, whose block would run past the end.
        {"unknown total, look-alike in the audio",
         block({.totalLow = 0xFFFFFFFF})
             + block({.index = 22050, .samples = 100,
                      .metadata = "wvpk" + le32(1 << 20) + block({.index = 1}).substr(8, 24)}),
         22150, 44100, 2},
        {"unknown total, 40-bit index",
         block({.totalLow = 0xFFFFFFFF}) + block({.index = 4, .indexHigh = 1, .samples = 6}),
         (1ull << 32) + 10, 44100, 2},
        {"cut out of a longer stream",
         block({.index = 1000}) + block({.index = 23050, .samples = 500}), 22550, 44100, 2},
        {"custom rate",
         block({.flags = kCustomRate, .metadata = subBlock(0x27, Bytes("\x9E\x1C\x00", 3))}), 441000, 7326, 2},
        {"custom rate, four bytes",
         block({.flags = kCustomRate, .metadata = subBlock(0x27, le32(352800))}), 441000, 352800, 2},
        {"custom rate, no metadata", block({.flags = kCustomRate}), 441000, 0, 2},
        {"rate metadata with a table rate", block({.metadata = subBlock(0x27, le32(7000))}), 441000, 44100, 2},
        {"six channels", block({.metadata = subBlock(0x0D, Bytes("\x06\x3F\x00\x00", 4))}), 441000, 44100, 6},
        {"channel info of odd length", block({.metadata = subBlock(0x0D, Bytes("\x06\x3F\x00\x00\x00", 5))}), 441000, 44100, 6},
        {"channel info with a count of 0: the flags'", block({.metadata = subBlock(0x0D, Bytes("\x00\x03", 2))}), 441000, 44100, 2},
        {"a sub-block of more than 65535 words before the channels",
         block({.metadata = Bytes{char(0x80 | 0x21), 0, 0, 1} + Bytes(0x20000, '\x02') + subBlock(0x0D, Bytes("\x01\x04", 2))}),
         441000, 44100, 1},
        {"unknown total, a block without samples at the end",
         block({.totalLow = 0xFFFFFFFF}) + block({.totalLow = 0xFFFFFFFF, .index = 22050, .samples = 1000})
             + block({.totalLow = 0xFFFFFFFF, .samples = 0, .size = 64}),
         23050, 44100, 2},
        {"many channels",
         block({.metadata = subBlock(0x27, Bytes("\x00\x00\x00", 3))
                            + subBlock(0x0D, Bytes("\x1F\x10\x01\x00\x00\x00", 6))}),
         441000, 44100, 288},
        {"large sub-block first",
         block({.flags = kCustomRate,
                .metadata = Bytes{char(0x80 | 0x21), 2, 0, 0} + zeros(4) + subBlock(0x27, le32(11111))}),
         441000, 11111, 2},
        // A sub-block longer than its block ends the metadata walk.
        {"sub-block past the block",
         block({.flags = kCustomRate, .metadata = Bytes{0x27, char(0xFF)} + le32(9999), .size = 40}), 441000, 0, 2},
        // DSD: bytes of eight samples at the header's rate times two to the DSD block's first byte.
        {"DSD64 without its DSD block", block({.totalLow = 705600, .flags = kDsd | 12u << 23}), 705600 * 8, 2822400, 2},
        {"DSD128",
         block({.totalLow = 705600, .flags = kDsd | kCustomRate,
                .metadata = subBlock(0x27, le32(88200)) + subBlock(0x0E, Bytes("\x03\x00", 2))}),
         705600 * 8, 5644800, 2},
        {"DSD shift too large", block({.flags = kDsd, .metadata = subBlock(0x0E, Bytes("\x09\x00", 2))}), 441000 * 8, 0, 2},
        {"DSD rate past 32 bits",
         block({.flags = kDsd | kCustomRate,
                .metadata = subBlock(0x27, Bytes("\xFF\xFF\xFF", 3)) + subBlock(0x0E, Bytes("\x08\x00", 2))}),
         441000 * 8, 0, 2},
        // Metadata-only blocks in front: the first block with samples gives the format.
        {"metadata block first",
         block({.samples = 0, .flags = 0, .size = 64}) + block({.flags = 10u << 23 | 4}), 441000, 48000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto wv = load(c.file);
        EXPECT_EQ(wv.Samples, c.samples);
        EXPECT_EQ(wv.SampleRate, c.rate);
        EXPECT_EQ(wv.Channels, c.channels);
        // Duration and bitrate both depend on the rate, so an unknown rate has to give plain zeros
        // and not the result of a division by 0.
        if (c.rate == 0) {
            EXPECT_EQ(wv.Duration(), 0.0);
            EXPECT_EQ(wv.Bitrate(), 0u);
        }
    }
}

TEST_F(WavPackFileTest, Id3v2InFrontIsLeftOutOfTheAudio)
{
    const Bytes id3 = id3v2Tag(3, id3v2Frame(3, "TIT2", Bytes("\0Title", 6)), 100);
    const Bytes audio = block({});
    // The first block has to be found behind the ID3v2 tag, and neither that tag nor the APE tag
    // at the end may count as audio.
    const auto wv = load(id3 + audio + apeTag({{"Genre", "Jazz"}}));
    EXPECT_EQ(wv.AudioBytes, std::int64_t(audio.size()));
    EXPECT_EQ(wv.Genre, "Jazz");
}

TEST_F(WavPackFileTest, DamagedHeaders)
{
    const Bytes good = block({});
    struct Case {
        const char *name;
        Bytes file;
        bool loads;
    };
    // The limits are tried from both sides: 32 bytes are enough and 31 are not, 0x401 and 0x411
    // lie just outside the accepted versions, and a stored size of 23 is one less than a bare
    // header needs (32 - 8 = 24).
    const Case cases[] = {
        {"empty", {}, false},
        {"header cut", good.substr(0, 31), false},
        {"whole header", good.substr(0, 32), true},
        {"other id", "wvpK" + good.substr(4), false},
        {"version too old", block({.version = 0x401}), false},
        {"version too new", block({.version = 0x411}), false},
        {"block size below the header", good.substr(0, 4) + le32(23) + good.substr(8), false},
        // A block size far past the end is no reason to give up the header.
        {"block size past the end", good.substr(0, 4) + le32(0xFFFFFFF0) + good.substr(8), true},
        {"metadata block size past the end",
         block({.samples = 0, .size = 32}).substr(0, 4) + le32(0x7FFFFFF0) + good.substr(8, 24), true},
        {"Monkey's Audio", "MAC " + zeros(100), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.file, c.loads);
    }
    audio::WavPackFile missing;
    EXPECT_FALSE(missing.LoadFile(folder.path("none.wv")));
}

// Real files from the wavpack tool, held to what mutagen reads of them.
class WavPackRealFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // Each step is joined to this flag with &&, so after the first failure the later tools are
        // not started.
        s_made = true;
        for (const RealCase &c : cases())
            s_made = s_made && makeWavPack(path(c.name), c.spec);
        // From a pipe the encoder cannot go back to write the length into the first block.
        const QString raw = s_dir->filePath("in.raw");
        {
            // The first 44 bytes are the WAV header, which must go because the command line
            // describes raw samples. The stream is a temporary that closes at the end of its
            // statement, so the data is on disk before the shell opens the file.
            const Bytes wav = sineWav(44100, 2, 44100 * 2);
            std::ofstream(raw.toStdString(), std::ios::binary).write(wav.data() + 44, std::streamsize(wav.size() - 44));
        }
        // After sh -c and its script, the next arguments become $0 and $1. Passed this way, the
        // paths need no escaping inside the script.
        s_made = s_made
                 && runProgram("sh", {"-c", "wavpack -q -y --raw-pcm=44100,16,2 -w Genre=Pipe - -o - < \"$0\" > \"$1\"",
                                      raw, QString::fromStdString(path("piped.wv").native())},
                               ToolErrors::Hidden);
        // DSD audio from a DSF file of two seconds.
        {
            const Bytes dsf = dsfFile({.samples = 2822400 * 2});
            std::ofstream(path("dsd.dsf"), std::ios::binary).write(dsf.data(), std::streamsize(dsf.size()));
        }
        s_made = s_made
                 && runProgram("wavpack", {"-q", "-y", QString::fromStdString(path("dsd.dsf").native()), "-o",
                                           QString::fromStdString(path("dsd.wv").native())},
                               ToolErrors::Hidden);
        // An ID3v1 tag after the APE tag, as taggers of MP3 files leave it.
        fs::copy_file(path("tagged.wv"), path("id3v1.wv"));
        std::ofstream(path("id3v1.wv"), std::ios::binary | std::ios::app) << id3v1Tag("ID3v1 title");
    }
    static void TearDownTestSuite()
    {
        // Destroying the QTemporaryDir also removes the folder and the files in it.
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_made) << "wavpack failed (its errors are above)"; }

    struct RealCase {
        const char *name;
        WavPackSpec spec;
    };
    // Fields left out take the defaults of WavPackSpec, and the expected table relies on them:
    // tagged.wv names only its tags and is held to 44100 Hz, stereo and 3 seconds. The names must
    // match that table, and tagged.wv is also the source of id3v1.wv.
    static std::vector<RealCase> cases()
    {
        return {
            {"tagged.wv", {.tags = {"Genre=Русский рок", "Year=1988", "Comment=Country: Russia"}}},
            {"mono48.wv", {.rate = 48000, .channels = 1, .frames = 48000 * 2, .tags = {"Genre=Jazz"}}},
            {"hi24.wv", {.rate = 96000, .channels = 2, .frames = 96000, .bits = 24, .options = {"-hh"}}},
            {"lossy.wv", {.frames = 44100 * 4, .options = {"-b256"}}},
            {"rate7350.wv", {.rate = 7350, .channels = 1, .frames = 7350 * 3}},
            {"six.wv", {.rate = 48000, .channels = 6, .frames = 48000}},
        };
    }
    static fs::path path(const std::string &name) { return fs::path(s_dir->path().toStdString()) / name; }

    static QTemporaryDir *s_dir;
    static bool s_made;
};
QTemporaryDir *WavPackRealFilesTest::s_dir = nullptr;
bool WavPackRealFilesTest::s_made = false;

TEST_F(WavPackRealFilesTest, AgreeWithMutagenAndTheEncoder)
{
    struct Expected {
        const char *name;
        std::uint32_t rate;
        std::uint16_t channels;
        double seconds;
        bool mutagen;   // mutagen knows no custom rate and counts at most two channels
    };
    // The order matters: one index joins this table, paths and infos, and dsd.wv must stay last
    // because the check after the loop takes infos.back().
    const Expected expected[] = {
        {"tagged.wv", 44100, 2, 3, true},  {"mono48.wv", 48000, 1, 2, true}, {"hi24.wv", 96000, 2, 1, true},
        {"lossy.wv", 44100, 2, 4, true},   {"rate7350.wv", 7350, 1, 3, false}, {"six.wv", 48000, 6, 1, false},
        {"piped.wv", 44100, 2, 2, true},   {"id3v1.wv", 44100, 2, 3, true},
        {"dsd.wv", 2822400, 2, 2, false},
    };
    std::vector<fs::path> paths;
    for (const Expected &e : expected)
        paths.push_back(path(e.name));
    const auto infos = readWithMutagen(paths);
    // A shorter answer has to stop the test here, since the loop reads infos with the index of the
    // table.
    ASSERT_EQ(infos.size(), paths.size()) << "mutagen failed (its errors are above)";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const Expected &e = expected[i];
        SCOPED_TRACE(e.name);
        audio::WavPackFile wv;
        ASSERT_TRUE(wv.LoadFile(paths[i]));
        EXPECT_EQ(wv.SampleRate, e.rate);
        EXPECT_EQ(wv.Channels, e.channels);
        EXPECT_DOUBLE_EQ(wv.Duration(), e.seconds);
        audio::ApeTag tag;
        ASSERT_TRUE(tag.LoadFile(paths[i]));
        // Both readers must agree on where the audio ends: the file's size less the bytes that
        // ApeTag counts at its tail.
        EXPECT_EQ(wv.AudioBytes, std::int64_t(fs::file_size(paths[i])) - tag.TrailingSize);
        EXPECT_EQ(wv.Bitrate(), std::uint32_t(double(wv.AudioBytes) * 8 / e.seconds / 1000));
        if (!e.mutagen)
            continue;
        ASSERT_TRUE(infos[i].ok);
        EXPECT_NEAR(wv.Duration(), infos[i].length, 1e-9);
        EXPECT_EQ(wv.SampleRate, infos[i].sampleRate);
        EXPECT_EQ(wv.Channels, infos[i].channels);
        EXPECT_EQ(wv.Genre, infos[i].genre);
        EXPECT_EQ(wv.Date, infos[i].year);
        EXPECT_EQ(wv.Comment, infos[i].comment);
    }
    // The APE tag has to be found although an ID3v1 tag now stands between it and the end of the
    // file.
    audio::WavPackFile tagged;
    ASSERT_TRUE(tagged.LoadFile(path("id3v1.wv")));
    EXPECT_EQ(tagged.Genre, "Русский рок");
    EXPECT_EQ(tagged.Date, "1988");
    EXPECT_EQ(tagged.Comment, "Country: Russia");
    // mutagen gives the rate of the DSD bytes; the duration is the same.
    EXPECT_NEAR(infos.back().length, 2.0, 1e-9);
    audio::WavPackFile piped;
    ASSERT_TRUE(piped.LoadFile(path("piped.wv")));
    EXPECT_EQ(piped.Genre, "Pipe");
}

} // namespace
