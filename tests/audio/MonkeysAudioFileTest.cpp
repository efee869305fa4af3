/*
 * Lays out Monkey's Audio files from an ApeFileSpec, has audio::MonkeysAudioFile read them and
 * compares the result with numbers worked out from the same spec. Two layouts are covered: from
 * version 3.98 on a descriptor of 52 bytes and a header of 24, before that a single header of 32
 * bytes. The list from versionCases serves both the test against the spec and the one against
 * mutagen. The tests for damage overwrite single 32-bit fields of a good file, so their offsets
 * depend on the layout monkeysAudioFile writes.
 */
#include "audio/MonkeysAudioFile.h"

#include "tests/support/LosslessBytes.h"
#include "tests/support/LosslessTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

class MonkeysAudioFileTest : public ReaderTest<audio::MonkeysAudioFile> {
protected:
    MonkeysAudioFileTest() : ReaderTest("track.ape") {}
};

// The reader reports the "Year" item as its Date.
const Bytes kTag = apeTag({{"Genre", "Rock"}, {"Year", "1988"}, {"Comment", "Country: Russia"}});

struct VersionCase {
    const char *name;
    ApeFileSpec spec;
    // The value the reader must report. From 3.98 on the file states it; for older files it
    // follows from the version and, at 3.80, from the compression level.
    std::uint32_t blocksPerFrame;
};

// The older versions are picked around the steps of that rule: 3.95 and later have 4 * 73728
// blocks, 3.90 and 3.93 have 73728, as does 3.80 at level 4000, and the rest have 9216. Every
// entry needs kTag as its tail, because the tests that use the list compare the tag fields too.
std::vector<VersionCase> versionCases()
{
    return {
        {"3.99", {.tail = kTag}, 73728 * 4},
        {"3.98, mono 48 kHz",
         {.version = 3980, .blocksPerFrame = 73728, .channels = 1, .sampleRate = 48000, .tail = kTag}, 73728},
        {"3.97", {.version = 3970, .tail = kTag}, 73728 * 4},
        {"3.95", {.version = 3950, .tail = kTag}, 73728 * 4},
        {"3.93", {.version = 3930, .tail = kTag}, 73728},
        {"3.90", {.version = 3900, .tail = kTag}, 73728},
        {"3.80 extra high", {.version = 3800, .compression = 4000, .tail = kTag}, 73728},
        {"3.80 normal", {.version = 3800, .compression = 2000, .tail = kTag}, 9216},
        {"3.70", {.version = 3700, .compression = 4000, .tail = kTag}, 9216},
        {"3.97, peak level and seek count", {.version = 3970, .tail = kTag, .formatFlags = 4 | 16}, 73728 * 4},
        {"3.97, no WAV header", {.version = 3970, .tail = kTag, .formatFlags = 32}, 73728 * 4},
    };
}

TEST_F(MonkeysAudioFileTest, BothHeaderGenerations)
{
    for (const VersionCase &c : versionCases()) {
        SCOPED_TRACE(c.name);
        const ApeFileSpec &s = c.spec;
        const auto ape = load(monkeysAudioFile(s));
        EXPECT_EQ(ape.Version, s.version);
        EXPECT_EQ(ape.BlocksPerFrame, c.blocksPerFrame);
        EXPECT_EQ(ape.TotalFrames, s.totalFrames);
        EXPECT_EQ(ape.FinalFrameBlocks, s.finalFrameBlocks);
        // All frames but the last are full. The cast comes first so that the product is formed in
        // 64 bits. For the 3.99 case this is 2 * 294912 + 10000 = 599824.
        const std::uint64_t samples = std::uint64_t(s.totalFrames - 1) * c.blocksPerFrame + s.finalFrameBlocks;
        EXPECT_EQ(ape.Samples, samples);
        EXPECT_EQ(ape.SampleRate, s.sampleRate);
        EXPECT_EQ(ape.Channels, s.channels);
        EXPECT_DOUBLE_EQ(ape.Duration(), double(samples) / s.sampleRate);
        // Everything before the frames is header, seek table and WAV header.
        EXPECT_EQ(ape.AudioBytes, std::int64_t(s.frameBytes));
        // The rate is in kilobits per second and cut off, not rounded: 60000 bytes over 599824 /
        // 44100 = 13.6 seconds give 35.29, reported as 35.
        EXPECT_EQ(ape.Bitrate(), std::uint32_t(double(s.frameBytes) * 8 / ape.Duration() / 1000));
        EXPECT_EQ(ape.Genre, "Rock");
        EXPECT_EQ(ape.Date, "1988");
        EXPECT_EQ(ape.Comment, "Country: Russia");
    }
}

TEST_F(MonkeysAudioFileTest, TagsAroundTheStreamAreLeftOutOfTheAudio)
{
    const Bytes id3 = id3v2Tag(4, id3v2Frame(4, "TIT2", Bytes("\3Title", 6)), 500);
    // The three files have tags on both sides with an ID3v1 tag behind the APE tag, an older
    // header with an APE tag of version 1000 and a lower-case key, and no tags at all. The audio
    // must come out the same size each time.
    for (const ApeFileSpec &s : {ApeFileSpec{.front = id3, .tail = kTag + id3v1Tag("x")},
                                 ApeFileSpec{.version = 3970, .front = id3,
                                             .tail = apeTag({{"genre", "Jazz"}}, {.version = 1000})},
                                 ApeFileSpec{.tail = {}}}) {
        const auto ape = load(monkeysAudioFile(s));
        EXPECT_EQ(ape.AudioBytes, std::int64_t(s.frameBytes));
        EXPECT_EQ(ape.Genre, s.tail.empty() ? "" : s.version == 3970 ? "Jazz" : "Rock");
        // Unlike AudioBytes, the file length counts the tags.
        EXPECT_EQ(ape.FileLength, std::int64_t(monkeysAudioFile(s).size()));
    }
}

TEST_F(MonkeysAudioFileTest, DamagedHeaders)
{
    const Bytes good = monkeysAudioFile({});
    // Fields are little-endian and four bytes wide. Offset 8 holds the descriptor's length and
    // offset 12 the header's.
    const auto withField = [&](std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        bytes.replace(at, 4, le32(value));
        return bytes;
    };
    struct Case {
        const char *name;
        Bytes file;
        bool loads;
    };
    // The cuts lie on both sides of the smallest readable size: 31 and 32 bytes for the older
    // header, 52 + 24 for the newer pair. A file that ends right after its headers still loads,
    // without any audio. The stated lengths 51 and 23 are each one below what the fields need.
    const Case cases[] = {
        {"empty", {}, false},
        {"old header cut", monkeysAudioFile({.version = 3970}).substr(0, 31), false},
        {"old header whole", monkeysAudioFile({.version = 3970}).substr(0, 32), true},
        {"descriptor cut", good.substr(0, 51), false},
        {"header cut", good.substr(0, 52 + 23), false},
        {"descriptor and header whole", good.substr(0, 52 + 24), true},
        {"descriptor length below its fields", withField(8, 51), false},
        {"descriptor length past the end", withField(8, 0xFFFFFF00), false},
        {"header length below its fields", withField(12, 23), false},
        {"header length past the end", withField(12, 0x7FFFFFFF), false},
        {"other id", "MAC!" + good.substr(4), false},
        {"WavPack", "wvpk" + good.substr(4), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.file, c.loads);
    }
    audio::MonkeysAudioFile missing;
    EXPECT_FALSE(missing.LoadFile(folder.path("none.ape")));
}

TEST_F(MonkeysAudioFileTest, DamagedSizesAndCounts)
{
    const Bytes good = monkeysAudioFile({.tail = kTag});
    const auto withField = [&](const Bytes &file, std::size_t at, std::uint32_t value) {
        Bytes bytes = file;
        bytes.replace(at, 4, le32(value));
        return bytes;
    };
    // Flag 16 puts a seek count behind the older header. With no peak level in front of it, the
    // count sits at offset 32, where a case below overwrites it.
    const Bytes old = monkeysAudioFile({.version = 3970, .tail = kTag, .formatFlags = 16});
    struct Case {
        const char *name;
        Bytes file;
        std::uint64_t samples;
        double duration;
        std::int64_t audioBytes;
    };
    const std::uint64_t samples = 2 * 294912 + 10000;
    // This equals 0xFFFFFFFF squared, which still fits in 64 bits, so the sample count must be
    // exact even with all three counts at their largest.
    const std::uint64_t kLargest = 0xFFFFFFFEull * 0xFFFFFFFFull + 0xFFFFFFFFull;
    // In the newer layout the header starts at 52, with the blocks per frame at +4, the last
    // frame's blocks at +8, the frame count at +12 and the sample rate at +20. A frame count of
    // zero must give zero samples, although the last frame's blocks are still stated and one less
    // than zero would wrap around.
    const Case cases[] = {
        {"zero sample rate", withField(good, 52 + 20, 0), samples, 0, 60000},
        {"no frames", withField(good, 52 + 12, 0), 0, 0, 60000},
        {"largest counts",
         withField(withField(withField(good, 52 + 12, 0xFFFFFFFF), 52 + 4, 0xFFFFFFFF), 52 + 8, 0xFFFFFFFF),
         kLargest, double(kLargest) / 44100, 60000},
        // Seek table and WAV header sizes past the end leave no audio, never less than none.
        {"seek table past the end", withField(good, 16, 0xFFFFFFFF), samples, samples / 44100.0, 0},
        {"WAV header past the end", withField(good, 20, 0xFFFFFFFF), samples, samples / 44100.0, 0},
        {"old seek count past the end", withField(old, 32, 0xFFFFFFFF), samples, samples / 44100.0, 0},
        {"old WAV header past the end", withField(old, 16, 0xFFFFFFFF), samples, samples / 44100.0, 0},
        {"old zero sample rate", withField(old, 12, 0), samples, 0, 60000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto ape = load(c.file);
        EXPECT_EQ(ape.Samples, c.samples);
        EXPECT_DOUBLE_EQ(ape.Duration(), c.duration);
        EXPECT_EQ(ape.AudioBytes, c.audioBytes);
        // The tag must be found even when the sizes in the header are nonsense.
        EXPECT_EQ(ape.Genre, "Rock");
        // Without a duration there is nothing to divide by, so the rate is 0.
        if (c.duration == 0) {
            EXPECT_EQ(ape.Bitrate(), 0u);
        }
    }
    // An APE tag whose size reaches back into the older header: no audio, never less than none.
    const Bytes bare = monkeysAudioFile({.version = 3970, .frameBytes = 0});
    const Bytes items = apeItem("Genre", "Rock");
    // The tag's stated size grows by all but 10 bytes of the stream before it, so the tag seems to
    // start at byte 10, ahead of the end of the 32-byte header.
    EXPECT_EQ(load(bare + apeTagFromItems(items, 1, {.header = false, .sizeDelta = std::int64_t(bare.size()) - 10})).AudioBytes, 0);
    // One reader loaded again keeps nothing of the file before.
    audio::MonkeysAudioFile reused;
    ASSERT_TRUE(reused.LoadFile(folder.write("first.ape", good)));
    // Checked first, since the zeros expected below would prove nothing if the first load had left
    // the fields empty.
    ASSERT_EQ(reused.TotalFrames, 3u);
    EXPECT_FALSE(reused.LoadFile(folder.write("second.ape", "MAX " + good.substr(4))));
    EXPECT_EQ(reused.TotalFrames, 0u);
    EXPECT_EQ(reused.BlocksPerFrame, 0u);
    EXPECT_EQ(reused.Version, 0);
    // The second file still ends with kTag, so the tag of a file with a wrong id is not reported
    // either.
    EXPECT_EQ(reused.Genre, "");
    // A duration of a few nanoseconds gives the largest rate, not an overflow.
    const auto fast = load(withField(withField(withField(good, 52 + 12, 1), 52 + 8, 1), 52 + 20, 0xFFFFFFFF));
    EXPECT_EQ(fast.Bitrate(), 0xFFFFFFFFu);
}

// The kit's files as mutagen reads them: mutagen knows neither an ID3v2 tag in front nor the
// extra high compression of 3.80 (it takes level 4 for 4000), so those are left out here.
TEST_F(MonkeysAudioFileTest, AgreesWithMutagen)
{
    std::vector<std::filesystem::path> paths;
    std::vector<VersionCase> cases;
    for (const VersionCase &c : versionCases()) {
        if (c.spec.version == 3800 && c.spec.compression == 4000)
            continue;
        // Both lists grow together, so an index into paths also names the case and, further down,
        // mutagen's answer.
        cases.push_back(c);
        paths.push_back(folder.write("v" + std::to_string(paths.size()) + ".ape", monkeysAudioFile(c.spec)));
    }
    const auto infos = readWithMutagen(paths);
    // This has to stop the test, because the loop indexes infos by the positions in paths.
    ASSERT_EQ(infos.size(), paths.size()) << "mutagen failed (its errors are above)";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(infos[i].ok);
        audio::MonkeysAudioFile ape;
        ASSERT_TRUE(ape.LoadFile(paths[i]));
        EXPECT_NEAR(ape.Duration(), infos[i].length, 1e-9);
        EXPECT_EQ(ape.SampleRate, infos[i].sampleRate);
        EXPECT_EQ(ape.Channels, infos[i].channels);
        EXPECT_EQ(ape.Genre, infos[i].genre);
        EXPECT_EQ(ape.Date, infos[i].year);
        EXPECT_EQ(ape.Comment, infos[i].comment);
    }
}

} // namespace
