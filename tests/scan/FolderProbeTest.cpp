/*
 * These tests cover the path from a folder's listing to the finished cells of its row. The first
 * groups give lists of names or small folders to the choosing functions and compare the file
 * picked. The FolderProbe tests write audio files into a Tree, run FolderTagProbe on a row that
 * holds a name and a size cell, and compare the cells it adds. Damaged, vanished, changed and
 * unreadable files follow, then a read that is stopped. The last two tests scan a whole tree and
 * check that its contents and times stay as they were, so their times must be set before the scan.
 */
#include "scan/FolderProbe.h"

#include "audio/LongRead.h"
#include "core/Progress.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Files.h"
#include "tests/support/ScanTree.h"
#include "tests/support/TagBytes.h"

#include <QCryptographicHash>
#include <QLocale>

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::kMB;
using testsupport::Tree;

namespace {

// The same text stands between "G" and "A" in the default row name. The probe puts it between
// artist and album when it replaces that name.
const QString kSeparator = QStringLiteral("  \\  ");

// Probes the folder as the scan would: a row with its name and size cell only.
core::MusicRow probeFolder(const scan::Path &folder, scan::AlbumOptions options = {}, QString name = "G  \\  A")
{
    // The size cell has to be there first, because the probe appends its own cells after it:
    // {"15"} becomes {"15", "192", "Rock", ...}.
    core::MusicRow row{std::move(name), {"15"}};
    // A new probe for each call, so no state of one probe object can pass from one folder to the
    // next within a test.
    scan::FolderTagProbe().probe(row, folder, kSeparator, options);
    return row;
}

} // namespace

TEST(ChooseAudioFile, Mp3ThenWmaThenOggIgnoringCase)
{
    // Format is decided before name: "02.mp3" wins over "01.wma" although it sorts later. Names
    // count only within one format, where letter case matters just as a tie-break, so "A.mp3"
    // comes before "a.mp3".
    const struct {
        std::vector<std::string> names; // in the order the folder gave them
        const char *chosen;             // null: none
    } cases[] = {
        {{"01.mp3", "01.wma"}, "01.mp3"},
        {{"01.wma", "02.mp3"}, "02.mp3"},
        {{"b.mp3", "A.mp3", "a.mp3"}, "A.mp3"},
        {{"a.ogg", "b.wma"}, "b.wma"},
        {{"a.ogg", "cover.jpg"}, "a.ogg"},
        {{"A.MP3", "b.mp3"}, "A.MP3"},
        {{"x.Wma"}, "x.Wma"},
        {{"_intro.mp3", "a.mp3"}, "a.mp3"},             // "_" after the letters
        {{"Альбом.mp3", "ёлка.mp3"}, "ёлка.mp3"},       // Ё before А
        {{"\xE1.mp3", "\xC0.mp3"}, "\xC0.mp3"},          // Windows-1251 names: А before б
        {{".mp3"}, ".mp3"},
        {{"a.mp3.txt", "mp3", "a.mp", "a.oggx"}, nullptr},
        {{}, nullptr},
    };
    for (const auto &c : cases) {
        const auto file = scan::chooseAudioFile("/f", c.names);
        // An empty result becomes "none", so both outcomes compare as plain strings. It cannot be
        // mistaken for a path, since those begin with "/f/".
        const std::string chosen = file ? file->path : "none";
        EXPECT_EQ(chosen, c.chosen ? "/f/" + std::string(c.chosen) : "none");
    }
}

// The rows fix the rank of the further formats pair by pair: FLAC, M4A, Opus, WavPack, APE, DSF.
// MP3, WMA and Ogg come before them all, so "z.ogg" is taken over "a.dsf".
TEST(ChooseAudioFile, MoreFormatsOnlyInAFolderWithoutTheFirstThree)
{
    using scan::AudioFormat;
    const struct {
        std::vector<std::string> names; // in the order the folder gave them
        const char *chosen;             // with the more formats read; null: none
        AudioFormat format;
        // True in the rows where an MP3, WMA or Ogg file is chosen. In the others the switch
        // decides between a file and none.
        bool withoutMoreFormats;        // the same choice without them, else none
    } cases[] = {
        {{"a.flac", "b.mp3"}, "b.mp3", AudioFormat::Mp3, true},
        {{"a.flac", "a.m4a", "b.wma"}, "b.wma", AudioFormat::Wma, true},
        {{"a.dsf", "z.ogg"}, "z.ogg", AudioFormat::Ogg, true},
        {{"b.m4a", "c.flac", "a.opus"}, "c.flac", AudioFormat::Flac, false},
        {{"a.opus", "b.m4a"}, "b.m4a", AudioFormat::M4a, false},
        {{"a.dsf", "b.ape", "c.wv", "d.opus"}, "d.opus", AudioFormat::Opus, false},
        {{"a.dsf", "b.ape", "c.wv"}, "c.wv", AudioFormat::WavPack, false},
        {{"a.dsf", "b.ape"}, "b.ape", AudioFormat::Ape, false},
        {{"a.dsf", "cover.jpg", "a.cue"}, "a.dsf", AudioFormat::Dsf, false},
        // The name order of the other formats: case-insensitive, then exact.
        {{"b.flac", "a.flac", "A.flac"}, "A.flac", AudioFormat::Flac, false},
        {{"02.FLAC", "01.Flac"}, "01.Flac", AudioFormat::Flac, false},
        {{"x.OPUS"}, "x.OPUS", AudioFormat::Opus, false},
        {{"t.WV", "t.wvc"}, "t.WV", AudioFormat::WavPack, false}, // the correction file is not audio
        {{"a.flac.txt", "flac", "a.wvx", "a.m4b", "a.mp4", "a.wav", "a.cue", "a.dff"}, nullptr, AudioFormat::Mp3, false},
    };
    for (const auto &c : cases) {
        // The last argument lets the further formats in. Both calls get the same names, so a
        // difference between the results comes from that switch alone.
        const auto more = scan::chooseAudioFile("/f", c.names, true);
        const auto first = scan::chooseAudioFile("/f", c.names, false);
        const std::string expected = c.chosen ? "/f/" + std::string(c.chosen) : "none";
        EXPECT_EQ(more ? more->path : "none", expected);
        EXPECT_EQ(first ? first->path : "none", c.withoutMoreFormats ? expected : "none") << expected;
        // There is no format to compare when nothing is chosen; the Mp3 in the last row of the
        // table only fills the field.
        if (more) {
            EXPECT_EQ(more->format, c.format) << expected;
        }
    }
}

// A "._" name sorts before the track it belongs to, as "." comes before "0". Choosing therefore
// has to look into that file and pass over it if it holds the AppleDouble mark, while guessing
// works from the listing and gives no answer.
TEST(ChooseAudioFile, ResourceForkFilesOfTheMoreFormats)
{
    Tree tree;
    tree.file("A/._01.flac", 4096, testsupport::appleDouble());
    tree.file("A/01.flac", 100);
    tree.file("B/._01.flac", 4096, testsupport::appleDouble());
    tree.file("B/02.m4a", 100);
    for (const char *folder : {"A", "B"}) {
        const scan::FolderFiles files = scan::readFolderFiles(tree.path(folder));
        // Only opening the "._" file tells: no guess is made without it.
        EXPECT_FALSE(scan::guessAudioFile(tree.path(folder), files).has_value()) << folder;
    }
    // In A the next FLAC is taken. In B the only FLAC name belongs to a resource fork, so the
    // choice falls through to the next format, M4A.
    EXPECT_EQ(scan::chooseAudioFile(tree.path("A"), scan::readFolderFiles(tree.path("A")))->path, tree.path("A/01.flac"));
    EXPECT_EQ(scan::chooseAudioFile(tree.path("B"), scan::readFolderFiles(tree.path("B")))->path, tree.path("B/02.m4a"));
    // The guess is the choice where no "._" name comes first.
    tree.file("C/01.flac", 100);
    // A second track makes the guess pick by name order, not just return the only file there is.
    tree.file("C/02.flac", 100);
    const auto guess = scan::guessAudioFile(tree.path("C"), scan::readFolderFiles(tree.path("C")));
    ASSERT_TRUE(guess.has_value());
    EXPECT_EQ(guess->path, tree.path("C/01.flac"));
    // The guess carries the size from the listing, here the 100 bytes the file was made with.
    EXPECT_EQ(guess->listedSize, 100u);
    // With the further formats switched off, a folder of FLAC files gives no guess at all.
    EXPECT_FALSE(scan::guessAudioFile(tree.path("C"), scan::readFolderFiles(tree.path("C")), false).has_value());
}

// Three rules meet here. "._a.cue" sorts first but is a resource fork. "b.cue" comes before
// "C.CUE" because case is ignored; by bytes, "C" (67) would precede "b" (98). In B, "x.cue" is a
// folder and "a.log" has another extension, so no sheet is found.
TEST(ChooseCueSheet, TheFirstInNameOrderThatIsNoResourceFork)
{
    Tree tree;
    tree.file("A/._a.cue", 4096, testsupport::appleDouble());
    tree.file("A/b.cue", 10);
    tree.file("A/C.CUE", 10);
    tree.file("A/a.cue.txt", 10);
    tree.file("B/a.log", 10);
    tree.folder("B/x.cue");
    const auto sheet = scan::chooseCueSheet(tree.path("A"), scan::readFolderFiles(tree.path("A")));
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(*sheet, tree.path("A/b.cue"));
    EXPECT_FALSE(scan::chooseCueSheet(tree.path("B"), scan::readFolderFiles(tree.path("B"))).has_value());
}

// Choosing must agree with scan::comesBefore, the order of the walk. If the two drifted apart, a
// folder's chosen file would no longer be the first one in that order.
TEST(ChooseAudioFile, AsciiNamesInTheWalksNameOrder)
{
    // Every pair both ways: the choice is the one the walk's order puts first, for the
    // characters around the letters and where one name is the start of the other.
    const std::vector<std::string> names{"a.mp3",  "A.mp3",  "b.mp3", "B.MP3", "_.mp3",  "[.mp3",  "`.mp3",
                                         "{.mp3",  "Z.mp3",  "z.mp3", "@.mp3", "0.mp3",  "ab.mp3", "aB.mp3",
                                         "a b.mp3", "a.b.mp3", "~.mp3", "^.mp3", "\\.mp3", "a_.mp3", "aa.mp3",
                                         "a.mp3.mp3"};
    // 22 names give 462 ordered pairs. Trying each pair both ways shows that the result does not
    // depend on the order in which the folder gave the names.
    for (const std::string &a : names)
        for (const std::string &b : names) {
            // A folder cannot hold the same name twice, so a name is not set against itself.
            if (a == b)
                continue;
            const auto file = scan::chooseAudioFile("/f", std::vector<std::string>{a, b});
            ASSERT_TRUE(file.has_value());
            EXPECT_EQ(file->path, "/f/" + (scan::comesBefore(a, b) ? a : b)) << a << " against " << b;
        }
    // An ASCII name beside names of other letters and of old code pages.
    const std::vector<std::string> mixed{"b.mp3", "\xD0\x81\xD0\xB6.mp3", "\xC0.mp3", "a.mp3", "_.mp3"};
    // The expected name stands fourth in the list, so neither the first nor the last name is
    // simply taken.
    EXPECT_EQ(scan::chooseAudioFile("/f", mixed)->path, "/f/a.mp3");
}

// "a.mp3" would come first by name but is a folder and drops out. "b.mp3" and "B.mp3" are equal
// without case, and the exact comparison then puts "B" (66) before "b" (98). The file system must
// tell case apart, or the two would be one file.
TEST(ChooseAudioFile, FirstInTheFolderNameOrderAndOnlyFiles)
{
    Tree tree;
    tree.file("A/b.mp3", 1);
    tree.file("A/B.mp3", 1);
    tree.file("A/c.MP3", 1);
    tree.folder("A/a.mp3"); // a folder, not a file
    const auto file = scan::chooseAudioFile(tree.path("A"), scan::readFolderFiles(tree.path("A")));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, tree.path("A/B.mp3"));
    EXPECT_EQ(file->format, scan::AudioFormat::Mp3);
}

// The prefix is "Country: " with its capital and its one space, at the very start. What follows is
// kept, with each CR LF turned into " / ", so two line breaks give "A / B / C". Without the prefix
// the result is "-", the same mark an empty cell shows.
TEST(CountryFromComment, OnlyAnExactPrefix)
{
    const struct {
        const char *comment, *country;
    } cases[] = {
        {"Country: Russia", "Russia"},
        {"country: Russia", "-"},
        {"Country:Russia", "-"},
        {" Country: Russia", "-"},
        {"Country: UK\r\nCity: London", "UK / City: London"},
        {"Country: A\r\nB\r\nC", "A / B / C"},
        {"Country: A\nB", "A\nB"}, // only CR LF pairs are line breaks here
        {"Country: Россия", "Россия"},
        {"", "-"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scan::countryFromComment(QString::fromUtf8(c.comment)), QString::fromUtf8(c.country)) << c.comment;
}

// The limit is the character code, not what Unicode calls a space. Code 1 is cut off although it
// is no space, and the no-break space stays, the reverse of what QString::trimmed does with these
// two.
TEST(TrimmedText, CodesUpTo32)
{
    EXPECT_EQ(scan::trimmedText(QString::fromUtf8("\t\r\n Rock \x01")), "Rock");
    EXPECT_EQ(scan::trimmedText(QString::fromUtf8("  ")), "");
    EXPECT_EQ(scan::trimmedText(QString::fromUtf8("\u00a0Rock")), QString::fromUtf8("\u00a0Rock")); // 160 stays
}

// GoogleTest builds a new fixture object for each test, so each one starts with a Tree of its own.
// The two helpers serve the whole-tree scans at the end and are defined just before them.
class FolderProbe : public ::testing::Test {
protected:
    Tree tree;

    // Returns false at the first file that cannot be written, so callers assert it before they
    // scan.
    bool makeOneAlbumPerFormat();
    void scanWholeTree(core::RowListModel &list);
};

// Fixes the order of the cells: size, bit rate, genre, country, a fifth that is "-" here, and the
// year as a sixth only when that option is on. The artist and album option changes the row's name
// and no cell.
TEST_F(FolderProbe, Mp3CellsFromItsTags)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("A/01.mp3"),
                                  {.artist = "Artist", .album = "Album", .genre = "Rock",
                                   .comment = "Country: Russia", .year = "1999"}));
    EXPECT_EQ(probeFolder(tree.path("A")), (core::MusicRow{"G  \\  A", {"15", "192", "Rock", "Russia", "-"}}));
    EXPECT_EQ(probeFolder(tree.path("A"), {.year = true}),
              (core::MusicRow{"G  \\  A", {"15", "192", "Rock", "Russia", "-", "1999"}}));
    EXPECT_EQ(probeFolder(tree.path("A"), {.artistAlbum = true}).name, "Artist  \\  Album");
}

// A file is passed over only if it has both the "._" name and the mark in its bytes. With just one
// of them it remains a candidate, sorts before "01 Track.mp3" and is read, which gives the bit
// rate "0" and empty cells.
TEST_F(FolderProbe, AppleDoubleFilesAreNotCandidates)
{
    // The different genres tell which file was read: "Rock" for the MP3, "Jazz" for the WMA.
    ASSERT_TRUE(testsupport::makeMp3(tree.path("real/01 Track.mp3"), {.genre = "Rock"}));
    ASSERT_TRUE(testsupport::makeWma(tree.path("real/02 Track.wma"), "Jazz", ""));
    const QByteArray mark = testsupport::appleDouble();
    const QByteArray other = QByteArray(4096, 'x');
    const struct {
        const char *name;
        std::vector<std::pair<std::string, QByteArray>> files; // beside the real MP3 and WMA when "real"
        bool withMp3;
        QStringList cells;
    } cases[] = {
        {"resource file before the track", {{"._01 Track.mp3", mark}}, true, {"15", "192", "Rock", "-", "-"}},
        {"resource file in capitals", {{"._01 TRACK.MP3", mark}}, true, {"15", "192", "Rock", "-", "-"}},
        {"only resource files of MP3s: the WMA is read", {{"._01 Track.mp3", mark}}, false,
         {"15", "wma 128", "Jazz", "-", "-"}},
        // Without the mark, a "._" name is an ordinary file and, sorting first, is the one read.
        {"a \"._\" file without the mark", {{"._01 Track.mp3", other}}, true, {"15", "0", "-", "-", "-"}},
        // The mark alone does not make a resource file.
        {"the mark in a file of another name", {{"-01 Track.mp3", mark}}, true, {"15", "0", "-", "-", "-"}},
    };
    for (const auto &c : cases) {
        // The case's index in the array names its folder. This works because c is a reference to
        // the element itself; with a copy the subtraction would have no meaning.
        const std::string folder = std::string("case") + std::to_string(&c - cases);
        // copy_file does not create missing folders, so the target folder has to exist first.
        tree.folder(folder);
        if (c.withMp3)
            std::filesystem::copy_file(tree.path("real/01 Track.mp3"), tree.path(folder + "/01 Track.mp3"));
        std::filesystem::copy_file(tree.path("real/02 Track.wma"), tree.path(folder + "/02 Track.wma"));
        for (const auto &[name, bytes] : c.files)
            tree.file(folder + "/" + name, bytes.size(), bytes);
        EXPECT_EQ(probeFolder(tree.path(folder)).cells, c.cells) << c.name;
    }
}

// The rules of countryFromComment hold for a comment read from a real tag too: the line break
// arrives as CR LF and becomes " / ", and a small "c" gives no country.
TEST_F(FolderProbe, Mp3CountryOnTwoLinesAndInOtherCase)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Two/a.mp3"), {.comment = "Country: UK\r\nCity: London"}));
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Small/a.mp3"), {.comment = "country: Russia"}));
    EXPECT_EQ(probeFolder(tree.path("Two")).cell(core::cells::Country), "UK / City: London");
    EXPECT_EQ(probeFolder(tree.path("Small")).cell(core::cells::Country), "-");
}

// The bit rate comes from the audio frames, so "192" is there without the tag, while the cells
// filled from tags show "-". The name in capitals, "a.MP3", is found as well.
TEST_F(FolderProbe, Mp3WithoutId3v2)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("A/a.MP3"), {.id3v2 = false}));
    EXPECT_EQ(probeFolder(tree.path("A"), {.year = true}),
              (core::MusicRow{"G  \\  A", {"15", "192", "-", "-", "-", "-"}}));
    // Empty artist and album still replace the name: the separator alone is left.
    EXPECT_EQ(probeFolder(tree.path("A"), {.artistAlbum = true}).name, kSeparator);
}

// Both names are alike up to the extension, so only the format can decide. The WMA's year and
// genre must not leak into the row.
TEST_F(FolderProbe, Mp3BesideWmaIsReadAsMp3)
{
    ASSERT_TRUE(testsupport::makeWma(tree.path("A/01.wma"), "Jazz", "2001"));
    ASSERT_TRUE(testsupport::makeMp3(tree.path("A/01.mp3"), {.genre = "Rock"}));
    EXPECT_EQ(probeFolder(tree.path("A")).cells, (QStringList{"15", "192", "Rock", "-", "-"}));
}

// "b.wma" is read although "a.ogg" sorts first. Artist and album replace the name for an MP3 only,
// so the option leaves this row's name alone. The bit rate carries the format in front.
TEST_F(FolderProbe, WmaCellsAndItsNameStays)
{
    ASSERT_TRUE(testsupport::makeWma(tree.path("A/b.wma"), "Jazz", "2001"));
    ASSERT_TRUE(testsupport::makeOgg(tree.path("A/a.ogg"), "Blues", "2005"));
    EXPECT_EQ(probeFolder(tree.path("A"), {.year = true, .artistAlbum = true}),
              (core::MusicRow{"G  \\  A", {"15", "wma 128", "Jazz", "-", "-", "2001"}}));
}

TEST_F(FolderProbe, OggCells)
{
    ASSERT_TRUE(testsupport::makeOgg(tree.path("A/a.ogg"), "Blues", "2005"));
    const core::MusicRow row = probeFolder(tree.path("A"), {.year = true, .artistAlbum = true});
    EXPECT_EQ(row.name, "G  \\  A");
    // An assertion, since the lines below index into the cells and would read past the end of a
    // shorter list.
    ASSERT_EQ(row.cells.size(), 6);
    EXPECT_TRUE(row.cells[1].startsWith("ogg ")) << row.cells[1].toStdString();
    // The exact rate is left open. mid(4) skips "ogg ", and toInt gives 0 for text that is no
    // number, so one check covers both a missing and a zero rate.
    EXPECT_GT(row.cells[1].mid(4).toInt(), 0);
    EXPECT_EQ(row.cells.mid(2), (QStringList{"Blues", "-", "-", "2005"}));
}

// Without an audio file the probe still adds its full set of cells, each "-", so columns stay
// aligned. A folder that does not exist gives the same row and no exception.
TEST_F(FolderProbe, NoAudioFile)
{
    tree.file("A/cover.jpg", 100);
    tree.folder("A/CD1");
    EXPECT_EQ(probeFolder(tree.path("A")).cells, (QStringList{"15", "-", "-", "-", "-"}));
    EXPECT_EQ(probeFolder(tree.path("A"), {.year = true}).cells, (QStringList{"15", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(probeFolder(tree.path("missing")).cells, (QStringList{"15", "-", "-", "-", "-"}));
}

// A file that is chosen but cannot be understood shows a rate of 0, with the format in front for
// WMA and Ogg. That sets it apart from a folder without audio, where the rate is "-".
TEST_F(FolderProbe, DamagedFilesGiveEmptyResults)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("whole.mp3"), {.genre = "Rock"}));
    const QByteArray mp3 = testsupport::readBytes(tree.path("whole.mp3"));
    const struct {
        const char *file;
        QByteArray content;
        QStringList cells;
    } cases[] = {
        {"Zero/a.mp3", {}, {"15", "0", "-", "-", "-"}},
        {"Zero/a.wma", {}, {"15", "wma 0", "-", "-", "-"}},
        {"Zero/a.ogg", {}, {"15", "ogg 0", "-", "-", "-"}},
        {"Junk/a.wma", QByteArray(5000, 'x'), {"15", "wma 0", "-", "-", "-"}},
        {"Junk/a.ogg", QByteArray(5000, 'x'), {"15", "ogg 0", "-", "-", "-"}},
        {"Junk/a.mp3", QByteArray(5000, 'x'), {"15", "0", "-", "-", "-"}},
        {"TagOnly/a.mp3", mp3.left(60), {"15", "0", "-", "-", "-"}}, // cut inside the tag
    };
    for (const auto &c : cases) {
        // Each case gets a tree of its own. In a shared "Zero" folder "a.mp3" would be chosen
        // every time, and the WMA and Ogg cases would never be read.
        Tree album;
        album.file(c.file, 0, c.content);
        EXPECT_EQ(probeFolder(album.path(c.file).parent_path()).cells, c.cells) << c.file;
    }
}

TEST_F(FolderProbe, ATagBeforeNoAudioStillGivesItsCells)
{
    // The MPEG reader finds no frame after the tag and keeps nothing; the tag's cells stay.
    using testsupport::id3v2Frame;
    // The lengths are given because the strings begin with a zero byte, the encoding byte of an
    // ID3v2 text, at which a C string would end. For the comment it is 1 for the encoding, 3 for
    // "eng", 1 for the empty description's end and 11 for the text: 16. The year's literal is
    // split so that "\0" does not take the "1" as a further octal digit.
    const std::string frames = id3v2Frame(3, "TCON", std::string("\0Jazz", 5)) +
                               id3v2Frame(3, "COMM", std::string("\0eng\0Country: UK", 16)) +
                               id3v2Frame(3, "TYER", std::string("\0" "1961", 5));
    const std::string tag = testsupport::id3v2Tag(3, frames, 32);
    // Once the file ends right after the tag, once 5000 bytes without a frame follow it.
    for (const std::size_t junk : {std::size_t(0), std::size_t(5000)}) {
        Tree album;
        album.file("A/a.mp3", 0, QByteArray::fromStdString(tag + std::string(junk, 'x')));
        EXPECT_EQ(probeFolder(album.path("A"), {.year = true}).cells,
                  (QStringList{"15", "0", "Jazz", "UK", "-", "1961"}))
            << junk;
    }
}

// The listing is made by hand and names a file the empty folder does not have, which is what the
// probe meets when a file is deleted after listing. MP3 and WMA give the cells of an unreadable
// file; for Ogg no cell is added.
TEST_F(FolderProbe, FileGoneBetweenListingAndReading)
{
    const struct {
        const char *name;
        QStringList cells;
    } cases[] = {
        {"gone.mp3", {"15", "0", "-", "-", "-"}},
        {"gone.wma", {"15", "wma 0", "-", "-", "-"}},
        {"gone.ogg", {"15"}}, // the Ogg reader's open error ends the probe of the folder
    };
    tree.folder("A");
    for (const auto &c : cases) {
        core::MusicRow row{"G  \\  A", {"15"}};
        scan::FolderFiles listed;
        const scan::ListedFile files[] = {{c.name}};
        listed.keep(files);
        scan::FolderTagProbe().probe(row, tree.path("A"), listed, kSeparator, {});
        EXPECT_EQ(row.cells, c.cells) << c.name;
    }
}

TEST_F(FolderProbe, FileChangedBetweenListingAndReadingIsReadAsItIsNow)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("A/a.mp3"), {.genre = "Rock", .comment = "Country: Russia", .year = "1999"}));
    const scan::FolderFiles now = scan::readFolderFiles(tree.path("A"));
    const std::vector<scan::ListedFile> kept = now.files(scan::ChoosableKind::Mp3);
    ASSERT_EQ(kept.size(), 1u);
    // The size is dereferenced in the loop below, so it has to be known.
    ASSERT_TRUE(kept[0].size.has_value());
    core::MusicRow expected{"G  \\  A", {"15"}};
    scan::FolderTagProbe().probe(expected, tree.path("A"), now, kSeparator, {.year = true});
    // Pins the reference row to known values. Otherwise the comparisons below would also hold if
    // both rows were equally empty.
    ASSERT_EQ(expected.cells, (QStringList{"15", "192", "Rock", "Russia", "-", "1999"}));
    // Listed when it was still a short stub (a tagger was writing it), or far longer.
    for (const std::uint64_t listedSize : {std::uint64_t(100), *kept[0].size - 1, *kept[0].size + 1, 50 * kMB}) {
        // Works on a copy, so each round starts from the true listing and not from the size of the
        // round before.
        scan::FolderFiles listed = now;
        const scan::ListedFile stub[] = {{"a.mp3", listedSize}};
        listed.keep(stub);
        core::MusicRow row{"G  \\  A", {"15"}};
        scan::FolderTagProbe().probe(row, tree.path("A"), listed, kSeparator, {.year = true});
        EXPECT_EQ(row.cells, expected.cells) << listedSize;
    }
}

TEST_F(FolderProbe, StopDuringALongReadGivesUpTheFile)
{
    // Events are let through during the search; the stop asked for there ends the probe, and
    // the scan drops the row half read.
    struct StopOnEvents : core::ProgressObserver {
        // No stop is reported until events have been processed once. The probe thus starts
        // normally and meets the request in the middle of its search for a frame.
        void processEvents() override { ++events; }
        bool stopRequested() const override { return events > 0; }
        int events = 0;
    } observer;
    tree.file("A/zeros.mp3", 1024 * kMB);
    core::MusicRow row{"G  \\  A", {"1024"}};
    // The exception leaves the probe, so the caller learns that the row is incomplete and has to
    // discard it.
    EXPECT_THROW(scan::FolderTagProbe(&observer).probe(row, tree.path("A"), kSeparator, {.year = true}),
                 audio::ReadStopped);
    // Exactly one: the search did reach a point where events are let through, and did not go on to
    // a second after the stop.
    EXPECT_EQ(observer.events, 1);
}

TEST_F(FolderProbe, OggThatCannotBeOpenedLeavesTheSizeCellOnly)
{
    // Root opens any file: the probe runs as an unprivileged user in a child process.
    ASSERT_TRUE(testsupport::makeOgg(tree.path("A/a.ogg"), "Blues", ""));
    ::chmod(tree.root().c_str(), 0755);
    ::chmod(tree.path("A").c_str(), 0755);
    ::chmod(tree.path("A/a.ogg").c_str(), 0);
    // The folders were opened to others above so that the unprivileged user gets as far as the
    // file, whose mode 0 is then the only obstacle. _exit ends the child without running
    // destructors or exit handlers for the objects it shares with the parent.
    const auto probeAsNobody = [this] {
        // The group goes first, because the process may no longer change it once it has given up
        // root. Exit code 3 tells this failure from 1, wrong cells.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::_exit(probeFolder(tree.path("A")).cells == QStringList{"15"} ? 0 : 1);
    };
    // GoogleTest evaluates the call in a child process, so the changed user does not affect the
    // tests that follow.
    EXPECT_EXIT(probeAsNobody(), ::testing::ExitedWithCode(0), "");
}

namespace {

// timespec has no comparison of its own, and FileState needs one for its three times.
bool operator==(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Content and times of one entry; access times only for folders, which the scan opens itself
// (the audio readers open the files).
struct FileState {
    // Stays empty for anything but a regular file.
    QByteArray hash;
    // The change time cannot be set by a program, so it also shows a write after which the
    // modification time was put back.
    struct timespec modified, changed, accessed;
    friend bool operator==(const FileState &a, const FileState &b)
    {
        return a.hash == b.hash && a.modified == b.modified && a.changed == b.changed && a.accessed == b.accessed;
    }
};

// Every entry below the root. Listing reads the folders; nothing after this does.
std::vector<scan::Path> entriesBelow(const scan::Path &root)
{
    // The iterator does not give the root itself, and the scan opens that folder too.
    std::vector<scan::Path> paths{root};
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(entry.path());
    return paths;
}

// Folder access times put before their modification, so that the next read of a folder
// updates its access time (the relatime rule) unless the reader asks the kernel not to.
void ageAccessTimes(const std::vector<scan::Path> &paths)
{
    // 1000 seconds after the epoch, older than any modification made here; UTIME_OMIT keeps the
    // modification time. The call itself moves the change time, so ageing has to come before the
    // first snapshot.
    const struct timespec times[2] = {{1000, 0}, {0, UTIME_OMIT}};
    for (const scan::Path &path : paths)
        if (std::filesystem::is_directory(path))
            ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::map<std::string, FileState> snapshot(const std::vector<scan::Path> &paths)
{
    std::map<std::string, FileState> states;
    for (const scan::Path &path : paths) {
        struct stat info;
        ::lstat(path.c_str(), &info);
        // Hashing a file reads it and may move its access time, so only a folder's is kept. For
        // other entries it stays zero and compares equal. lstat describes a link itself, not its
        // target.
        FileState state{{}, info.st_mtim, info.st_ctim, S_ISDIR(info.st_mode) ? info.st_atim : timespec{}};
        if (S_ISREG(info.st_mode))
            state.hash = QCryptographicHash::hash(testsupport::readBytes(path), QCryptographicHash::Sha1);
        states[path.native()] = state;
    }
    return states;
}

} // namespace

// Three albums, one per audio format, each over the size limit.
bool FolderProbe::makeOneAlbumPerFormat()
{
    if (!testsupport::makeMp3(tree.path("G/Mp3/01.mp3"), {.genre = "Rock", .comment = "Country: UK"})
        || !testsupport::makeWma(tree.path("G/Wma/01.wma"), "Jazz", "2001")
        || !testsupport::makeOgg(tree.path("G/Ogg/01.ogg"), "Blues", "2005"))
        return false;
    // The padding raises the album's size without becoming a candidate, since ".bin" is no audio
    // extension.
    for (const char *album : {"Mp3", "Wma", "Ogg"})
        tree.file(std::string("G/") + album + "/pad.bin", 11 * kMB);
    return true;
}

void FolderProbe::scanWholeTree(core::RowListModel &list)
{
    // The plain observer is enough, as nothing here watches progress or asks for a stop.
    core::ProgressObserver quiet;
    scan::FolderTagProbe probe;
    scan::ScanRequest request;
    request.root = tree.root();
    // The request takes a function that returns the options, not the options themselves.
    request.options = [] { return scan::AlbumOptions{.year = true, .artistAlbum = true}; };
    scan::scanCollection(request, probe, list, quiet);
}

TEST_F(FolderProbe, ScanLeavesTheCollectionAsItWas)
{
    ASSERT_TRUE(makeOneAlbumPerFormat());
    const std::vector<scan::Path> paths = entriesBelow(tree.root());
    // The order matters: paths are collected first because listing reads the folders, then the
    // times are aged, then the snapshot is taken. A listing after the ageing could move the access
    // times and blame the scan for it.
    ageAccessTimes(paths);
    const auto before = snapshot(paths);
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    scanWholeTree(list);
    // An untouched tree means something only if the scan really found the three albums.
    EXPECT_EQ(list.size(), 3);
    const auto after = snapshot(paths);
    for (const auto &[path, state] : before)
        EXPECT_TRUE(after.count(path) && after.at(path) == state) << path;
    EXPECT_EQ(after.size(), before.size());
}

// Here the access times of the audio files count as well, so no snapshot is taken: its hashing
// would read the files and could move the very times under test.
TEST_F(FolderProbe, ScanLeavesAccessTimesOfFilesAndFolders)
{
    ASSERT_TRUE(makeOneAlbumPerFormat());
    // Access times before modification: any read that the kernel counts would move them.
    const std::vector<scan::Path> paths = entriesBelow(tree.root());
    const struct timespec aged[2] = {{1000, 0}, {0, UTIME_OMIT}};
    for (const scan::Path &path : paths)
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), aged, AT_SYMLINK_NOFOLLOW), 0) << path;

    core::RowListModel list(core::RowListModel::musicColumns(), true);
    scanWholeTree(list);
    // An assertion, because the rows are indexed next.
    ASSERT_EQ(list.size(), 3);
    // The audio files were really read.
    EXPECT_EQ(list.row(0).cell(2), "Rock");
    // The rows stand in the order Mp3, Ogg, Wma, not in the order the albums were made. Cell 2 is
    // the genre, after size and bit rate.
    EXPECT_EQ(list.row(1).cell(2), "Blues");
    EXPECT_EQ(list.row(2).cell(2), "Jazz");

    for (const scan::Path &path : paths) {
        struct stat info;
        // lstat reads only the entry's data and leaves its access time alone, so checking does not
        // disturb the result.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_atim.tv_sec, 1000) << path;
    }
}
