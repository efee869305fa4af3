// Album folders without MP3, WMA or Ogg Vorbis audio, read from FLAC, M4A (AAC and ALAC), Opus,
// WavPack, Monkey's Audio and DSF files, with the CUE sheet filling what their tags lack; and
// every folder that holds one of the first three formats read exactly as without them.

#include "scan/FolderProbe.h"

#include "audio/ByteReader.h"
#include "audio/DsfFile.h"
#include "audio/FlacFile.h"
#include "audio/MonkeysAudioFile.h"
#include "audio/Mp4AudioFile.h"
#include "audio/OpusFile.h"
#include "audio/WavPackFile.h"
#include "core/Progress.h"
#include "scan/AlbumScan.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/MoreFormatFiles.h"
#include "tests/support/ScanTree.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using testsupport::AlbumTags;
using testsupport::kMB;
using testsupport::Tree;

namespace {

// Builds small album folders, runs FolderTagProbe on them and compares the cells of the row with
// literal texts. The table in formats() drives nearly every test: the fixture makes one tagged and
// one bare file per entry, once for the suite, and the tests probe those folders or copy the files
// into trees of their own. The suite's files are shared, so a test must not change them. The last
// two tests send the same files through scanCollection, with the newer formats on and off and with
// and without threads.
const QString kSeparator = QStringLiteral("  \\  ");
// The spaces around the genre are deliberate: the cell is expected as "Rock". The country cell
// comes from the comment, "Country: Russia" giving "Russia".
const AlbumTags kTagged{.genre = " Rock ", .date = "1988", .comment = "Country: Russia"};

// The row goes in with one cell, "15", and the probe appends to it: five cells in all without
// options, six with the year. Whole-row expectations therefore begin with "15", while those using
// mid(2) skip it and the bitrate.
core::MusicRow probeFolder(const scan::Path &folder, scan::AlbumOptions options)
{
    core::MusicRow row{"G  \\  A", {"15"}};
    scan::FolderTagProbe().probe(row, folder, kSeparator, options);
    return row;
}

// The prefix is also the name of the file's folder within a set, so it must be unique in the
// table; the two M4A entries differ in it. make returns false when the file could not be made.
struct Format {
    const char *name;      // the file's name in its folder
    const char *prefix;    // of the bitrate cell
    std::function<bool(const scan::Path &, const AlbumTags &)> make;
};

const std::vector<Format> &formats()
{
    // Tests pick entries by position: front() is FLAC, [5] Monkey's Audio, [6] and back() DSF.
    // Append or reorder only together with those tests and the row counts in the scan test.
    // "01.M4A" and "01.Ape" are there for extensions that are not in lower case.
    static const std::vector<Format> all{
        {"01.flac", "flac", [](const scan::Path &p, const AlbumTags &t) { return testsupport::makeFlac(p, t); }},
        {"01.m4a", "aac", [](const scan::Path &p, const AlbumTags &t) { return testsupport::makeM4a(p, "aac", t); }},
        {"01.M4A", "alac", [](const scan::Path &p, const AlbumTags &t) { return testsupport::makeM4a(p, "alac", t); }},
        {"01.opus", "opus", [](const scan::Path &p, const AlbumTags &t) { return testsupport::makeOpus(p, t); }},
        {"01.wv", "wv", [](const scan::Path &p, const AlbumTags &t) { return testsupport::makeWavPackAlbum(p, t); }},
        {"01.Ape", "ape", [](const scan::Path &p, const AlbumTags &t) { return testsupport::makeMonkeysAudio(p, t); }},
        {"01.dsf", "dsf", [](const scan::Path &p, const AlbumTags &t) { return testsupport::makeDsf(p, t); }},
    };
    return all;
}

// What the format's own reader gives as the bitrate of the file.
std::uint32_t readerBitrate(const scan::Path &file)
{
    // Lower case, so that "01.M4A" and "01.Ape" find their readers below.
    const std::string extension = QString::fromStdString(file.extension().native()).toLower().toStdString();
    // The reader comes in by value, so each call loads the file into a fresh one.
    const auto bitrate = [&](auto reader) {
        reader.LoadFile(file);
        return reader.Bitrate();
    };
    if (extension == ".flac")
        return bitrate(audio::FlacFile());
    if (extension == ".m4a")
        return bitrate(audio::Mp4AudioFile());
    if (extension == ".opus")
        return bitrate(audio::OpusFile());
    if (extension == ".wv")
        return bitrate(audio::WavPackFile());
    if (extension == ".ape")
        return bitrate(audio::MonkeysAudioFile());
    if (extension == ".dsf")
        return bitrate(audio::DsfFile());
    // An extension without a reader gives 0, which the caller takes as nothing to compare with.
    return 0;
}

// One folder per format and tagging, made once for the suite.
class MoreFormatsProbe : public ::testing::Test {
protected:
    // Makes Tagged/<prefix>/<name> and Bare/<prefix>/<name> for each format. After the first
    // failure the && skips every later make, so made_ stays false and SetUp reports it.
    static void SetUpTestSuite()
    {
        tree_ = new Tree;
        made_ = true;
        for (const Format &format : formats()) {
            made_ = made_ && format.make(tree_->path(std::string("Tagged/") + format.prefix + "/" + format.name), kTagged)
                    && format.make(tree_->path(std::string("Bare/") + format.prefix + "/" + format.name), {});
        }
    }
    static void TearDownTestSuite()
    {
        delete tree_;
        tree_ = nullptr;
    }
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on to
    // probe files that were not made.
    void SetUp() override { ASSERT_TRUE(made_) << "making the files failed (the tool's errors are above)"; }

    static scan::Path folder(const char *set, const Format &format) { return tree_->path(std::string(set) + "/" + format.prefix); }
    // For example, file("Tagged", formats().front()) is Tagged/flac/01.flac in the suite's tree.
    static scan::Path file(const char *set, const Format &format) { return folder(set, format) / format.name; }

    // Owned by the suite: valid from SetUpTestSuite to TearDownTestSuite, and null outside them.
    static Tree *tree_;
    static bool made_;
};
Tree *MoreFormatsProbe::tree_ = nullptr;
bool MoreFormatsProbe::made_ = false;

} // namespace

TEST_F(MoreFormatsProbe, EachFormatGivesItsRow)
{
    for (const Format &format : formats()) {
        SCOPED_TRACE(format.name);
        const core::MusicRow row = probeFolder(folder("Tagged", format), {.year = true, .artistAlbum = true});
        // Fatal, because the cells are indexed below.
        ASSERT_EQ(row.cells.size(), 6);
        // The artist/album option is the MP3 tag's: the name stays.
        EXPECT_EQ(row.name, "G  \\  A");
        const QString prefix = QLatin1String(format.prefix) + u' ';
        ASSERT_TRUE(row.cells[1].startsWith(prefix)) << row.cells[1].toStdString();
        bool isNumber = false;
        // toUInt gives 0 for text that is no number, so isNumber tells a failed conversion from a
        // real 0. With "flac 700" the prefix is five characters long and "700" is converted.
        const uint bitrate = row.cells[1].mid(prefix.size()).toUInt(&isNumber);
        EXPECT_TRUE(isNumber) << row.cells[1].toStdString();
        EXPECT_GT(bitrate, 0u);
        // The cell must agree with the format's own reader; a reader that gives 0 is left out of
        // the comparison.
        if (const std::uint32_t own = readerBitrate(file("Tagged", format))) {
            EXPECT_EQ(bitrate, own);
        }
        // Genre, country, a cell these files leave empty, and the year.
        EXPECT_EQ(row.cells.mid(2), (QStringList{"Rock", "Russia", "-", "1988"}));
        // Without options the row is the same less its last cell, the year.
        EXPECT_EQ(probeFolder(folder("Tagged", format), {}).cells, row.cells.mid(0, 5));
    }
    // DSD: 2 822 400 one-bit samples a second in each of two channels.
    EXPECT_EQ(probeFolder(folder("Tagged", formats().back()), {}).cell(1), "dsf 5644");
}

TEST_F(MoreFormatsProbe, UntaggedFilesGiveDashes)
{
    for (const Format &format : formats()) {
        SCOPED_TRACE(format.name);
        const core::MusicRow row = probeFolder(folder("Bare", format), {.year = true});
        ASSERT_EQ(row.cells.size(), 6);
        // The bitrate is still there, since it does not depend on tags.
        EXPECT_TRUE(row.cells[1].startsWith(QLatin1String(format.prefix) + u' '));
        EXPECT_EQ(row.cells.mid(2), (QStringList{"-", "-", "-", "-"}));
    }
}

TEST_F(MoreFormatsProbe, SwitchedOffTheyGetDashesAsBefore)
{
    for (const Format &format : formats()) {
        // Switched off, even the format's prefix is missing: the bitrate cell is a dash like the
        // others.
        EXPECT_EQ(probeFolder(folder("Tagged", format), {.year = true, .moreFormats = false}).cells,
                  (QStringList{"15", "-", "-", "-", "-", "-"}))
            << format.name;
        EXPECT_EQ(probeFolder(folder("Tagged", format), {.moreFormats = false}).cells,
                  (QStringList{"15", "-", "-", "-", "-"}))
            << format.name;
    }
}

TEST_F(MoreFormatsProbe, AnMp4GenreByNumberOrAsText)
{
    Tree tree;
    // AtomicParsley stores a genre of the ID3v1 list as its number plus one, any other as text.
    ASSERT_TRUE(testsupport::makeM4a(tree.path("Number/01.m4a"), "aac", {.genre = "Rock"}));
    ASSERT_TRUE(testsupport::makeM4a(tree.path("Text/01.m4a"), "aac", {.genre = "Русский рок"}));
    // Rock is 17 in the ID3v1 list and so stored as 18; a reader that did not subtract the one
    // would give Techno.
    EXPECT_EQ(probeFolder(tree.path("Number"), {}).cell(2), "Rock");
    EXPECT_EQ(probeFolder(tree.path("Text"), {}).cell(2), "Русский рок");
}

TEST_F(MoreFormatsProbe, AnMp4OfAnotherCodecKeepsTheContainersName)
{
    Tree tree;
    // FLAC in MP4: neither AAC nor ALAC.
    ASSERT_TRUE(testsupport::runTool(QStringLiteral("ffmpeg"),
                                     {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "flac", "-strict", "-2",
                                      "-metadata", "genre=Jazz", "-f", "mp4",
                                      QString::fromStdString(tree.path("A/01.m4a").native())},
                                     tree.path("A/01.m4a")));
    const core::MusicRow row = probeFolder(tree.path("A"), {});
    // The pattern wants a first digit other than 0, so "m4a 0", the cell of a file that could not
    // be read, does not pass.
    EXPECT_TRUE(QRegularExpression("^m4a [1-9][0-9]*$").match(row.cell(1)).hasMatch()) << row.cell(1).toStdString();
    EXPECT_EQ(row.cell(2), "Jazz");
}

TEST_F(MoreFormatsProbe, FoldersOfTheFirstThreeFormatsAreReadAsWithoutTheOthers)
{
    Tree tree;
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Mp3/02.mp3"), {.genre = "Pop", .comment = "Country: UK", .year = "1999"}));
    ASSERT_TRUE(testsupport::makeWma(tree.path("Wma/02.wma"), "Jazz", "2001"));
    ASSERT_TRUE(testsupport::makeOgg(tree.path("Ogg/02.ogg"), "Blues", "2005"));
    tree.file("Mp3/00.mp3", 0); // an empty MP3 first in the name order: it is the one read
    // The copies get names such as "01 flac.flac", which sort before the "02" files: taking simply
    // the first audio file of any format would pick one of them.
    for (const char *folder : {"Mp3", "Wma", "Ogg"})
        for (const Format &format : formats())
            std::filesystem::copy_file(file("Tagged", format), tree.path(std::string(folder) + "/01 " + format.prefix
                                                                       + scan::Path(format.name).extension().native()));
    // The MP3 row is that of the empty 00.mp3, a bare "0" and dashes, although 02.mp3 beside it
    // has a genre, a country and a year.
    const QStringList expected[] = {{"15", "0", "-", "-", "-", "-"},
                                    {"15", "wma 128", "Jazz", "-", "-", "2001"}};
    EXPECT_EQ(probeFolder(tree.path("Mp3"), {.year = true}).cells, expected[0]);
    EXPECT_EQ(probeFolder(tree.path("Wma"), {.year = true}).cells, expected[1]);
    for (const char *folder : {"Mp3", "Wma", "Ogg"})
        for (const scan::AlbumOptions &options : {scan::AlbumOptions{}, scan::AlbumOptions{.year = true, .artistAlbum = true}}) {
            scan::AlbumOptions off = options;
            off.moreFormats = false;
            // Whole rows are compared, the name included, because the artist/album option may
            // change it.
            EXPECT_EQ(probeFolder(tree.path(folder), options), probeFolder(tree.path(folder), off)) << folder;
        }
    // The comparison above would also hold if both rows were only dashes; this shows that the Ogg
    // file was read.
    EXPECT_TRUE(probeFolder(tree.path("Ogg"), {}).cell(1).startsWith("ogg "));
}

TEST_F(MoreFormatsProbe, ACueSheetFillsTheGenreAndDateTheFileLacks)
{
    const Format &flac = formats().front();
    // The quotes belong to the sheet's syntax and must not reach the cell: Classic Rock is
    // expected without them.
    const QByteArray sheet = "REM GENRE \"Classic Rock\"\r\nREM DATE 1975\r\nFILE \"01.flac\" WAVE\r\n";
    const QByteArray sheet1251 = "REM GENRE \"\xD0\xEE\xEA\"\r\nREM DATE 1990\r\n"; // "Рок"
    Tree tree;
    // Copies a file of the suite into a new folder, puts the given extra files beside it and
    // returns the folder. The folder is made first because copy_file does not create it.
    const auto album = [&](const std::string &name, const Format &format, const char *set,
                           std::vector<std::pair<std::string, QByteArray>> more) {
        std::filesystem::create_directories(tree.path(name));
        std::filesystem::copy_file(file(set, format), tree.path(name) / format.name);
        // Within this loop the name file hides the fixture's function file(), which the line above
        // still uses.
        for (const auto &[file, bytes] : more)
            tree.file(name + "/" + file, 0, bytes);
        return tree.path(name);
    };
    ASSERT_TRUE(testsupport::makeFlac(tree.path("source/genre only.flac"), {.genre = "Jazz"}));
    // The album() calls run while the table is initialised, so every folder is complete before the
    // first probe.
    const struct {
        const char *what;
        scan::Path folder;
        scan::AlbumOptions options;
        QStringList texts; // cells 2 to the end
    } cases[] = {
        {"both from the sheet", album("Both", flac, "Bare", {{"album.cue", sheet}}), {.year = true},
         {"Classic Rock", "-", "-", "1975"}},
        {"the file's own tags win", album("Own", flac, "Tagged", {{"album.cue", sheet}}), {.year = true},
         {"Rock", "Russia", "-", "1988"}},
        {"without the year option only the genre", album("NoYear", flac, "Bare", {{"album.cue", sheet}}), {},
         {"Classic Rock", "-", "-"}},
        {"the first sheet in name order, in Windows-1251",
         album("Two", formats()[5], "Bare", {{"B.cue", sheet}, {"a.cue", sheet1251}}), {.year = true},
         {"Рок", "-", "-", "1990"}},
        {"a sheet without remarks", album("Empty", formats()[6], "Bare", {{"a.cue", "FILE \"a.dsf\" DSF\r\n"}}),
         {.year = true}, {"-", "-", "-", "-"}},
        {"switched off", album("Off", flac, "Bare", {{"album.cue", sheet}}), {.year = true, .moreFormats = false},
         {"-", "-", "-", "-"}},
    };
    // In the case with two sheets a.cue must win over B.cue: the name order ignores case, as by
    // plain bytes "B" would come before "a".
    for (const auto &c : cases)
        EXPECT_EQ(probeFolder(c.folder, c.options).cells.mid(2), c.texts) << c.what;

    // The genre from the file, the date from the sheet.
    std::filesystem::create_directories(tree.path("Mixed"));
    // Each field is filled on its own: the file's Jazz stands against the sheet's Classic Rock,
    // while the missing date is taken as 1975.
    std::filesystem::copy_file(tree.path("source/genre only.flac"), tree.path("Mixed/01.flac"));
    tree.file("Mixed/album.cue", 0, sheet);
    EXPECT_EQ(probeFolder(tree.path("Mixed"), {.year = true}).cells.mid(2), (QStringList{"Jazz", "-", "-", "1975"}));

    // MP3, WMA and Ogg Vorbis rows never change, sheet or not.
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Mp3/01.mp3"), {.id3v2 = false}));
    tree.file("Mp3/album.cue", 0, sheet);
    // An MP3 bitrate has no prefix. The untagged MP3 keeps its dashes although the sheet beside it
    // offers a genre and a date.
    EXPECT_EQ(probeFolder(tree.path("Mp3"), {.year = true}).cells, (QStringList{"15", "192", "-", "-", "-", "-"}));
    // Nor does a file that could not be read: dashes, as for the other formats.
    tree.file("Damaged/01.flac", 5000, QByteArray(5000, 'x'));
    tree.file("Damaged/album.cue", 0, sheet);
    EXPECT_EQ(probeFolder(tree.path("Damaged"), {.year = true}).cells, (QStringList{"15", "flac 0", "-", "-", "-", "-"}));
}

TEST(MoreFormatsDamaged, FilesThatCannotBeReadGiveTheirPrefixAndDashes)
{
    // The M4A cell keeps the container's name, since a damaged file tells no codec to name
    // instead.
    const struct {
        const char *name;
        const char *bitrate;
    } cases[] = {
        {"a.flac", "flac 0"}, {"a.m4a", "m4a 0"}, {"a.opus", "opus 0"},
        {"a.wv", "wv 0"},     {"a.ape", "ape 0"}, {"a.dsf", "dsf 0"},
    };
    // Empty, plain rubbish, and a text of format signatures: FLAC's stands at the very start with
    // nothing valid after it, the others at offsets where their formats do not have them.
    for (const auto &c : cases)
        for (const QByteArray &content : {QByteArray(), QByteArray(5000, 'x'), QByteArray("fLaCOggSMAC wvpkDSD ftyp")}) {
            // A fresh tree for each round, so that the folder holds this one file only.
            Tree album;
            album.file(std::string("A/") + c.name, 0, content);
            EXPECT_EQ(probeFolder(album.path("A"), {.year = true}).cells, (QStringList{"15", c.bitrate, "-", "-", "-", "-"}))
                << c.name << " " << content.size();
            // Gone between the listing and the read.
            core::MusicRow row{"G  \\  A", {"15"}};
            scan::FolderFiles listed;
            const std::string gone = std::string("gone") + scan::Path(c.name).extension().native();
            // The listing names a file that was never made, such as "gone.flac". This probe() is
            // given the listing along with the folder, so it goes by that name and then finds
            // nothing to open.
            const scan::ListedFile files[] = {{gone}};
            listed.keep(files);
            scan::FolderTagProbe().probe(row, album.path("A"), listed, kSeparator, {});
            EXPECT_EQ(row.cells, (QStringList{"15", c.bitrate, "-", "-", "-"})) << c.name;
        }
}

TEST_F(MoreFormatsProbe, ScanOfOneAlbumPerFormatWithTheSettingOnAndOff)
{
    Tree tree;
    for (const Format &format : formats()) {
        const std::string album = std::string("Group/") + format.prefix + " album/";
        std::filesystem::create_directories(tree.path(album));
        std::filesystem::copy_file(file("Tagged", format), tree.path(album + format.name));
        // Padding, because the scan gives small albums no row and the audio files alone are short.
        tree.file(album + "pad.bin", 11 * kMB);
    }
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Group/mp3 album/01.mp3"), {.genre = "Pop"}));
    tree.file("Group/mp3 album/pad.bin", 11 * kMB);
    // A new list and probe for each scan, so nothing carries over from one setting to the other.
    const auto scanned = [&](bool moreFormats) {
        core::RowListModel list(core::RowListModel::musicColumns(), true);
        core::ProgressObserver quiet;
        scan::FolderTagProbe probe;
        scan::ScanRequest request;
        request.root = tree.root();
        request.options = [moreFormats] { return scan::AlbumOptions{.year = true, .moreFormats = moreFormats}; };
        scan::scanCollection(request, probe, list, quiet);
        QStringList rows;
        // Joins a row into one text, as "name|bitrate|genre|...". The first cell is left out, as
        // the probe does not set it.
        for (const core::MusicRow &row : list.rows())
            rows << row.name + u'|' + row.cells.mid(1).join(u'|');
        return rows;
    };
    const QStringList on = scanned(true), off = scanned(false);
    // Seven formats and the MP3 album. With the setting off there are eight rows too: an album
    // whose files are not read keeps its row.
    ASSERT_EQ(on.size(), 8);
    ASSERT_EQ(off.size(), 8);
    const QString s = kSeparator;
    const auto row = [&](const char *album, const QString &bitrate) {
        return "Group" + s + album + " album|" + bitrate + "|Rock|Russia|-|1988";
    };
    const QString dashes = "|-|-|-|-|-";
    for (const Format &format : formats()) {
        const QString name = "Group" + s + format.prefix + " album";
        // Looked up by name, so the test does not depend on the order of the rows. The "|" makes
        // the whole name match, not just its beginning.
        const auto at = std::find_if(on.begin(), on.end(), [&](const QString &r) { return r.startsWith(name + u'|'); });
        // Fatal, because the iterator is dereferenced next.
        ASSERT_NE(at, on.end()) << format.prefix;
        EXPECT_TRUE(at->startsWith(name + u'|' + format.prefix + u' ')) << at->toStdString();
        EXPECT_TRUE(at->endsWith("|Rock|Russia|-|1988")) << at->toStdString();
        EXPECT_TRUE(off.contains(name + dashes)) << format.prefix;
    }
    // 2 822 400 x 2 is 5 644 800 bits a second, or 5644.8 kbit/s; the fraction is dropped, not
    // rounded up.
    EXPECT_TRUE(on.contains(row("dsf", "dsf 5644")));
    EXPECT_TRUE(on.contains("Group" + s + "mp3 album|192|Pop|-|-|-"));
    EXPECT_TRUE(off.contains("Group" + s + "mp3 album|192|Pop|-|-|-"));
}

TEST_F(MoreFormatsProbe, TheReadAheadChangesNoRow)
{
    // More albums than the read-ahead holds files, every format, some with sheets and some beside
    // an MP3, read with and without threads.
    Tree tree;
    // The steps of 3, 5 and 7 mix the cases. Album 15, for example, is a bare AAC file with a
    // sheet, so its genre can come only from the sheet.
    for (int album = 0; album < 40; ++album) {
        const Format &format = formats()[std::size_t(album) % formats().size()];
        const std::string folder = "Group " + std::to_string(album % 4) + "/Album " + std::to_string(album) + "/";
        std::filesystem::create_directories(tree.path(folder));
        std::filesystem::copy_file(file(album % 3 ? "Tagged" : "Bare", format), tree.path(folder + format.name));
        if (album % 5 == 0)
            tree.file(folder + "a.cue", 0, "REM GENRE Folk\nREM DATE 1970\n");
        // With seven formats, every seventh album is a FLAC one, so this resource file with an
        // MP3's name always lies beside 01.flac.
        if (album % 7 == 0)
            tree.file(folder + "._01.mp3", 4096, testsupport::appleDouble());
        tree.file(folder + "pad.bin", 11 * kMB);
    }
    const auto scanned = [&](int jobs, bool moreFormats) {
        core::RowListModel list(core::RowListModel::musicColumns(), true);
        core::ProgressObserver quiet;
        scan::FolderTagProbe probe;
        scan::ScanRequest request;
        request.root = tree.root();
        request.settings.readAheadJobs = jobs;
        // Only four files may be held for the 40 albums, so the threads must wait for the walk to
        // take them. Zero slow reads start the threads at once, which a fast local disk might
        // otherwise never do.
        request.readAheadLimits = {.files = 4, .slowReadsToStart = 0};
        request.options = [moreFormats] { return scan::AlbumOptions{.year = true, .moreFormats = moreFormats}; };
        scan::scanCollection(request, probe, list, quiet);
        return list.rows();
    };
    for (const bool moreFormats : {true, false}) {
        // One job means no threads: this is the scan the threaded one is measured against.
        const QVector<core::MusicRow> without = scanned(1, moreFormats);
        ASSERT_EQ(without.size(), 40);
        EXPECT_EQ(scanned(8, moreFormats), without) << moreFormats;
    }
    // The two settings must give different rows; otherwise the comparisons above would pass even
    // if the setting never reached the probe.
    EXPECT_NE(scanned(8, true), scanned(8, false));
}
