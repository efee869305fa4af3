// The readers on files made by Debian's encoders and a common tagger library (see make_real_files.py).

#include "audio/ByteReader.h"
#include "audio/Id3v1Tag.h"
#include "audio/Id3v2Tag.h"
#include "audio/MpegAudioStream.h"
#include "audio/OggVorbisFile.h"
#include "audio/WmaFile.h"

#include "tests/support/RunProgram.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kSeconds = 3.0;   // length of the encoded sine

// The files are made once and shared by the whole suite, so the tests here only read them. A test
// that wrote into the directory would change what the others see, above all the last one, which
// lists the directory's contents.
class RealFilesTest : public ::testing::Test {
protected:
    // Runs once before the first test. The directory has to exist before the script is started, as
    // its path is the script's argument. The outcome is kept in s_made and not asserted here, so
    // that SetUp can report it for each test.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_made = testsupport::runProgram(
            QStringLiteral(QUELMORO_PYTHON3),
            {QStringLiteral(QUELMORO_SOURCE_DIR "/tests/audio/make_real_files.py"), s_dir->path()});
    }
    // Deleting the QTemporaryDir also removes the directory with the files in it. The pointer is
    // reset so that nothing is left pointing at the deleted object.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a failed script gives this
    // one message per test and not a run of misleading failures about unreadable files.
    void SetUp() override { ASSERT_TRUE(s_made) << "making the real files failed (its errors are above)"; }

    // Builds a path only and does not ask whether the file exists, which the test on a missing
    // file relies on. It uses s_dir, so it can be called only between SetUpTestSuite and
    // TearDownTestSuite.
    static fs::path file(const std::string &name) { return fs::path(s_dir->path().toStdString()) / name; }

    // Static, because GoogleTest builds a new fixture object for each test. A pointer, so that the
    // directory is removed in TearDownTestSuite and not at some point of program exit.
    static QTemporaryDir *s_dir;
    static bool s_made;
};
QTemporaryDir *RealFilesTest::s_dir = nullptr;
bool RealFilesTest::s_made = false;

struct StreamCase {
    const char *name;
    int versionCode;       // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
    // The same index means another rate in each MPEG version: index 0 is 44100 Hz in MPEG 1, 22050
    // in MPEG 2 and 11025 in MPEG 2.5. It has to be read together with versionCode.
    int sampleRateIndex;
    int modeCode;          // -1: not checked
    int bitrate;           // the encoder's constant bitrate; 0 for VBR
};

// These counts hold for Layer III only, which the stream test checks as LayerCode 1. MPEG 2 and
// MPEG 2.5 share the shorter frame.
int samplesPerFrame(const audio::MpegFrame &frame) { return frame.VersionCode == 3 ? 1152 : 576; }
int sampleRate(const audio::MpegFrame &frame) { return audio::mpeg::sampleRateOf(frame); }

TEST_F(RealFilesTest, MpegStreams)
{
    // A bitrate of 0 sends a row to the VBR checks below, so tag_double.mp3 is treated as VBR
    // although its name does not say so. The three files named after their tags leave the channel
    // mode open.
    const StreamCase cases[] = {
        {"mp1_cbr128_stereo.mp3", 3, 0, 0, 128}, {"mp1_cbr320_joint.mp3", 3, 0, 1, 320},
        {"mp1_cbr96_mono.mp3", 3, 0, 3, 96},     {"mp2_cbr64_stereo.mp3", 2, 0, 0, 64},
        {"mp2_cbr32_mono.mp3", 2, 2, 3, 32},     {"mp25_cbr32_stereo.mp3", 0, 0, 0, 32},
        {"mp25_cbr16_mono.mp3", 0, 2, 3, 16},    {"mp1_vbr_stereo.mp3", 3, 0, 1, 0},
        {"mp1_vbr_mono.mp3", 3, 0, 3, 0},        {"mp2_vbr_stereo.mp3", 2, 0, 0, 0},
        {"mp25_vbr_mono.mp3", 0, 2, 3, 0},       {"tag_double.mp3", 3, 0, -1, 0},
        {"tag_v22.mp3", 3, 0, -1, 160},          {"tag_itunes.mp3", 3, 0, -1, 192},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        audio::MpegAudioStream mpeg;
        // The two ASSERT checks end the whole test, later rows included, because the fields
        // compared below mean nothing without a loaded file and a found frame. The EXPECT checks
        // let the other rows go on.
        ASSERT_TRUE(mpeg.LoadFile(file(c.name)));
        ASSERT_TRUE(mpeg.Frame.Found);
        EXPECT_EQ(mpeg.Frame.VersionCode, c.versionCode);
        EXPECT_EQ(mpeg.Frame.LayerCode, 1);
        EXPECT_EQ(mpeg.Frame.SampleRateIndex, c.sampleRateIndex);
        if (c.modeCode >= 0) {
            EXPECT_EQ(mpeg.Frame.ModeCode, c.modeCode);
        }
        EXPECT_EQ(mpeg.FileLength, std::int64_t(fs::file_size(file(c.name))));
        // None of these files has a tag behind the audio, so the audio runs to the last byte.
        EXPECT_EQ(mpeg.AudioEnd, mpeg.FileLength);
        // lame writes its header frame first, right after the tags.
        EXPECT_EQ(mpeg.AudioStart, mpeg.Frame.Position);
        // rfind with position 0 can match at the very start only, which makes it a prefix test. An
        // empty vendor text is accepted too.
        EXPECT_TRUE(mpeg.Vbr.VendorText.empty() || mpeg.Vbr.VendorText.rfind("LAME3.", 0) == 0);
        if (c.bitrate) {
            EXPECT_FALSE(mpeg.Vbr.Found);   // lame's "Info" header is not a Xing header
            EXPECT_EQ(mpeg.Bitrate(), c.bitrate);
            continue;
        }
        ASSERT_TRUE(mpeg.Vbr.Found);
        EXPECT_EQ(mpeg.Vbr.Id, "Xing");
        // One MPEG 1 frame at 44100 Hz lasts 1152 / 44100, about 0.026 s; one MPEG 2.5 frame at
        // 8000 Hz lasts 576 / 8000 = 0.072 s. The tolerance below grows with it, from about 0.13 s
        // to about 0.27 s.
        const double frameSeconds = double(samplesPerFrame(mpeg.Frame)) / sampleRate(mpeg.Frame);
        const double seconds = mpeg.Vbr.Frames * frameSeconds;
        // The encoder adds its delay and padding: up to about three frames more than the input.
        EXPECT_NEAR(seconds, kSeconds, 0.05 + 3 * frameSeconds);
        // The byte count stored in the Xing header is held against the audio range the reader
        // found by itself, with one byte of slack.
        EXPECT_NEAR(mpeg.Vbr.Bytes, mpeg.AudioEnd - mpeg.AudioStart, 1);
        // Bytes times 8 over seconds over 1000 gives kbit/s: 60000 bytes in 3 s are 160. The
        // length used is the one from the frame count, not kSeconds, so the encoder's padding is
        // in both the bytes and the time.
        const double average = double(mpeg.AudioEnd - mpeg.AudioStart) * 8 / seconds / 1000;
        EXPECT_NEAR(mpeg.Bitrate(), average, 1.5);
    }
}

TEST_F(RealFilesTest, SecondId3v2TagIsSkippedBeforeTheAudio)
{
    audio::MpegAudioStream mpeg;
    ASSERT_TRUE(mpeg.LoadFile(file("tag_double.mp3")));
    EXPECT_EQ(mpeg.ID3v2.Title, "First");
    // TagSize covers the first tag alone, its header included, while AudioStart lies behind both
    // tags, at 66 + 2027 = 2093. Code that needs the audio must therefore not take TagSize for its
    // offset.
    EXPECT_EQ(mpeg.ID3v2.TagSize, 66);
    EXPECT_EQ(mpeg.AudioStart, 66 + 2027);   // the second tag: 10 + 17 + 2000 padding
}

struct TagCase {
    const char *name;
    int version;
    const char *genre;
};

TEST_F(RealFilesTest, Id3v2InEveryVersionAndEncoding)
{
    // The rows differ only in version, encoding and genre; the other texts are the same in each
    // file, so one set of expectations serves them all. The genre column is separate because a
    // list of two values is not read alike in each encoding.
    const TagCase cases[] = {
        {"tag_v22.mp3", 2, "Rock"},          {"tag_v23_cp1251.mp3", 3, "Rock"},
        {"tag_v23_utf16.mp3", 3, "Rock"},    {"tag_v24_cp1251.mp3", 4, "Rock / Pop"},
        {"tag_v24_utf16.mp3", 4, "Rock"},    {"tag_v24_utf16be.mp3", 4, "Rock"},
        {"tag_v24_utf8.mp3", 4, "Rock / Pop"},
    };
    for (const TagCase &c : cases) {
        SCOPED_TRACE(c.name);
        audio::Id3v2Tag tag;
        ASSERT_TRUE(tag.LoadFile(file(c.name)));
        EXPECT_TRUE(tag.TagPresent);
        EXPECT_EQ(tag.Version, c.version);
        // Whatever the encoding in the file, the readers hand out UTF-8, so a plain string literal
        // can be compared.
        EXPECT_EQ(tag.Title, "Группа крови");
        EXPECT_EQ(tag.Artist, "Кино");
        EXPECT_EQ(tag.Album, "Группа крови (LP)");
        EXPECT_EQ(tag.Comment, "Country: Russia");
        EXPECT_EQ(tag.Year, "1988");
        // TrackText keeps the text as written, and TrackNumber is the part before the slash.
        EXPECT_EQ(tag.TrackText, "3/12");
        EXPECT_EQ(tag.TrackNumber, 3);
        // UTF-16 values end at the first zero unit; 8-bit and UTF-8 lists are joined.
        EXPECT_EQ(tag.Genre, c.genre);

        audio::MpegAudioStream mpeg;
        ASSERT_TRUE(mpeg.LoadFile(file(c.name)));
        EXPECT_EQ(mpeg.ID3v2.Artist, "Кино");
        // With a single tag at the start of the file, its full size is also the offset of the
        // audio, so the two readers must agree on it.
        EXPECT_EQ(mpeg.AudioStart, tag.TagSize);
    }
}

TEST_F(RealFilesTest, TagsOfOldAndBuggyWriters)
{
    // Cover art first, then UTF-16 texts: plain 2.4 frame sizes, unsynchronisation, compression.
    for (const char *name : {"tag_v24_plain_sizes.mp3", "tag_v23_unsync.mp3", "tag_v24_unsync.mp3",
                             "tag_v23_compressed.mp3", "tag_v24_compressed.mp3"}) {
        SCOPED_TRACE(name);
        // ID3v2.4 asks for frame sizes with 7 bits in each byte, and some writers store plain
        // numbers. The bytes 00 00 01 00 are 128 by the rule and 256 as a plain number, so the two
        // readings part as soon as a frame is longer than 127 bytes, as a cover is.
        audio::Id3v2Tag tag;
        ASSERT_TRUE(tag.LoadFile(file(name)));
        // The texts stand behind the cover, so a wrong size for the cover frame would lose them
        // all, not just the picture.
        EXPECT_EQ(tag.Title, "Группа крови");
        EXPECT_EQ(tag.Artist, "Кино");
        EXPECT_EQ(tag.Genre, "Rock");
        EXPECT_EQ(tag.Comment, "Country: Russia");
        EXPECT_EQ(tag.Year, "1988");

        // The audio starts after the tag, as before.
        audio::MpegAudioStream mpeg;
        ASSERT_TRUE(mpeg.LoadFile(file(name)));
        // The offset counts the tag's bytes as they lie in the file, not what they become once
        // unsynchronisation or compression is undone.
        EXPECT_EQ(mpeg.AudioStart, tag.TagSize);
        EXPECT_EQ(mpeg.Bitrate(), 128);
        EXPECT_EQ(mpeg.ID3v2.Artist, "Кино");
    }
}

TEST_F(RealFilesTest, ITunesCommentsDoNotHideTheUsersComment)
{
    audio::Id3v2Tag tag;
    ASSERT_TRUE(tag.LoadFile(file("tag_itunes.mp3")));
    // The user's comment has two lines, given with CR LF between them.
    EXPECT_EQ(tag.Comment, "Country: UK\r\nCity: London");
    EXPECT_EQ(tag.Genre, "Pop");
}

TEST_F(RealFilesTest, Id3v1AndLyrics3)
{
    // The block's size field counts the 11 letters of LYRICSBEGIN and each field's 8-byte head
    // (three letters of name, five digits of length) with its text: 11 + 10 + 49 + 20 + 41 + 18 =
    // 149. The 41 is the length of longArtist at one byte a character; as UTF-8 in memory the name
    // is longer.
    const std::int64_t lyricsSize = 11 + (8 + 2) + (8 + 41) + (8 + 12) + (8 + 33) + (8 + 10);
    const std::string longArtist = "Очень длинное имя исполнителя для Lyrics3";

    audio::MpegAudioStream v10;
    ASSERT_TRUE(v10.LoadFile(file("id3v1_10.mp3")));
    EXPECT_TRUE(v10.ID3v1.TagPresent);
    EXPECT_EQ(v10.ID3v1.Version, 1);
    EXPECT_EQ(v10.ID3v1.Title, "Title v1.0");
    EXPECT_EQ(v10.ID3v1.Artist, "Artist");
    EXPECT_EQ(v10.ID3v1.Album, "Album");
    EXPECT_EQ(v10.ID3v1.Year, "1999");
    // At 29 characters this text is longer than the 28 that ID3v1.1 leaves in front of its track
    // number, so a reader that took the tag for version 1.1 would cut it.
    EXPECT_EQ(v10.ID3v1.Comment, "A comment of exactly thirty c");
    EXPECT_EQ(v10.ID3v1.GenreCode, 17);
    EXPECT_FALSE(v10.ID3v1.LyricsPresent);
    EXPECT_EQ(v10.AudioEnd, v10.FileLength - 128);
    EXPECT_EQ(v10.Bitrate(), 128);

    audio::MpegAudioStream v11;
    ASSERT_TRUE(v11.LoadFile(file("id3v1_11_lyrics.mp3")));
    EXPECT_EQ(v11.ID3v1.Version, 2);
    EXPECT_EQ(v11.ID3v1.Track, 5);
    EXPECT_EQ(v11.ID3v1.GenreCode, 13);
    EXPECT_EQ(v11.ID3v1.Title, "Title v1.1");
    EXPECT_TRUE(v11.ID3v1.LyricsPresent);
    EXPECT_EQ(v11.ID3v1.LyricsSize, lyricsSize);
    // The artist field of an ID3v1 tag has 30 bytes and this name needs 41, so Artist must come
    // from the Lyrics3 block when that holds a longer name.
    EXPECT_EQ(v11.ID3v1.Artist, longArtist);
    EXPECT_EQ(v11.ID3v1.LongArtist, longArtist);
    EXPECT_EQ(v11.ID3v1.Comment, "Lyrics3 info");
    EXPECT_EQ(v11.ID3v1.Author, "Author");
    EXPECT_EQ(v11.ID3v1.Lyrics, "First line\r\nSecond line\r\nThird line");
    // From the end of the file backwards: 128 bytes of ID3v1 tag, then 15 bytes of Lyrics3 footer
    // (six digits of size and the nine characters of LYRICS200), then the block of 149. The footer
    // is not part of LyricsSize, so it is taken off separately, 292 bytes in all.
    EXPECT_EQ(v11.AudioEnd, v11.FileLength - 128 - lyricsSize - 15);
    EXPECT_EQ(v11.Bitrate(), 128);

    audio::MpegAudioStream only;
    ASSERT_TRUE(only.LoadFile(file("lyrics_only.mp3")));
    EXPECT_FALSE(only.ID3v1.TagPresent);
    EXPECT_TRUE(only.ID3v1.LyricsPresent);
    EXPECT_EQ(only.ID3v1.Artist, longArtist);
    // Without an ID3v1 tag the 128 bytes do not count: 149 + 15 = 164.
    EXPECT_EQ(only.ID3v1.TrailingSize(), lyricsSize + 15);
    EXPECT_EQ(only.AudioEnd, only.FileLength - lyricsSize - 15);
}

// Each reader, read again by name on a file that is gone, gives false and nothing of the file
// before it.
TEST_F(RealFilesTest, AReaderReadAgainOnAFileThatIsGoneKeepsNothing)
{
    const fs::path gone = file("gone.mp3");

    audio::MpegAudioStream mpeg;
    // The first read fills the fields, so that the failed one has something to clear. The file has
    // both an ID3v1 tag and a Lyrics3 block, which lets both flags be seen going back to false.
    ASSERT_TRUE(mpeg.LoadFile(file("id3v1_11_lyrics.mp3")));
    ASSERT_TRUE(mpeg.Frame.Found);
    EXPECT_FALSE(mpeg.LoadFile(gone));
    EXPECT_FALSE(mpeg.Frame.Found);
    EXPECT_EQ(mpeg.FileLength, 0);
    EXPECT_EQ(mpeg.AudioEnd, 0);
    EXPECT_FALSE(mpeg.ID3v1.TagPresent);
    EXPECT_FALSE(mpeg.ID3v1.LyricsPresent);

    audio::Id3v1Tag v1;
    ASSERT_TRUE(v1.LoadFile(file("id3v1_11_lyrics.mp3")));
    ASSERT_TRUE(v1.TagPresent);
    EXPECT_FALSE(v1.LoadFile(gone));
    EXPECT_FALSE(v1.TagPresent);
    EXPECT_FALSE(v1.LyricsPresent);
    EXPECT_EQ(v1.Title, "");

    // An object of its own, as a reader used alone must clear itself without the help of
    // MpegAudioStream, which clears its tags in the part above.
    audio::Id3v2Tag v2;
    ASSERT_TRUE(v2.LoadFile(file("tag_v23_utf16.mp3")));
    ASSERT_TRUE(v2.TagPresent);
    EXPECT_FALSE(v2.LoadFile(gone));
    EXPECT_FALSE(v2.TagPresent);
    EXPECT_EQ(v2.TagSize, 0);
    EXPECT_EQ(v2.Title, "");

    audio::WmaFile wma;
    ASSERT_TRUE(wma.LoadFile(file("wma_128_stereo.wma")));
    ASSERT_TRUE(wma.Valid);
    EXPECT_FALSE(wma.LoadFile(gone));
    EXPECT_FALSE(wma.Valid);
    EXPECT_EQ(wma.FileLength, 0u);
    EXPECT_EQ(wma.Title, "");
}

struct WmaCase {
    const char *name;
    int channels;
    unsigned sampleRate;
    int bitrate;
};

TEST_F(RealFilesTest, WmaFiles)
{
    const WmaCase cases[] = {
        {"wma_128_stereo.wma", 2, 44100, 128},
        {"wma_32_mono.wma", 1, 22050, 32},
        {"wma_320_stereo.wma", 2, 44100, 320},
    };
    for (const WmaCase &c : cases) {
        SCOPED_TRACE(c.name);
        audio::WmaFile wma;
        ASSERT_TRUE(wma.LoadFile(file(c.name)));
        EXPECT_TRUE(wma.Valid);
        EXPECT_EQ(wma.FileLength, fs::file_size(file(c.name)));
        EXPECT_EQ(wma.Channels, c.channels);
        EXPECT_EQ(wma.SampleRate, c.sampleRate);
        // The bitrate is in kbit/s. The duration is worked out from the whole file's length,
        // headers included, and not from the length of the sine: 48000 bytes at 128 kbit/s would
        // give 48000 * 8 / 128000 = 3 s.
        EXPECT_EQ(wma.Bitrate, c.bitrate);
        // ffmpeg writes the requested bitrate as the maximum bitrate.
        EXPECT_DOUBLE_EQ(wma.Duration, double(wma.FileLength) * 8 / (c.bitrate * 1000));
        EXPECT_EQ(wma.Title, "Звезда по имени Солнце");
        EXPECT_EQ(wma.Artist, "Кино");
        EXPECT_EQ(wma.Album, "Звезда");
        EXPECT_EQ(wma.Genre, "Rock");
        EXPECT_EQ(wma.Year, "1989");
        EXPECT_EQ(wma.TrackNumber, 4);
        EXPECT_EQ(wma.Comment, "Country: Russia");
    }
}

struct OggCase {
    const char *name;
    int channels;
    int sampleRate;
    int nominal;        // -1: not checked (quality mode)
    // Bytes of an ID3v2 tag in front of the first Ogg page; 0 where the file starts with the page
    // itself.
    int id3v2Size;
};

TEST_F(RealFilesTest, OggVorbisFiles)
{
    const OggCase cases[] = {
        {"ogg_b128_stereo.ogg", 2, 44100, 128, 0},
        {"ogg_q2_mono22.ogg", 1, 22050, -1, 0},
        {"ogg_id3.ogg", 2, 44100, 128, 1000},
    };
    for (const OggCase &c : cases) {
        SCOPED_TRACE(c.name);
        audio::OggVorbisFile ogg;
        ASSERT_TRUE(ogg.LoadFile(file(c.name)));
        const auto size = std::int64_t(fs::file_size(file(c.name)));
        EXPECT_EQ(ogg.FileLength, size);
        EXPECT_EQ(ogg.Channels, c.channels);
        EXPECT_EQ(ogg.SampleRate, c.sampleRate);
        if (c.nominal >= 0) {
            EXPECT_EQ(ogg.NominalBitrate, c.nominal);
        }
        EXPECT_EQ(ogg.ID3v2Size, c.id3v2Size);
        // The last granule position of a Vorbis stream is its sample count.
        EXPECT_EQ(ogg.Samples, int(kSeconds * c.sampleRate));
        // The sample counts are 132300 at 44100 Hz and 66150 at 22050 Hz, which divide to exactly
        // 3, so no wider tolerance is needed.
        EXPECT_DOUBLE_EQ(ogg.Duration(), kSeconds);
        // The average is over the audio: the pages of the three header packets are left out. The
        // audio's first page starts right after them, and the setup header is in the page before.
        std::ifstream in(file(c.name), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // HeaderPagesSize counts from the first Ogg page, so the tag in front is added to get an
        // offset in the file.
        const std::size_t audioStart = std::size_t(c.id3v2Size + ogg.HeaderPagesSize);
        ASSERT_GT(ogg.HeaderPagesSize, 3000);
        // Fatal, because substr throws for an offset past the end, and because the subtraction in
        // the bitrate check below would wrap around in unsigned arithmetic.
        ASSERT_LT(audioStart, bytes.size());
        EXPECT_EQ(bytes.substr(audioStart, 4), "OggS");
        // Byte 5 followed by "vorbis" opens the setup header, the last of the three. rfind
        // searches backwards from the audio, and so finds the nearest one before it.
        EXPECT_NE(bytes.rfind("\x05vorbis", audioStart), std::string::npos);
        // The search from audioStart - 1 leaves out the audio's own page and finds the one before.
        // The setup header starting behind that mark means that it lies in this last header page.
        EXPECT_GT(bytes.rfind("\x05vorbis", audioStart), bytes.rfind("OggS", audioStart - 1));
        EXPECT_EQ(ogg.Bitrate(), std::lround(double(size - audioStart) * 8 / kSeconds / 1000));
        EXPECT_EQ(ogg.Vendor.rfind("Xiph.Org libVorbis", 0), 0u);
        if (c.id3v2Size)
            continue;
        EXPECT_EQ(ogg.Title, "Пачка сигарет");
        EXPECT_EQ(ogg.Artist, "Кино");
        EXPECT_EQ(ogg.Album, "Звезда по имени Солнце");
        EXPECT_EQ(ogg.TrackNumber, 3);
        EXPECT_EQ(ogg.Genre, "Rock");
        EXPECT_EQ(ogg.Date, "1989");
        EXPECT_EQ(ogg.Comment, "Country: Russia");
    }

    audio::OggVorbisFile fallbacks;
    ASSERT_TRUE(fallbacks.LoadFile(file("ogg_fallbacks.ogg")));
    EXPECT_EQ(fallbacks.Artist, "Исполнитель");
    EXPECT_EQ(fallbacks.Comment, "Описание");
    // This character lies beyond the 16-bit range and takes four bytes in UTF-8, which must all
    // come through.
    EXPECT_EQ(fallbacks.Title, "\U0001F3B5 Note");
}

// The readers refuse in two ways. The MPEG and WMA readers return true for a file they could read
// and show a foreign format by a bitrate of 0 or by Valid being false, while the Ogg reader
// returns false. A caller cannot go by the return value of LoadFile alone.
TEST_F(RealFilesTest, EachReaderRefusesTheOtherFormats)
{
    audio::MpegAudioStream mpeg;
    ASSERT_TRUE(mpeg.LoadFile(file("wma_128_stereo.wma")));
    EXPECT_EQ(mpeg.Bitrate(), 0);
    audio::WmaFile wma;
    ASSERT_TRUE(wma.LoadFile(file("ogg_b128_stereo.ogg")));
    EXPECT_FALSE(wma.Valid);
    ASSERT_TRUE(wma.LoadFile(file("mp1_cbr128_stereo.mp3")));
    EXPECT_FALSE(wma.Valid);
    audio::OggVorbisFile ogg;
    EXPECT_FALSE(ogg.LoadFile(file("mp1_cbr128_stereo.mp3")));
    EXPECT_FALSE(ogg.LoadFile(file("wma_128_stereo.wma")));
}

} // namespace

namespace {

// Counts repetitions of the whole text, not bytes or characters; zero or fewer give an empty
// string.
std::string repeated(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

TEST_F(RealFilesTest, TextsCutByTheCapsLoseTheirCutCharacterOnly)
{
    // Two UTF-16 units and four UTF-8 bytes, so a cap can fall inside the character. The expected
    // texts end before it, with no replacement character in its place.
    const std::string smile = "\U0001F600";
    audio::Id3v2Tag utf8;
    ASSERT_TRUE(utf8.LoadFile(file("long_utf8.mp3")));
    audio::Id3v2Tag utf16;
    ASSERT_TRUE(utf16.LoadFile(file("long_utf16.mp3")));
    audio::WmaFile wma;
    ASSERT_TRUE(wma.LoadFile(file("long_utf16.wma")));
    // The comment row in numbers: its opening words take 9 + 12 + 1 = 22 bytes, which leaves 473
    // of the 495, enough for 236 two-byte letters and one byte of the next, which is dropped.
    const struct {
        const char *what;
        std::string read, expected;
    } cases[] = {
        // 499 bytes of text after the encoding byte: 41 whole words of 12 bytes, then 7 bytes.
        {"ID3v2 UTF-8 title", utf8.Title, repeated("Привет", 41) + "При"},
        // Encoding, language, empty description and its terminator leave 495 bytes of text.
        {"ID3v2 UTF-8 comment", utf8.Comment, "Country: Россия " + repeated("ж", 236)},
        // 249 units: the byte-order mark, "a", 123 pairs and the first half of the next.
        {"ID3v2 UTF-16 title", utf16.Title, "a" + repeated(smile, 123)},
        // 250 units: "a", 124 pairs and the first half of the next.
        {"WMA title", wma.Title, "a" + repeated(smile, 124)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.read, c.expected) << c.what;
}

TEST_F(RealFilesTest, OggCommentsAfterCoverArtThatRunsOverSeveralPages)
{
    // A comment packet longer than a page goes on behind the next page's header, so the reader has
    // to put its pieces together without those headers to reach the texts after the picture.
    audio::OggVorbisFile ogg;
    ASSERT_TRUE(ogg.LoadFile(file("ogg_big_picture.ogg")));
    EXPECT_EQ(ogg.Artist, "Kino");
    EXPECT_EQ(ogg.Genre, "Rock");
    EXPECT_EQ(ogg.Date, "1989");
    EXPECT_EQ(ogg.Title, "Пачка сигарет");
    EXPECT_EQ(ogg.Channels, 1);
    EXPECT_EQ(ogg.NominalBitrate, 96);
    EXPECT_EQ(ogg.Samples, int(kSeconds * 44100));
}

namespace {

// Every result of the MPEG reader (with its two tag readers) and of a second ID3v2 reader, as
// one text to compare.
std::string resultsOf(const audio::MpegAudioStream &mpeg, const audio::Id3v2Tag &tag)
{
    // Only what is written here is compared, so a field added to a reader has to be added here as
    // well. The bars keep neighbouring texts apart: without them "ab" and "c" would look like "a"
    // and "bc". The int casts print a number even where a field has a character type.
    std::ostringstream out;
    const auto id3v2 = [&out](const audio::Id3v2Tag &t) {
        out << t.TagPresent << int(t.Version) << ' ' << t.TagSize << '|' << t.Title << '|' << t.Artist << '|' << t.Album
            << '|' << t.TrackNumber << '|' << t.TrackText << '|' << t.Year << '|' << t.Genre << '|' << t.Comment << '|'
            << t.Composer << '|' << t.Encoder << '|' << t.RightsText << '|' << t.Language << '|' << t.Link << '|'
            << t.SizeText << '\n';
    };
    const audio::MpegFrame &f = mpeg.Frame;
    out << mpeg.Bitrate() << ' ' << mpeg.FileLength << ' ' << mpeg.EncoderTag << ' ' << mpeg.AudioStart << ' '
        << mpeg.AudioEnd << ' ' << mpeg.DeclaredSize << '\n'
        << f.Found << ' ' << f.Position << ' ' << f.Size << ' ' << f.ZeroAfterHeader << ' ' << int(f.VersionCode)
        << int(f.LayerCode) << f.BitrateIndex << f.SampleRateIndex << int(f.ModeCode) << '\n'
        << mpeg.Vbr.Found << ' ' << mpeg.Vbr.Id << ' ' << mpeg.Vbr.Frames << ' ' << mpeg.Vbr.Bytes << ' '
        << int(mpeg.Vbr.Scale) << ' ' << mpeg.Vbr.VendorText << '\n';
    const audio::Id3v1Tag &v1 = mpeg.ID3v1;
    out << v1.TagPresent << int(v1.Version) << '|' << v1.Title << '|' << v1.Artist << '|' << v1.Album << '|' << v1.Year
        << '|' << v1.Comment << '|' << int(v1.Track) << '|' << int(v1.GenreCode) << '|' << v1.LyricsPresent << ' '
        << v1.LyricsSize << '|' << v1.Image << '|' << v1.Author << '|' << v1.Lyrics << '\n';
    id3v2(mpeg.ID3v2);
    id3v2(tag);
    return out.str();
}

} // namespace

TEST_F(RealFilesTest, BothReadersOfOneOpenFileGiveWhatTwoSeparateReadsGive)
{
    // The cover in front of the texts and the long Lyrics3 block lie beyond the first reads of the
    // head and the tail.
    audio::MpegAudioStream cover;
    ASSERT_TRUE(cover.LoadFile(file("cover_first.mp3")));
    // These two checks keep the file fit for its purpose: if the sizes fetched at first were
    // raised above its tag or its trailing block, the test would still pass but no longer reach
    // past them.
    ASSERT_GT(cover.ID3v2.TagSize, std::int32_t(audio::AudioFile::kHeadSize));
    ASSERT_GT(cover.ID3v1.TrailingSize(), std::int32_t(audio::AudioFile::kTailSize));
    EXPECT_EQ(cover.Bitrate(), 128);
    EXPECT_EQ(cover.ID3v2.Genre, "Rock");
    EXPECT_EQ(cover.ID3v1.Artist, "Kino");

    std::vector<fs::path> files;
    // Ogg and WMA files stay in the list, as both ways of reading must agree on foreign formats
    // too.
    for (const auto &entry : fs::directory_iterator(s_dir->path().toStdString()))
        if (entry.path().extension() != ".wav")
            files.push_back(entry.path());
    // Guards against a loop that passes because it had next to nothing to compare.
    ASSERT_GT(files.size(), 20u);
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.filename().string());
        audio::MpegAudioStream mpeg;
        audio::Id3v2Tag tag;
        ASSERT_TRUE(mpeg.LoadFile(path));
        ASSERT_TRUE(tag.LoadFile(path));
        const std::string separate = resultsOf(mpeg, tag);

        const auto size = static_cast<std::int64_t>(fs::file_size(path));
        // As listed; and as a listing made before the file grew, or before it shrank.
        for (const std::int64_t listed : {size, size - 1000, size + 1000, std::int64_t(-1)}) {
            SCOPED_TRACE(listed);
            // Opened afresh for each listed size, so nothing fetched under one size can help the
            // next.
            audio::AudioFile shared;
            ASSERT_TRUE(shared.openAndFetch(path, listed));
            // The listed size is only a hint: the real length must win, even over -1, which no
            // file can have.
            EXPECT_EQ(shared.size(), size);
            audio::MpegAudioStream first;
            audio::Id3v2Tag second;
            // Both readers take the same open file one after the other, so the second must not
            // depend on where the first left off.
            ASSERT_TRUE(first.LoadFile(shared));
            ASSERT_TRUE(second.LoadFile(shared));
            EXPECT_EQ(resultsOf(first, second), separate);
        }
    }
}
