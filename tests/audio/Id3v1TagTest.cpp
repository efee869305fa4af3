/*
 * Builds the endings of MP3 files byte by byte and checks what audio::Id3v1Tag reads from them.
 * The helpers produce a 128-byte ID3v1 tag and a Lyrics3 block, and the tests join these, mostly
 * behind filler audio, and pass the bytes to load(). Where both are present the Lyrics3 block
 * stands directly in front of the ID3v1 tag, and its fields replace the values read from the tag.
 * TrailingSize() is checked against the bytes both occupy together.
 */
#include "audio/Id3v1Tag.h"

#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

// Tests fill this by position in braces, so the member order is part of its use. The default genre
// 17 differs from 255, the value of a tag that was not found.
struct TagFields {
    std::string title{}, artist{}, album{}, year{}, comment{};
    char byte125 = 0, byte126 = 0;
    char genre = 17;
};

// Works both ways: short text is filled with zero bytes and longer text is cut, so a field cannot
// shift those after it.
Bytes padTo(std::string_view text, std::size_t length)
{
    Bytes out(text);
    out.resize(length, '\0');
    return out;
}

Bytes id3v1(const TagFields &f)
{
    // 3 + 30 + 30 + 30 + 4 + 28 puts byte125 at offset 125, counted from zero; with byte126 and
    // the genre the tag is 128 bytes.
    Bytes tag = "TAG" + padTo(f.title, 30) + padTo(f.artist, 30) + padTo(f.album, 30) + padTo(f.year, 4)
                + padTo(f.comment, 28) + f.byte125 + f.byte126 + f.genre;
    return tag;
}

Bytes lyrics3(const std::vector<std::pair<std::string, std::string>> &fields)
{
    Bytes block = "LYRICSBEGIN";
    for (const auto &[id, body] : fields) {
        // Five digits and the terminating zero; a body above 99999 bytes would lose digits here.
        char length[6];
        std::snprintf(length, sizeof length, "%05zu", body.size());
        block += id + length + body;
    }
    char size[7];
    // The size covers LYRICSBEGIN and the fields, but neither its own six digits nor the end
    // marker. One field ETT with "Title" gives 11 + 3 + 5 + 5 = 24, written "000024".
    std::snprintf(size, sizeof size, "%06zu", block.size());
    return block + size + "LYRICS200";
}

const Bytes kAudio = Bytes(1000, '\x11');

class Id3v1TagTest : public ReaderTest<audio::Id3v1Tag> {
protected:
    Id3v1TagTest() : ReaderTest("file.mp3") {}
};

struct VersionCase {
    char byte125, byte126;
    int version;
    int track;
    const char *comment;
};

TEST_F(Id3v1TagTest, VersionRuleDecidesTrackAndCommentLength)
{
    const Bytes comment28 = "abcdefghijklmnopqrstuvwxyz01";
    // A zero or blank byte 125 followed by a different byte makes version 2: byte 126 is the track
    // ('A' reads as 65) and the comment keeps 28 characters. Otherwise it is version 1, with both
    // bytes belonging to the comment.
    const VersionCase cases[] = {
        {0, 7, 2, 7, "abcdefghijklmnopqrstuvwxyz01"},
        {' ', 'A', 2, 'A', "abcdefghijklmnopqrstuvwxyz01"},
        {' ', ' ', 1, 0, "abcdefghijklmnopqrstuvwxyz01"},  // trailing blanks cut
        {0, 0, 1, 0, "abcdefghijklmnopqrstuvwxyz01"},
        {'X', 'Y', 1, 0, "abcdefghijklmnopqrstuvwxyz01XY"},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.byte125) << "/" << int(c.byte126));
        TagFields f{"Title", "Artist", "Album", "1999", comment28, c.byte125, c.byte126, 17};
        const audio::Id3v1Tag tag = load(kAudio + id3v1(f));
        EXPECT_TRUE(tag.TagPresent);
        EXPECT_EQ(tag.Version, c.version);
        EXPECT_EQ(tag.Track, c.track);
        EXPECT_EQ(tag.Comment, c.comment);
        EXPECT_EQ(tag.GenreCode, 17);
        EXPECT_EQ(tag.TrailingSize(), 128);
    }
}

TEST_F(Id3v1TagTest, FieldsAreTrimmedAtTheEndAndDecodedAsWindows1251)
{
    TagFields f;
    f.title = "\xCF\xF0\xE8\xE2\xE5\xF2 \x01";     // "Привет", a blank and a control byte
    f.artist = "  Lead";                           // leading blanks stay
    f.album = "One\0Two";                          // text after a zero byte stays, as a second value
    // The explicit length 7 carries the zero byte into the string; a bare literal would end at it.
    f.album = Bytes("One\0Two", 7);
    f.year = "20";
    const audio::Id3v1Tag tag = load(kAudio + id3v1(f));
    EXPECT_EQ(tag.Title, "Привет");
    EXPECT_EQ(tag.Artist, "  Lead");
    EXPECT_EQ(tag.Album, "One / Two");
    EXPECT_EQ(tag.Year, "20");
    EXPECT_TRUE(tag.LongTitle.empty());
}

// Thirty characters fill the field with no zero byte to end it, the longest title an ID3v1 tag can
// hold.
TEST_F(Id3v1TagTest, ThirtyCharacterTitleIsNotLong)
{
    TagFields f;
    f.title = Bytes(30, 'T');
    const audio::Id3v1Tag tag = load(kAudio + id3v1(f));
    EXPECT_EQ(tag.Title, Bytes(30, 'T'));
    EXPECT_TRUE(tag.LongTitle.empty());
}

TEST_F(Id3v1TagTest, NoTagAtAll)
{
    // The last two inputs come close to a tag: the marker with nothing behind it, and 127 bytes,
    // one short of a full tag.
    for (const Bytes &bytes : {kAudio, Bytes(), Bytes("TAG"), Bytes(127, 'x')}) {
        const audio::Id3v1Tag tag = load(bytes);
        EXPECT_FALSE(tag.TagPresent);
        EXPECT_FALSE(tag.LyricsPresent);
        EXPECT_EQ(tag.Version, 1);
        EXPECT_EQ(tag.GenreCode, 255);
        EXPECT_EQ(tag.TrailingSize(), 0);
    }
}

TEST_F(Id3v1TagTest, MissingFileFails)
{
    audio::Id3v1Tag tag;
    EXPECT_FALSE(tag.LoadFile(folder.path("missing.mp3")));
}

TEST_F(Id3v1TagTest, Lyrics3FieldsOverwriteTheTagInBlockOrder)
{
    TagFields f{"Short", "Artist", "Album", "2001", "Comment"};
    const Bytes block = lyrics3({
        {"IND", "11"},
        {"ETT", "  " + Bytes(31, 'L') + " "},
        {"EAR", "Long Artist"},
        {"EAL", "\xC0\xEB\xFC\xE1\xEE\xEC"},   // "Альбом"
        {"INF", "Info"},
        {"AUT", " Author "},
        {"IMG", " image.jpg||"},
        {"LYR", "one\rtwo\r\nthree\r"},
    });
    const audio::Id3v1Tag tag = load(kAudio + block + id3v1(f));
    EXPECT_TRUE(tag.TagPresent);
    EXPECT_TRUE(tag.LyricsPresent);
    // The 15 bytes are the six size digits and the nine of LYRICS200; LyricsBlockSize() includes
    // them.
    EXPECT_EQ(tag.LyricsSize, int(block.size()) - 15);
    EXPECT_EQ(tag.LyricsBlockSize(), int(block.size()));
    EXPECT_EQ(tag.TrailingSize(), int(block.size()) + 128);
    // Blanks are cut at both ends here, unlike in ID3v1 fields. The 31 characters left are one
    // more than an ID3v1 title holds, so LongTitle is set too.
    EXPECT_EQ(tag.Title, Bytes(31, 'L'));
    EXPECT_EQ(tag.LongTitle, Bytes(31, 'L'));
    EXPECT_EQ(tag.Artist, "Long Artist");
    EXPECT_TRUE(tag.LongArtist.empty());
    EXPECT_EQ(tag.Album, "Альбом");
    EXPECT_EQ(tag.Comment, "Info");
    EXPECT_EQ(tag.Author, "Author");
    EXPECT_EQ(tag.Image, " image.jpg||");
    // A lone CR becomes CR LF, an existing pair is not doubled, and the line break at the end is
    // dropped.
    EXPECT_EQ(tag.Lyrics, "one\r\ntwo\r\nthree");
    EXPECT_EQ(tag.Year, "2001");
}

// A field given twice: the later value wins, and a long one before it does not stay behind as
// the long field of a short value.
TEST_F(Id3v1TagTest, RepeatedLyrics3FieldLeavesNoStaleLongValue)
{
    const Bytes block = lyrics3({{"ETT", Bytes(40, 'L')}, {"ETT", "Short"}, {"EAL", "Album"}, {"EAL", Bytes(35, 'A')}});
    const audio::Id3v1Tag tag = load(kAudio + block + id3v1({"T", "A", "B"}));
    EXPECT_EQ(tag.Title, "Short");
    EXPECT_TRUE(tag.LongTitle.empty()) << tag.LongTitle;
    EXPECT_EQ(tag.Album, Bytes(35, 'A'));
    EXPECT_EQ(tag.LongAlbum, Bytes(35, 'A'));
}

// Fields before the unknown one keep their effect, while those after it are not reached, so the
// artist still comes from the ID3v1 tag.
TEST_F(Id3v1TagTest, UnknownLyrics3FieldEndsTheList)
{
    const Bytes block = lyrics3({{"ETT", "First"}, {"XYZ", "odd"}, {"EAR", "Never read"}});
    const audio::Id3v1Tag tag = load(kAudio + block + id3v1({"T", "A"}));
    EXPECT_TRUE(tag.LyricsPresent);
    EXPECT_EQ(tag.Title, "First");
    EXPECT_EQ(tag.Artist, "A");
}

TEST_F(Id3v1TagTest, Lyrics3WithoutId3v1IsFoundAtTheEnd)
{
    const Bytes block = lyrics3({{"ETT", "Only lyrics"}});
    const audio::Id3v1Tag tag = load(kAudio + block);
    EXPECT_FALSE(tag.TagPresent);
    EXPECT_TRUE(tag.LyricsPresent);
    EXPECT_EQ(tag.Title, "Only lyrics");
    EXPECT_EQ(tag.TrailingSize(), int(block.size()));
}

// The size is the expected LyricsSize, which can be nonzero even when no block is present.
struct BadLyricsCase {
    const char *name;
    Bytes tail;           // the bytes in front of the ID3v1 tag
    bool present;
    int size;
};

// No audio precedes the block, so a size of 999999 reaches back past the file start. An overlong
// field body leaves the block present but the field unread, hence the title "Plain" throughout.
TEST_F(Id3v1TagTest, DamagedLyrics3Blocks)
{
    const Bytes good = lyrics3({{"ETT", "Title"}});
    const BadLyricsCase cases[] = {
        {"size not a number", "LYRICSBEGIN" "ETT00005Title" "12x456LYRICS200", false, 0},
        {"negative size", "LYRICSBEGIN" "ETT00005Title" "-00012LYRICS200", false, -12},
        {"size before the file start", "999999LYRICS200", false, 0},
        {"begin marker missing", "LYRICSBEGXX" "ETT00005Title" "000024LYRICS200", false, 0},
        {"field body past the end marker", "LYRICSBEGIN" "ETT99999Title" "000024LYRICS200", true, 24},
    };
    for (const BadLyricsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const audio::Id3v1Tag tag = load(c.tail + id3v1({"Plain"}));
        EXPECT_EQ(tag.LyricsPresent, c.present);
        EXPECT_EQ(tag.LyricsSize, c.size);
        EXPECT_EQ(tag.Title, "Plain");
        // Only a positive size adds to the tag: 24 gives 128 + 24 + 15 = 167, while -12 leaves
        // 128.
        EXPECT_EQ(tag.TrailingSize(), 128 + (c.size > 0 ? c.size + 15 : 0));
    }
}

TEST_F(Id3v1TagTest, ClearRestoresTheEmptyValues)
{
    // Zero in byte 125 and 3 behind it load as version 2, track 3, so the values checked after
    // Clear() differ from the loaded ones.
    audio::Id3v1Tag tag = load(kAudio + lyrics3({{"LYR", "la"}}) + id3v1({"T", "A", "B", "2000", "C", 0, 3, 5}));
    ASSERT_TRUE(tag.LyricsPresent);
    tag.Clear();
    EXPECT_FALSE(tag.TagPresent);
    EXPECT_FALSE(tag.LyricsPresent);
    EXPECT_EQ(tag.Version, 1);
    EXPECT_EQ(tag.GenreCode, 255);
    EXPECT_EQ(tag.Track, 0);
    EXPECT_TRUE(tag.Title.empty() && tag.Lyrics.empty() && tag.Year.empty());
}

} // namespace
