/*
 * Builds APE tags of version 1 and 2 in memory and checks what audio::ApeTag finds in them: the
 * tag's place and size, and the genre, year and comment. Typically a test puts a tag behind filler
 * bytes, hands the file to the fixture's load() and compares the public fields of the reader it
 * gets back. Expected sizes are worked out from the built bytes, with 32 bytes each for a header
 * and a footer. The last test writes its files to the temporary folder and holds the reader
 * against mutagen.
 */
#include "audio/ApeTag.h"

#include "tests/support/LosslessBytes.h"
#include "tests/support/LosslessTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

class ApeTagTest : public ReaderTest<audio::ApeTag> {
protected:
    ApeTagTest() : ReaderTest("tagged.bin") {}
};

// One repeated byte cannot spell a tag's mark, so a tag found behind it is the one put there, and
// it starts at offset 5000.
const Bytes kAudio(5000, '\x33');
const std::vector<std::pair<std::string, std::string>> kItems = {
    {"Title", "Группа крови"}, {"Genre", "Rock"}, {"Year", "1988"}, {"Comment", "Country: Russia"}};

struct Layout {
    const char *name;
    ApeTagSpec spec;
    Bytes after;              // what follows the tag
    std::int64_t tagSize;     // header included
};

TEST_F(ApeTagTest, FindsTheTagBeforeId3v1AndLyrics3InEveryVersion)
{
    // Built without a header, this is the items and the 32-byte footer: the size expected of a tag
    // whose header is absent or not counted. A counted header adds 32.
    const Bytes items = apeTag(kItems, {.version = 2000, .header = false});
    const std::int64_t itemsAndFooter = std::int64_t(items.size());
    // The size field counts the text before it: 11 bytes of LYRICSBEGIN and 11 of the IND field
    // make 000022. The reader has to step over this block and the 128 bytes of the ID3v1 tag to
    // reach the footer.
    const Bytes lyrics = "LYRICSBEGIN" + Bytes("IND00003110") + "000022" + "LYRICS200";
    const Layout layouts[] = {
        {"v2 with header", {}, {}, itemsAndFooter + 32},
        {"v2 without header", {.header = false}, {}, itemsAndFooter},
        {"v1", {.version = 1000}, {}, itemsAndFooter},
        {"v2 and ID3v1", {}, id3v1Tag("Title"), itemsAndFooter + 32},
        {"v1 and ID3v1", {.version = 1000}, id3v1Tag("Title"), itemsAndFooter},
        {"v2, Lyrics3 and ID3v1", {}, lyrics + id3v1Tag("Title"), itemsAndFooter + 32},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        const Bytes tag = apeTag(kItems, l.spec);
        const auto ape = load(kAudio + tag + l.after);
        ASSERT_TRUE(ape.TagPresent);
        EXPECT_EQ(ape.Version, l.spec.version);
        EXPECT_EQ(ape.ItemCount, 4u);
        EXPECT_EQ(ape.TagSize, l.tagSize);
        EXPECT_EQ(ape.TagStart, std::int64_t(kAudio.size()));
        // The tag and what follows it: Lyrics3 and ID3v1 add 22 + 6 + 9 + 128 = 165 bytes to the
        // tag's own.
        EXPECT_EQ(ape.TrailingSize, std::int64_t(tag.size() + l.after.size()));
        EXPECT_EQ(ape.Genre, "Rock");
        EXPECT_EQ(ape.Year, "1988");
        EXPECT_EQ(ape.Comment, "Country: Russia");
    }
}

TEST_F(ApeTagTest, KeysInAnyCaseValuesJoinedBinaryItemsPassedOver)
{
    // The length 9 is given because a plain literal would end at the first zero. The closing zero
    // must not add an empty third value. The 3000 bytes of the picture have to be skipped by their
    // size, or the year behind them would not be found.
    const Bytes items = apeItem("GENRE", Bytes("Rock\0Pop\0", 9))
                        + apeItem("cover art (front)", zeros(3000), kApeBinary)
                        + apeItem("year", "1977") + apeItem("COMMENT", "Country: Russia", kApeBinary)
                        + apeItem("Comments", "not the comment") + apeItem("Genres", "no");
    const auto ape = load(kAudio + apeTagFromItems(items, 6));
    EXPECT_EQ(ape.Genre, "Rock / Pop");
    EXPECT_EQ(ape.Year, "1977");
    EXPECT_EQ(ape.Comment, "");   // binary in version 2, and "Comments" is another key
}

TEST_F(ApeTagTest, ValuesAreUtf8OrTheCodePage)
{
    // The comment is "Русь" in Windows-1251.
    const Bytes items = apeItem("Genre", "Русский рок") + apeItem("Comment", "\xD0\xF3\xF1\xFC");
    // The encoding is chosen for each value: F3 cannot follow D0 in UTF-8, so the comment is taken
    // as Windows-1251 while the genre beside it stays UTF-8.
    const auto ape = load(kAudio + apeTagFromItems(items, 2));
    EXPECT_EQ(ape.Genre, "Русский рок");
    EXPECT_EQ(ape.Comment, "Русь");
}

TEST_F(ApeTagTest, ALongValueIsCutWithoutHalfACharacter)
{
    // The two bytes of "я" lie on either side of the limit. With a limit of 10 there would be nine
    // letters and room for one byte, so the result is nine letters long.
    Bytes value = std::string(audio::ApeTag::kValueLimit - 1, 'a') + "я" + "tail";
    const auto ape = load(kAudio + apeTagFromItems(apeItem("Comment", value), 1));
    EXPECT_EQ(ape.Comment, std::string(audio::ApeTag::kValueLimit - 1, 'a'));
}

TEST_F(ApeTagTest, FilesWithoutATag)
{
    // 31 bytes are one fewer than a footer needs, and a bare APETAGEX is the mark without the
    // fields.
    for (const Bytes &bytes : {Bytes(), Bytes("APETAGEX"), kAudio, kAudio + id3v1Tag("x"), Bytes(31, 'A')}) {
        const auto ape = load(bytes);
        EXPECT_FALSE(ape.TagPresent);
        EXPECT_EQ(ape.TagSize, 0);
        // Only the file with an ID3v1 tag reaches 5128 bytes; its 128 count as trailing although
        // there is no APE tag.
        EXPECT_EQ(ape.TrailingSize, bytes.size() >= 128 + kAudio.size() ? 128 : 0);
    }
    audio::ApeTag missing;
    EXPECT_FALSE(missing.LoadFile(folder.path("none.bin")));
}

TEST_F(ApeTagTest, DamagedSizesAndCounts)
{
    const Bytes genre = apeItem("Genre", "Rock");
    const Bytes year = apeItem("Year", "1988");
    struct Case {
        const char *name;
        Bytes file;
        bool present;
        std::string genre, year;
    };
    // The genre item takes 18 bytes, so its tag's size field is 50. With 100 added, 150 bytes back
    // from a footer that ends at byte 92 would start before the file; with 19 taken off, 31 is
    // less than the footer alone.
    const Case cases[] = {
        // The footer's size reaches before the file's start, or is smaller than the footer.
        {"size past the start", Bytes(10, 'x') + apeTagFromItems(genre, 1, {.sizeDelta = 100}), false, "", ""},
        {"size below the footer",
         kAudio + apeTagFromItems(genre, 1, {.header = false, .sizeDelta = -int(genre.size()) - 1}), false, "", ""},
        // A count far beyond what the items could hold reads what is there.
        {"huge count", kAudio + apeTagFromItems(genre + year, 2, {.itemCount = 0xFFFFFFFF}), true, "Rock", "1988"},
        {"count short", kAudio + apeTagFromItems(genre + year, 2, {.itemCount = 1}), true, "Rock", ""},
        // A value size past the items' end stops the walk there; what came before stays.
        {"value past the end",
         kAudio + apeTagFromItems(genre + le32(0x7FFFFFF0) + le32(0) + "Year" + '\0' + "1988", 2), true, "Rock", ""},
        {"value one past the end",
         kAudio + apeTagFromItems(genre + le32(5) + le32(0) + "Year" + '\0' + "1988", 2), true, "Rock", ""},
        {"key without its zero", kAudio + apeTagFromItems(genre + le32(4) + le32(0) + "Year", 2), true, "Rock", ""},
        {"item header cut", kAudio + apeTagFromItems(genre + le32(4), 2), true, "Rock", ""},
        {"an empty key ends the walk", kAudio + apeTagFromItems(le32(4) + le32(0) + '\0' + "abcd" + genre, 2), true, "", ""},
        // Version 1 has no item types: flags that would mark a binary item in version 2 mean nothing.
        {"version 1 item with type bits", kAudio + apeTagFromItems(apeItem("Genre", "Rock", 2), 1, {.version = 1000, .header = false}),
         true, "Rock", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto ape = load(c.file);
        EXPECT_EQ(ape.TagPresent, c.present);
        EXPECT_EQ(ape.Genre, c.genre);
        EXPECT_EQ(ape.Year, c.year);
        // Whatever the damaged fields claim, taking this off the file's length must not go below
        // zero.
        EXPECT_LE(ape.TrailingSize, std::int64_t(c.file.size()));
    }
}

TEST_F(ApeTagTest, AHeaderTheBytesDoNotHoldIsNotCounted)
{
    Bytes tag = apeTag(kItems);
    // The new mark has the same 8 bytes, so the footer still describes a header that is not there.
    // Those 32 bytes stay outside the tag, which starts that much later.
    tag.replace(0, 8, "NOTATAG!");
    const auto ape = load(kAudio + tag);
    ASSERT_TRUE(ape.TagPresent);
    EXPECT_EQ(ape.TagSize, std::int64_t(tag.size()) - 32);
    EXPECT_EQ(ape.TagStart, std::int64_t(kAudio.size()) + 32);
    EXPECT_EQ(ape.Genre, "Rock");

    // Version 1 has no header, whatever its flags and the bytes before it say.
    Bytes v1 = apeTag(kItems);   // a version 2 tag with its header, then both marked version 1
    // The version stands 8 bytes into both header and footer, and the footer is the last 32 bytes.
    v1.replace(8, 4, le32(1000));
    v1.replace(v1.size() - 32 + 8, 4, le32(1000));
    const auto old = load(kAudio + v1);
    ASSERT_TRUE(old.TagPresent);
    EXPECT_EQ(old.TagSize, std::int64_t(v1.size()) - 32);
    EXPECT_EQ(old.TagStart, std::int64_t(kAudio.size()) + 32);
}

TEST_F(ApeTagTest, AgreesWithMutagen)
{
    const std::vector<Bytes> files = {
        kAudio + apeTag(kItems),
        kAudio + apeTag(kItems, {.version = 1000}) + id3v1Tag("x"),
        kAudio + apeTagFromItems(apeItem("GENRE", Bytes("Rock\0Pop", 8)) + apeItem("comment", "Русь"), 2),
        kAudio + apeTag({{"Year", "2001-05-02"}, {"Genre", "Jazz"}}, {.header = false}),
    };
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < files.size(); ++i)
        paths.push_back(folder.write("tag" + std::to_string(i) + ".bin", files[i]));
    const auto infos = readWithMutagen(paths);
    // infos is indexed beside files below, so a short answer has to stop the test here.
    ASSERT_EQ(infos.size(), files.size()) << "mutagen failed (its errors are above)";
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(infos[i].ok);
        audio::ApeTag ape;
        ASSERT_TRUE(ape.LoadFile(paths[i]));
        EXPECT_TRUE(ape.TagPresent);
        EXPECT_EQ(ape.Genre, infos[i].genre);
        EXPECT_EQ(ape.Year, infos[i].year);
        EXPECT_EQ(ape.Comment, infos[i].comment);
    }
}

} // namespace
