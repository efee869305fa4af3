/*
 * Checks which genre and date audio::CueSheet takes from the REM lines of a sheet, in UTF-8 or
 * Windows-1251. LoadBytes() gets the sheet's bytes, with a flag for one that was cut, and
 * LoadFile() reads from disk up to kMaxBytes. An empty field means that no value was found. The
 * later tests load one reader several times, so a value kept from the sheet before would show.
 */
#include "audio/CueSheet.h"

#include "tests/support/ScanTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CueSheetTest, SheetRemarksInEitherEncodingAndForm)
{
    // In the mixed row the UTF-8 bytes D0 A0 D0 BE D0 BA of "Рок" are read one by one as
    // Windows-1251, which gives six characters, the second a no-break space.
    const struct {
        const char *what;
        std::string sheet;
        const char *genre, *date;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFREM GENRE \"Рок\"\r\nREM DATE 1988\r\nFILE \"a.ape\" WAVE\r\n",
         "Рок", "1988"},
        {"UTF-8 without one", "REM GENRE \"Русский рок\"\nREM DATE \"1988\"\n", "Русский рок", "1988"},
        {"Windows-1251", "REM GENRE \"\xD0\xEE\xEA\"\r\nREM DATE 1990\r\n", "Рок", "1990"},
        // One byte that is no UTF-8 makes the whole sheet the code page, the UTF-8-looking part too.
        {"UTF-8 beside one code page byte", "REM GENRE Рок\r\nREM COMMENT \"\xC0\"\r\nREM DATE 2001\r\n",
         "Р\u00A0РѕРє", "2001"},
        {"values without quotes, blanks around", "  REM  GENRE   Classic Rock  \r\n\tREM DATE 1975/06\r\n",
         "Classic Rock", "1975/06"},
        {"commands in any case, CR line ends", "rem genre Jazz\rRem Date 1959\r", "Jazz", "1959"},
        {"an unclosed quote", "REM GENRE \"Blues\r\n", "Blues", ""},
        {"the first of each counts", "REM GENRE A\nREM GENRE B\nREM DATE 1\nREM DATE 2\n", "A", "1"},
        {"an empty value is no value", "REM GENRE \"\"\nREM GENRE Folk\n", "Folk", ""},
        {"a track's remarks are not the album's",
         "FILE \"a.flac\" WAVE\n  TRACK 01 AUDIO\n    REM GENRE Pop\n    REM DATE 2000\n", "", ""},
        {"remarks of other names", "REM GENRES X\nREM DATETIME 5\nREM DISCID 1\nREMGENRE Y\nGENRE Z\n", "", ""},
        {"no line end at all", "REM DATE 1812", "", "1812"},
        {"empty", "", "", ""},
    };
    for (const auto &c : cases) {
        audio::CueSheet cue;
        cue.LoadBytes(c.sheet);
        EXPECT_EQ(cue.Genre, c.genre) << c.what;
        EXPECT_EQ(cue.Date, c.date) << c.what;
    }
}

TEST(CueSheetTest, ACutSheetLosesItsLastLineOnlyAndKeepsItsEncoding)
{
    // Cut inside the second byte of "о": the part kept is still UTF-8.
    const std::string whole = "REM GENRE Рок\nREM DATE 1988\nTITLE \"Кино\"\n";
    // The 3 keeps both bytes of "К" and the first byte of "и". Not marked as cut, a sheet with
    // such a half letter would be read as the code page, like the mixed row above.
    const std::string cut = whole.substr(0, whole.find("Кино") + 3);
    audio::CueSheet cue;
    cue.LoadBytes(cut, true);
    EXPECT_EQ(cue.Genre, "Рок");
    EXPECT_EQ(cue.Date, "1988");
    // The incomplete last line is not read.
    cue.LoadBytes("REM GENRE Pop\nREM DATE 19", true);
    EXPECT_EQ(cue.Genre, "Pop");
    EXPECT_EQ(cue.Date, "");
    // A single line without an end leaves nothing when the sheet is cut; the uncut "REM DATE 1812"
    // above gives its date.
    cue.LoadBytes("REM DATE 1999", true);
    EXPECT_EQ(cue.Date, "");
}

TEST(CueSheetTest, FilesAreReadUpToTheBound)
{
    testsupport::Tree tree;
    const std::string head = "REM GENRE Рок\r\n";
    // The bound falls inside a two-byte letter; a date after it is not read.
    const std::string big = head + std::string(audio::CueSheet::kMaxBytes - head.size() - 1, ' ') + "ж\r\nREM DATE 1\r\n";
    tree.file("big.cue", 0, QByteArray::fromStdString(big));
    tree.file("small.cue", 0, QByteArray::fromStdString(head + "REM DATE 1988\r\n"));

    audio::CueSheet cue;
    ASSERT_TRUE(cue.LoadFile(tree.path("small.cue")));
    EXPECT_EQ(cue.Genre, "Рок");
    EXPECT_EQ(cue.Date, "1988");

    ASSERT_TRUE(cue.LoadFile(tree.path("big.cue")));
    EXPECT_EQ(cue.Genre, "Рок");
    // small.cue left 1988 in this reader, and the new load must clear it.
    EXPECT_EQ(cue.Date, "");

    EXPECT_FALSE(cue.LoadFile(tree.path("missing.cue")));
    // A failed load clears the texts as well.
    EXPECT_EQ(cue.Genre, "");
    EXPECT_FALSE(cue.LoadFile(tree.folder("folder.cue")));
}

} // namespace
