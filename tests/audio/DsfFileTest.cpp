/*
 * Builds DSF files in memory and checks the format, length, audio size and ID3v2 texts that
 * audio::DsfFile reads from them. goodCases() holds the undamaged files, used both for the field
 * checks and for the comparison with mutagen. The damage tests overwrite fields in place at the
 * offsets of the built layout: a DSD chunk of 28 bytes with the tag pointer at 20, a fmt chunk of
 * 52, and the data chunk from 80. Damage to the first two chunks can make the load fail, while a
 * wrong count, data chunk or tag pointer costs only the values that rest on it.
 */
#include "audio/DsfFile.h"

#include "tests/support/LosslessBytes.h"
#include "tests/support/LosslessTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

class DsfFileTest : public ReaderTest<audio::DsfFile> {
protected:
    DsfFileTest() : ReaderTest("track.dsf") {}
};

// An ID3v2 text frame starts with its encoding: 0 for Latin-1, 3 for UTF-8.
Bytes text(std::uint8_t encoding, std::string_view value) { return char(encoding) + Bytes(value); }

// The MP3 files' kind of tag: a genre with its ID3v1 number, a comment without description.
const Bytes kTag23 = id3v2Tag(3, id3v2Frame(3, "TCON", text(0, "(17)Rock")) + id3v2Frame(3, "TYER", text(0, "1988"))
                                     + id3v2Frame(3, "COMM", text(0, Bytes("rus\0Country: Russia", 19))), 64);
// Lengths are given because of the zeros inside: 21 bytes of Russian, a zero and "Pop" make 25. In
// COMM the zero after the language code ends an empty description.
const Bytes kTag24 = id3v2Tag(4, id3v2Frame(4, "TCON", text(3, Bytes("Русский рок\0Pop", 25)))
                                     + id3v2Frame(4, "TDRC", text(3, "1991-05-01"))
                                     + id3v2Frame(4, "COMM", text(3, Bytes("eng\0Country: USSR", 17))));

struct GoodCase {
    const char *name;
    DsfSpec spec;
    // One bit for each sample of each channel, rounded down to bytes: 2822400 samples in two
    // channels are 705600, 1000003 in one are 125000, and 2822400 in six are 2116800.
    std::int64_t audioBytes;
    std::string genre, year, comment;
};

// Built anew at each call but in the same order, so an index into one list fits the next.
std::vector<GoodCase> goodCases()
{
    return {
        {"DSD64 stereo, ID3v2.3", {.id3v2 = kTag23}, 705600, "Rock", "1988", "Country: Russia"},
        {"DSD128 mono, ID3v2.4", {.sampleRate = 5644800, .channels = 1, .samples = 1000003, .id3v2 = kTag24}, 125000,
         "Русский рок / Pop", "1991", "Country: USSR"},
        {"DSD256 six channels, no tag",
         {.sampleRate = 11289600, .channels = 6, .samples = 11289600 / 4}, 2116800, "", "", ""},
    };
}

TEST_F(DsfFileTest, ChunksAndTheTagThePointerNames)
{
    for (const GoodCase &c : goodCases()) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = dsfFile(c.spec);
        const auto dsf = load(bytes);
        EXPECT_EQ(dsf.FileLength, std::int64_t(bytes.size()));
        EXPECT_EQ(dsf.SampleRate, c.spec.sampleRate);
        EXPECT_EQ(dsf.Channels, c.spec.channels);
        EXPECT_EQ(dsf.Samples, c.spec.samples);
        EXPECT_DOUBLE_EQ(dsf.Duration(), double(c.spec.samples) / c.spec.sampleRate);
        // The samples' bytes: the padding of the last block of each channel does not count.
        EXPECT_EQ(dsf.AudioBytes, c.audioBytes);
        // The tag is the last thing in the file, so its size counted back from the end gives its
        // place; 0 stands for no tag.
        EXPECT_EQ(dsf.MetadataOffset, c.spec.id3v2.empty() ? 0 : std::int64_t(bytes.size() - c.spec.id3v2.size()));
        EXPECT_EQ(dsf.Genre, c.genre);
        EXPECT_EQ(dsf.Date, c.year);
        EXPECT_EQ(dsf.Comment, c.comment);
    }
    // 705600 bytes in one second are 5644800 bits, given in whole thousands.
    EXPECT_EQ(load(dsfFile({})).Bitrate(), 5644u);
}

TEST_F(DsfFileTest, DamagedChunks)
{
    const Bytes good = dsfFile({.id3v2 = kTag23});
    // Overwrites and does not insert, so the file keeps its length and the other fields their
    // places.
    const auto with = [&](std::size_t at, const Bytes &value) {
        Bytes bytes = good;
        bytes.replace(at, value.size(), value);
        return bytes;
    };
    struct Case {
        const char *name;
        Bytes file;
        bool loads;
    };
    // A file that ends with the fmt chunk, at byte 80, still loads. 65536 channels would become 0
    // in 16 bits, and 1ull << 63 is negative as a signed number, so both have to be checked before
    // they are converted.
    const Case cases[] = {
        {"empty", {}, false},
        {"DSD chunk cut", good.substr(0, 27), false},
        {"fmt chunk cut", good.substr(0, 28 + 51), false},
        {"fmt chunk whole", good.substr(0, 28 + 52), true},
        {"other id", with(0, "DSF "), false},
        {"DSD chunk size below its fields", with(4, le64(27)), false},
        {"DSD chunk size past the end", with(4, le64(~0ull)), false},
        {"fmt id", with(28, "fmt!"), false},
        {"fmt chunk size below its fields", with(32, le64(51)), false},
        {"fmt chunk size past the end", with(32, le64(1ull << 63)), false},
        {"channels beyond 16 bits", with(28 + 24, le32(65536)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the result expected of the load.
        load(c.file, c.loads);
    }
    audio::DsfFile missing;
    EXPECT_FALSE(missing.LoadFile(folder.path("none.dsf")));
}

// MetadataOffset is where a tag was found, nothing else; a reader loaded again keeps nothing.
TEST_F(DsfFileTest, TheMetadataOffsetIsThatOfATagFound)
{
    const Bytes good = dsfFile({.id3v2 = kTag23});
    audio::DsfFile dsf;
    ASSERT_TRUE(dsf.LoadFile(folder.write("tagged.dsf", good)));
    EXPECT_EQ(dsf.MetadataOffset, std::int64_t(good.size() - kTag23.size()));
    EXPECT_FALSE(dsf.LoadFile(folder.write("not.dsf", "DSX " + good.substr(4))));
    EXPECT_EQ(dsf.MetadataOffset, 0);
    EXPECT_EQ(dsf.Genre, "");
    Bytes intoAudio = good;
    // Offset 1000 lies among the samples, where no tag starts. The file still loads, but the
    // pointer's value must not be passed on as a tag's place.
    intoAudio.replace(20, 8, le64(1000));
    ASSERT_TRUE(dsf.LoadFile(folder.write("pointer.dsf", intoAudio)));
    EXPECT_EQ(dsf.MetadataOffset, 0);
}

TEST_F(DsfFileTest, DamagedCountsAndPointers)
{
    const Bytes good = dsfFile({.id3v2 = kTag23});
    const auto with = [&](const Bytes &file, std::size_t at, const Bytes &value) {
        Bytes bytes = file;
        bytes.replace(at, value.size(), value);
        return bytes;
    };
    // The 352800 bytes of a channel fill 86 blocks of 4096 and part of one more, so 87 are stored
    // for each: 712704 bytes in all, of which 705600 hold samples.
    const std::int64_t dataPayload = 87 * 4096 * 2;   // what the data chunk holds
    struct Case {
        const char *name;
        Bytes file;
        std::int64_t audioBytes;
        double duration;
        std::string genre;
    };
    // audioBytes is the smaller of what the samples need and what the data chunk holds: 1000 when
    // the file is cut there, 712704 when the count is too large. The duration follows the declared
    // count and rate alone, so it stays 1 second when the data or the tag is damaged. The largest
    // count would overflow 64 bits if it were multiplied by the channels.
    const Case cases[] = {
        {"zero sample rate", with(good, 28 + 28, le32(0)), 705600, 0, "Rock"},
        {"no channels", with(good, 28 + 24, le32(0)), 0, 1, "Rock"},
        // More samples than the file holds: the bytes are those of the data chunk.
        {"sample count past the end",
         with(good, 28 + 36, le64(1ull << 40)), dataPayload, double(1ull << 40) / 2822400, "Rock"},
        {"largest sample count", with(good, 28 + 36, le64(~0ull)), dataPayload, double(~0ull) / 2822400, "Rock"},
        {"data chunk size past the end", with(good, 80 + 4, le64(~0ull)), 705600, 1, "Rock"},
        {"data chunk cut", good.substr(0, 28 + 52 + 12 + 1000), 1000, 1, ""},
        {"no data chunk", with(good, 80, "date"), 0, 1, "Rock"},
        // The pointer past the end, into the audio, or to a tag that would end past the end.
        {"metadata pointer past the end", with(good, 20, le64(good.size())), 705600, 1, ""},
        {"metadata pointer far past the end", with(good, 20, le64(~0ull)), 705600, 1, ""},
        {"metadata pointer into the audio", with(good, 20, le64(1000)), 705600, 1, ""},
        {"tag cut", good.substr(0, good.size() - 10), 705600, 1, ""},
        {"no pointer", with(good, 20, le64(0)), 705600, 1, ""},
        {"tag after a pointer one byte off", with(good, 20, le64(good.size() - kTag23.size() + 1)), 705600, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto dsf = load(c.file);
        EXPECT_EQ(dsf.AudioBytes, c.audioBytes);
        EXPECT_DOUBLE_EQ(dsf.Duration(), c.duration);
        EXPECT_EQ(dsf.Genre, c.genre);
        // Without a duration the bitrate has to be 0, not the result of a division by zero.
        if (c.duration == 0) {
            EXPECT_EQ(dsf.Bitrate(), 0u);
        }
    }
}

TEST_F(DsfFileTest, AgreesWithMutagen)
{
    std::vector<std::filesystem::path> paths;
    // The name takes the count before the path is added: f0.dsf, f1.dsf, f2.dsf.
    for (const GoodCase &c : goodCases())
        paths.push_back(folder.write("f" + std::to_string(paths.size()) + ".dsf", dsfFile(c.spec)));
    const auto infos = readWithMutagen(paths);
    ASSERT_EQ(infos.size(), paths.size()) << "mutagen failed (its errors are above)";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(goodCases()[i].name);
        ASSERT_TRUE(infos[i].ok);
        audio::DsfFile dsf;
        ASSERT_TRUE(dsf.LoadFile(paths[i]));
        // The two lengths are floating-point results of separate programs, so their last digits
        // may differ.
        EXPECT_NEAR(dsf.Duration(), infos[i].length, 1e-9);
        EXPECT_EQ(dsf.SampleRate, infos[i].sampleRate);
        EXPECT_EQ(dsf.Channels, infos[i].channels);
        EXPECT_EQ(dsf.Date, infos[i].year);
        EXPECT_EQ(dsf.Comment, infos[i].comment);
        EXPECT_EQ(dsf.Genre, infos[i].genre);
    }
}

} // namespace
