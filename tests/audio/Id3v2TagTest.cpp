/*
 * Builds ID3v2 tags byte by byte, has audio::Id3v2Tag read them from a file and checks the fields
 * it fills in. The small helpers make a frame's data with its encoding byte in front, id3v2Frame
 * and id3v2Tag wrap that into frames and a tag, and the result goes through the fixture's load or
 * straight to LoadFile. Besides decoding, the cases pin down which frame wins when several carry
 * the same value, the limit of 500 bytes kept per frame, and how a walk over the frames ends. They
 * also separate a file that cannot be read from one without a tag and from a tag that is there but
 * unusable.
 */
#include "audio/ByteReader.h"
#include "audio/Id3v2Tag.h"

#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// This fill holds no "ID3", so alone it reads as a file without a tag. Put behind a tag it also
// decides whether a frame size that runs past the tag still lies inside the file.
const Bytes kAudio = Bytes(600, '\x22');

// "Привет" in each encoding a text frame may use, with the encoding byte in front.
const Bytes kCp1251Privet = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::u16string kPrivet = u"Привет";

// The zero byte is made with a count because the literal "\0" would convert to an empty string.
// Encoding 1 needs a byte order mark before the text, so text1 writes FF FE and then little-endian
// units.
Bytes text0(std::string_view s) { return Bytes(1, '\0') + Bytes(s); }
Bytes text1(std::u16string_view s) { return Bytes(1, '\1') + "\xFF\xFE" + utf16le(s); }

class Id3v2TagTest : public ReaderTest<audio::Id3v2Tag> {
protected:
    Id3v2TagTest() : ReaderTest("file.mp3") {}
};

struct EncodingCase {
    const char *name;
    Bytes data;   // frame data: encoding byte and text
};

TEST_F(Id3v2TagTest, TextInEveryEncodingAndVersion)
{
    const EncodingCase cases[] = {
        {"code page", text0(kCp1251Privet)},
        {"code page, terminated", text0(kCp1251Privet + Bytes(1, '\0'))},
        {"UTF-16 with FF FE", text1(kPrivet)},
        {"UTF-16 with FE FF", Bytes(1, '\1') + "\xFE\xFF" + utf16be(kPrivet) + Bytes(2, '\0')},
        {"UTF-16 big-endian", Bytes(1, '\2') + utf16be(kPrivet)},
        {"UTF-8", Bytes(1, '\3') + "Привет" + Bytes(1, '\0')},
        {"UTF-8, padded with blanks", Bytes(1, '\3') + "  Привет "},
    };
    // The standard brings encodings 2 and 3 only with version 2.4, but the reader is held to
    // accept them in 2.2 and 2.3 as well.
    for (int version : {2, 3, 4}) {
        for (const EncodingCase &c : cases) {
            SCOPED_TRACE(testing::Message() << "2." << version << " " << c.name);
            // Version 2.2 has three-letter frame IDs, later versions four. The artist frame behind
            // the title shows that the walk steps over the title by its right length, whatever its
            // encoding and terminator.
            const Bytes frames = id3v2Frame(version, version == 2 ? "TT2" : "TIT2", c.data)
                                 + id3v2Frame(version, version == 2 ? "TP1" : "TPE1", text0("Artist"));
            const audio::Id3v2Tag tag = load(id3v2Tag(version, frames, 64) + kAudio);
            EXPECT_TRUE(tag.TagPresent);
            EXPECT_EQ(tag.Version, version);
            // The size covers the whole tag: the frames, the 64 bytes of padding and the 10 bytes
            // of the header.
            EXPECT_EQ(tag.TagSize, int(frames.size()) + 64 + 10);
            EXPECT_EQ(tag.Title, "Привет");
            EXPECT_EQ(tag.Artist, "Artist");
        }
    }
}

TEST_F(Id3v2TagTest, GenreDropsEverythingUpToTheLastParenthesis)
{
    // The expected values fit blanks being trimmed before the cut: " (1)(2)Jazz " loses its outer
    // blanks and then everything up to the last ")", while the blank in "(17) Rock" only comes to
    // the front through the cut and stays. "Rock (live)" ends with the parenthesis, so nothing is
    // left of it.
    const std::pair<const char *, const char *> cases[] = {
        {"(17)Rock", "Rock"}, {"(17) Rock", " Rock"}, {"(17)", ""},
        {"Rock", "Rock"},     {"Rock (live)", ""},    {" (1)(2)Jazz ", "Jazz"},
    };
    for (const auto &[stored, genre] : cases) {
        SCOPED_TRACE(stored);
        const audio::Id3v2Tag tag = load(id3v2Tag(3, id3v2Frame(3, "TCON", text0(stored))) + kAudio);
        EXPECT_EQ(tag.Genre, genre);
    }
}

TEST_F(Id3v2TagTest, MultipleValuesAreJoined)
{
    // The length 8 is given because the literal has a zero inside (4 + 1 + 3 bytes); without it
    // the text would end after "Rock".
    const audio::Id3v2Tag tag = load(id3v2Tag(4, id3v2Frame(4, "TCON", Bytes(1, '\3') + Bytes("Rock\0Pop", 8)))
                                     + kAudio);
    EXPECT_EQ(tag.Genre, "Rock / Pop");
}

struct CommentCase {
    const char *name;
    Bytes frames;
    Bytes comment;
};

// The caller supplies the description's terminator, one zero byte or two for UTF-16, and any byte
// order marks, so a case can leave them out. The language is always three bytes and has no
// terminator.
Bytes comm(char encoding, std::string_view description, std::string_view text)
{
    return id3v2Frame(3, "COMM", Bytes(1, encoding) + "rus" + Bytes(description) + Bytes(text));
}

TEST_F(Id3v2TagTest, CommentSkipsLanguageAndDescription)
{
    const Bytes nul(1, '\0'), nul2(2, '\0');
    // A UTF-16 terminator must be looked for in whole units: "A" and its terminator are 41 00 00
    // 00, where a bytewise search would stop one byte early and shift the text. In the 500-byte
    // case the encoding byte and the language take 4 bytes, which leaves 496 of the text. A
    // comment with an empty description is not replaced by described ones after it; among
    // described ones alone the later replaces the earlier.
    const CommentCase cases[] = {
        {"code page, empty description", comm(0, nul, "Country: Russia"), "Country: Russia"},
        {"code page, description", comm(0, "desc" + nul, "Text"), "Text"},
        {"UTF-16, description AB", comm(1, "\xFF\xFE" + utf16le(u"AB") + nul2, "\xFF\xFE" + utf16le(u"Страна")),
         "Страна"},
        {"UTF-16, odd-length description", comm(1, "\xFF\xFE" + utf16le(u"A") + nul2, "\xFF\xFE" + utf16le(u"Zz")),
         "Zz"},
        {"UTF-16 big-endian", comm(2, utf16be(u"d") + nul2, utf16be(u"Текст")), "Текст"},
        {"UTF-8", comm(3, "описание" + nul, "Country: Россия"), "Country: Россия"},
        {"zero fill ends a description", comm(0, "", "Desc"), ""},
        {"no terminator in the first 500 bytes", comm(0, "", Bytes(600, 'n')), Bytes(496, 'n')},
        {"iTunes frames after the user's comment",
         comm(0, nul, "Country: UK") + comm(0, "iTunNORM" + nul, " 00000A2C 0000098F")
             + comm(0, "iTunSMPB" + nul, " 00000000 00000210"),
         "Country: UK"},
        {"only described comments: the last stands",
         comm(0, "first" + nul, "One") + comm(0, "second" + nul, "Two"), "Two"},
        {"UTF-16 description that is only a mark counts as empty",
         comm(1, "\xFF\xFE" + nul2, "\xFF\xFE" + utf16le(u"Mine")) + comm(0, "iTunNORM" + nul, "x"), "Mine"},
        {"encoding 4 is ignored", comm(4, nul, "Never"), ""},
    };
    for (const CommentCase &c : cases) {
        SCOPED_TRACE(c.name);
        const audio::Id3v2Tag tag = load(id3v2Tag(3, c.frames) + kAudio);
        EXPECT_EQ(tag.Comment, c.comment);
    }
}

TEST_F(Id3v2TagTest, LinkSkipsItsDescription)
{
    // The count 24 takes in the literal's own closing zero, so the expected link also shows that a
    // zero at the end is dropped.
    const Bytes frame = id3v2Frame(3, "WXXX", Bytes(1, '\0') + Bytes("site\0http://example.org", 24));
    EXPECT_EQ(load(id3v2Tag(3, frame) + kAudio).Link, "http://example.org");
}

TEST_F(Id3v2TagTest, YearTrackAndFallbacks)
{
    struct Case {
        Bytes frames;
        const char *year, *title, *artist, *album, *trackText;
        int track;
    };
    // A TDRC date is cut to its year, and one that follows TYER does not replace it. TIT1, TOPE
    // and TOAL stand in when the title, artist or album is missing or empty. A second TPE1 does
    // replace the first, but a TOPE after it does not. The track number is what precedes the
    // slash, and 0 when the text is no number.
    const Case cases[] = {
        {id3v2Frame(3, "TDRC", text0("2003-05-01")) + id3v2Frame(3, "TRCK", text0("3/12")), "2003", "", "", "", "3/12",
         3},
        {id3v2Frame(3, "TYER", text0("1999")) + id3v2Frame(3, "TDRC", text0("2003")) + id3v2Frame(3, "TRCK", text0("x")),
         "1999", "", "", "", "x", 0},
        {id3v2Frame(3, "TIT2", text0("")) + id3v2Frame(3, "TIT1", text0("Group")) + id3v2Frame(3, "TOPE", text0("Orig"))
             + id3v2Frame(3, "TOAL", text0("Old")) + id3v2Frame(3, "TRCK", text0("7")),
         "", "Group", "Orig", "Old", "7", 7},
        {id3v2Frame(3, "TPE1", text0("First")) + id3v2Frame(3, "TPE1", text0("Second"))
             + id3v2Frame(3, "TOPE", text0("Orig")),
         "", "", "Second", "", "", 0},
    };
    for (const Case &c : cases) {
        const audio::Id3v2Tag tag = load(id3v2Tag(3, c.frames) + kAudio);
        EXPECT_EQ(tag.Year, c.year);
        EXPECT_EQ(tag.Title, c.title);
        EXPECT_EQ(tag.Artist, c.artist);
        EXPECT_EQ(tag.Album, c.album);
        EXPECT_EQ(tag.TrackText, c.trackText);
        EXPECT_EQ(tag.TrackNumber, c.track);
    }
}

TEST_F(Id3v2TagTest, OtherTextFrames)
{
    // These fields keep the frame's text as it is; even the size stays a string of digits.
    const Bytes frames = id3v2Frame(3, "TCOM", text0("Composer")) + id3v2Frame(3, "TENC", text0("Encoder"))
                         + id3v2Frame(3, "TCOP", text0("(c)")) + id3v2Frame(3, "TLAN", text0("rus"))
                         + id3v2Frame(3, "TSIZ", text0("123456"));
    const audio::Id3v2Tag tag = load(id3v2Tag(3, frames) + kAudio);
    EXPECT_EQ(tag.Composer, "Composer");
    EXPECT_EQ(tag.Encoder, "Encoder");
    EXPECT_EQ(tag.RightsText, "(c)");
    EXPECT_EQ(tag.Language, "rus");
    EXPECT_EQ(tag.SizeText, "123456");
}

TEST_F(Id3v2TagTest, LargeFramesCostOneSeekAndKeepTheirFirst500Bytes)
{
    // Both big frames are longer than the 500 bytes the reader keeps, so the genre behind them is
    // found only if the walk moves on by each frame's stated size and not by what was kept.
    const Bytes picture = id3v2Frame(4, "APIC", Bytes(1, '\0') + "image/jpeg" + Bytes(5000, '\xAB'));
    const Bytes longTitle = id3v2Frame(4, "TIT2", text0(Bytes(800, 'a')));
    const Bytes frames = picture + longTitle + id3v2Frame(4, "TCON", text0("Rock"));
    const audio::Id3v2Tag tag = load(id3v2Tag(4, frames, 100) + kAudio);
    EXPECT_EQ(tag.Genre, "Rock");
    // The encoding byte counts towards the 500 bytes, which leaves 499 for the text.
    EXPECT_EQ(tag.Title, Bytes(499, 'a'));
}

// A last frame whose size runs past the end of the file still has its first 500 bytes there.
TEST_F(Id3v2TagTest, AFrameRunningPastTheFileKeepsWhatIsThere)
{
    // The frame states 50000 bytes but has 801, with kAudio's 600 behind them. The first 500 are
    // in the file, and that is enough for the title.
    const Bytes frames = id3v2Frame(3, "TPE1", text0("Artist")) + "TIT2" + be32(50000) + Bytes(2, '\0') + text0(Bytes(800, 'b'));
    const audio::Id3v2Tag tag = load(id3v2Tag(3, frames) + kAudio);
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_EQ(tag.Title, Bytes(499, 'b'));
    // The same in 2.4 with the frame unsynchronised, whose data is read ahead in larger pieces.
    const Bytes frames4 = id3v2Frame(4, "TPE1", text0("Artist")) + "TIT2" + synchsafe(50000) + Bytes(1, '\0') + '\x02'
                          + text0(Bytes(800, 'b'));
    EXPECT_EQ(load(id3v2Tag(4, frames4) + kAudio).Title, Bytes(499, 'b'));
}

TEST_F(Id3v2TagTest, FramesThatAreSkipped)
{
    // Format flag bit 7 set: skipped. An ID that does not start with a capital letter ends the walk.
    const Bytes frames = id3v2Frame(3, "TIT2", text0("Hidden"), 0x80) + id3v2Frame(3, "TPE1", text0("Shown"))
                         + id3v2Frame(3, "tALB", text0("x")) + id3v2Frame(3, "TCON", text0("Late"));
    const audio::Id3v2Tag tag = load(id3v2Tag(3, frames) + kAudio);
    EXPECT_EQ(tag.Title, "");
    EXPECT_EQ(tag.Artist, "Shown");
    // The TCON frame is well formed, so an empty genre shows that the walk stopped at "tALB" and
    // did not just pass over it.
    EXPECT_EQ(tag.Genre, "");
}

TEST_F(Id3v2TagTest, Utf16DropsUnitsWithLowByteFF)
{
    const audio::Id3v2Tag tag = load(id3v2Tag(3, id3v2Frame(3, "TIT2", text1(u"a\u00FFb\u01FFc"))) + kAudio);
    EXPECT_EQ(tag.Title, "abc");
}

TEST_F(Id3v2TagTest, HeaderOnlyCases)
{
    const Bytes frame = id3v2Frame(3, "TIT2", text0("Title"));
    struct Case {
        const char *name;
        Bytes bytes;
        bool present;
        int version;
        // Zero stands both for no tag and for a tag that does not fit the file; the present flag
        // tells them apart.
        int tagSize;
        const char *title;
    };
    // Flag 0x40 announces an extended header, here 4 size bytes and 6 more. The tag is still
    // measured in full, but the title behind that header is expected not to be read.
    Bytes extended = id3v2Tag(3, be32(6) + Bytes(6, '\0') + frame, 0, 0x40);
    // Flag 0x10 announces a footer of 10 bytes, which the size in the header leaves out and
    // TagSize has to add.
    Bytes footer = id3v2Tag(4, id3v2Frame(4, "TIT2", text0("Title")), 0, 0x10) + "3DI" + Bytes(7, '\0');
    Bytes tooLarge = id3v2Tag(3, frame);
    // The last size byte now promises 127 bytes, more than the single short frame that follows.
    tooLarge[9] = 0x7F;
    // The frame takes 16 bytes, so the stated size is 216, stored as 1 and 88. With 0x81 in place
    // of the 1 it becomes 129 * 128 + 88 = 16600, and TagSize 16610; the 20000 zeros added below
    // make the file long enough for that.
    Bytes unmasked = id3v2Tag(3, frame, 200);
    unmasked[8] = char(0x81);   // the top bit of a size byte is used as it is
    const Case cases[] = {
        {"no tag", kAudio, false, 0, 0, ""},
        {"extended header", extended + kAudio, true, 3, int(extended.size()), ""},
        {"footer", footer + kAudio, true, 4, int(footer.size()), "Title"},
        {"larger than the file", tooLarge, true, 3, 0, ""},
        {"version 5", id3v2Tag(5, frame) + kAudio, true, 5, int(frame.size()) + 10, ""},
        {"version 1", id3v2Tag(1, frame) + kAudio, true, 1, int(frame.size()) + 10, ""},
        {"size byte with top bit", unmasked + Bytes(20000, '\0'), true, 3, (0x81 << 7) + (int(frame.size() + 200) & 0x7F) + 10,
         "Title"},
        {"ten bytes", Bytes("ID3\3\0\0\0\0\0\0", 10), true, 3, 10, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const audio::Id3v2Tag tag = load(c.bytes);
        EXPECT_EQ(tag.TagPresent, c.present);
        EXPECT_EQ(tag.Version, c.version);
        EXPECT_EQ(tag.TagSize, c.tagSize);
        EXPECT_EQ(tag.Title, c.title);
    }
}

TEST_F(Id3v2TagTest, ShortOrMissingFilesFail)
{
    audio::Id3v2Tag tag;
    // A file that is missing or shorter than the ten-byte header makes LoadFile return false,
    // whereas a longer file without a tag loads and leaves TagPresent false.
    EXPECT_FALSE(tag.LoadFile(folder.path("missing.mp3")));
    EXPECT_FALSE(tag.LoadFile(folder.write("five.mp3", "ID3\3\0")));
    EXPECT_FALSE(tag.TagPresent);
}

TEST_F(Id3v2TagTest, FrameRunningPastTheFileEndsTheWalk)
{
    Bytes tag = id3v2Tag(3, id3v2Frame(3, "TPE1", text0("Kept")) + id3v2Frame(3, "TIT2", text0("Cut off")));
    tag.resize(tag.size() - 3);
    // The header promises more than the file has: the tag is unusable, no frame is read.
    EXPECT_EQ(load(tag).TagSize, 0);
    // Inside a usable tag, a frame whose size runs past the file is dropped.
    const Bytes frames = id3v2Frame(3, "TPE1", text0("Kept")) + "TIT2" + be32(400) + Bytes(2, '\0') + text0("x");
    // No kAudio follows here, since its 600 bytes would put the stated 400 inside the file. Only
    // two bytes of the frame exist, fewer than the reader wants of it, so it is dropped while the
    // artist before it stays.
    const audio::Id3v2Tag second = load(id3v2Tag(3, frames));
    EXPECT_EQ(second.Artist, "Kept");
    EXPECT_EQ(second.Title, "");
}

// A tag inside the file (a DSF file's metadata pointer names it) is bounded by the rest of the file.
TEST_F(Id3v2TagTest, ATagAtAnOffset)
{
    const Bytes tag = id3v2Tag(3, id3v2Frame(3, "TCON", text0("Rock")) + id3v2Frame(3, "TYER", text0("1988")), 20);
    // Both calls write the same file name, so whole must not be read any more once cut has been
    // made.
    const auto open = [&](const Bytes &bytes) {
        audio::AudioFile file;
        EXPECT_TRUE(file.open(folder.write("tagged.dsf", bytes)));
        return file;
    };
    audio::AudioFile whole = open(kAudio + tag);
    audio::Id3v2Tag read;
    ASSERT_TRUE(read.LoadFile(whole, std::int64_t(kAudio.size())));
    EXPECT_TRUE(read.TagPresent);
    EXPECT_EQ(read.TagSize, std::int32_t(tag.size()));
    EXPECT_EQ(read.Genre, "Rock");
    EXPECT_EQ(read.Year, "1988");
    // Offset 0 holds only fill: the call succeeds, and the tag found by the call before must be
    // gone.
    ASSERT_TRUE(read.LoadFile(whole, 0));
    EXPECT_FALSE(read.TagPresent);
    // Nine bytes are left from this offset, one too few for a tag header.
    EXPECT_FALSE(read.LoadFile(whole, std::int64_t(kAudio.size() + tag.size()) - 9));
    EXPECT_FALSE(read.LoadFile(whole, -1));

    // With the last padding byte gone the tag no longer fits, so it is reported as present with
    // size 0 and its frames are not read, although they are complete.
    audio::AudioFile cut = open(kAudio + tag.substr(0, tag.size() - 1));
    ASSERT_TRUE(read.LoadFile(cut, std::int64_t(kAudio.size())));
    EXPECT_TRUE(read.TagPresent);
    EXPECT_EQ(read.TagSize, 0);
    EXPECT_EQ(read.Genre, "");
}

} // namespace
