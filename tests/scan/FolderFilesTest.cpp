// What the walk keeps of an album folder's files until the probe reads it: only the files the
// probe could choose, and the rows they give are those of the whole folder.

#include "scan/FolderFiles.h"

#include "core/Progress.h"
#include "scan/AlbumScan.h"
#include "scan/FolderProbe.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/MoreFormatFiles.h"
#include "tests/support/ScanTree.h"

#include <gtest/gtest.h>

#include <map>

using testsupport::kMB;
using testsupport::Tree;

namespace {

using Kept = std::map<scan::ChoosableKind, std::vector<std::string>>;

// Every kind's kept names.
Kept kept(const scan::FolderFiles &files)
{
    // A kind with nothing kept gets no entry, so an empty map means that no file of any kind was
    // kept.
    Kept all;
    for (std::size_t k = 0; k < scan::kChoosableKinds; ++k) {
        const auto kind = static_cast<scan::ChoosableKind>(k);
        // Checked for every kind, including the empty ones, so has and files cannot drift apart
        // unnoticed.
        EXPECT_EQ(files.has(kind), !files.files(kind).empty());
        // The names are copied into strings of their own, so the map may outlive the files;
        // callers pass temporaries.
        for (const scan::ListedFile &file : files.files(kind))
            all[kind].push_back(std::string(file.name));
    }
    return all;
}

// Hands the names to keep in the order given, without a folder on disk, so names that a file
// system might refuse or reorder can be tried. The size is just the length of the name, and kept
// does not look at it.
scan::FolderFiles keeping(const std::vector<std::string> &names)
{
    std::vector<scan::ListedFile> listed;
    for (const std::string &name : names)
        listed.push_back({name, name.size()});
    scan::FolderFiles files;
    files.keep(listed);
    return files;
}

} // namespace

TEST(FolderFiles, KeepsOfEachKindTheFirstInNameOrderAndTheForkNamesBeforeIt)
{
    using K = scan::ChoosableKind;
    // For each kind the names are put in order and kept up to and including the first that does
    // not begin with "._". In the second case the order is ._01, ._02, ._05, 03, 04, so 04 is left
    // out. In the third "-" sorts before ".", so -a.mp3 comes first and no fork name is needed.
    // Letter case decides only between equal names, which puts A.CUE before a.cue.
    const struct {
        std::vector<std::string> names; // in the order the folder gave them
        Kept kept;
    } cases[] = {
        {{"cover.jpg", "02.mp3", "01.mp3", "log.txt", "03.mp3"}, {{K::Mp3, {"01.mp3"}}}},
        {{"._02.mp3", "04.mp3", "._01.mp3", "03.mp3", "._05.mp3"},
         {{K::Mp3, {"._01.mp3", "._02.mp3", "._05.mp3", "03.mp3"}}}},
        {{"._b.mp3", "-a.mp3", "._a.mp3", "c.mp3"}, {{K::Mp3, {"-a.mp3"}}}}, // "-" before "."
        {{"._a.mp3", "._b.mp3"}, {{K::Mp3, {"._a.mp3", "._b.mp3"}}}},
        {{"b.flac", "a.cue", "A.CUE", "x.Mp3", "a.FLAC"}, {{K::Mp3, {"x.Mp3"}}, {K::Flac, {"a.FLAC"}}, {K::Cue, {"A.CUE"}}}},
        {{"z.dsf", "y.ape", "x.wv", "w.opus", "v.m4a", "u.flac", "t.ogg", "s.wma", "r.mp3", "q.cue"},
         {{K::Mp3, {"r.mp3"}}, {K::Wma, {"s.wma"}}, {K::Ogg, {"t.ogg"}}, {K::Flac, {"u.flac"}}, {K::M4a, {"v.m4a"}},
          {K::Opus, {"w.opus"}}, {K::WavPack, {"x.wv"}}, {K::Ape, {"y.ape"}}, {K::Dsf, {"z.dsf"}}, {K::Cue, {"q.cue"}}}},
        {{"Альбом.mp3", "ёлка.mp3", "b.mp3"}, {{K::Mp3, {"b.mp3"}}}},
        {{"Альбом.mp3", "ёлка.mp3"}, {{K::Mp3, {"ёлка.mp3"}}}},          // Ё before А
        {{"\xE1.mp3", "\xC0.mp3"}, {{K::Mp3, {"\xC0.mp3"}}}},   // Windows-1251 names: А before б
        {{".mp3", "a.mp3"}, {{K::Mp3, {".mp3"}}}},
        // Each kind picked on its own, forks of one kind never taken for another's.
        {{"d.mp3", "._a.flac", "._z.mp3", "b.flac", "._c.mp3", "._b.wma"},
         {{K::Mp3, {"._c.mp3", "._z.mp3", "d.mp3"}}, {K::Wma, {"._b.wma"}}, {K::Flac, {"._a.flac", "b.flac"}}}},
        {{"ёлка.mp3", "Альбом.mp3", "._ёлка.mp3"}, {{K::Mp3, {"._ёлка.mp3", "ёлка.mp3"}}}},
        {{"a.mp3.txt", "mp3", "a.mp", "a.oggx", "t.wvc", "a.cue.bak", "x.mp4"}, {}},
        {{}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kept(keeping(c.names)), c.kept) << testing::PrintToString(c.names);
}

TEST(FolderFiles, TheKindIsTheExtensionInAnyLetterCase)
{
    using K = scan::ChoosableKind;
    // The extension is what follows the last dot and must match whole; a name that is nothing but
    // an extension, like .wv, counts. In the last rows a byte differs by one bit: 13 with bit 20
    // set is 33, the digit 3, and B3 without its top bit is 33 too, so folding case by masking
    // bits alone would accept them. The split literal keeps the "a" from being read as part of the
    // hex escape.
    const struct {
        std::string_view name;
        std::optional<K> kind;
    } cases[] = {
        {"a.mp3", K::Mp3}, {"A.MP3", K::Mp3}, {"b.Wma", K::Wma}, {"c.oGG", K::Ogg}, {"d.FLAC", K::Flac},
        {"e.m4A", K::M4a}, {"f.Opus", K::Opus}, {"g.WV", K::WavPack}, {"h.apE", K::Ape}, {"i.DSF", K::Dsf},
        {"j.Cue", K::Cue}, {".wv", K::WavPack}, {"a..wv", K::WavPack}, {"a.b.flac", K::Flac}, {"..mp3", K::Mp3},
        {"wv", std::nullopt}, {"mp3", std::nullopt}, {"a.mp", std::nullopt}, {"a.flacc", std::nullopt},
        {"a.fla", std::nullopt}, {"a.wvx", std::nullopt}, {"a_mp3", std::nullopt}, {"a.mp3 ", std::nullopt},
        // Bytes that only one bit tells from a letter or digit of an extension are not it.
        {"a.mp\x13", std::nullopt}, {"a.m\x14" "a", std::nullopt}, {"a.MP\xB3", std::nullopt},
        {"a.\xCDP3", std::nullopt}, {"a.w\xD6", std::nullopt}, {"a.\xE3ue", std::nullopt}, {"a.\xC1pe", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scan::choosableKind(c.name), c.kind) << testing::PrintToString(std::string(c.name));
}

TEST(FolderFiles, AReadFolderOfOtherNamesKeepsItsFirstByTheFoldedOrder)
{
    // Byte by byte "А" (D0 90) comes before "ё" (D1 91); folded, "Ё" (U+0401) comes first.
    Tree tree;
    for (const char *name : {"Альбом.mp3", "ёлка.mp3", "cover.jpg"})
        tree.file(std::string("A/") + name, 3);
    tree.file("B/обложка.jpg", 1);
    tree.file("B/b.mp3", 1);
    tree.file("B/a.mp3", 2);
    // The picture has no kind and is not kept. Of the two tracks ёлка is the first, although its
    // bytes are the greater.
    EXPECT_EQ(kept(scan::readFolderFiles(tree.path("A"))), (Kept{{scan::ChoosableKind::Mp3, {"ёлка.mp3"}}}));
    const scan::FolderFiles b = scan::readFolderFiles(tree.path("B"));
    EXPECT_EQ(b.files(scan::ChoosableKind::Mp3), (std::vector<scan::ListedFile>{{"a.mp3", 2}}));
    // The total is 1 + 1 + 2: every visible file counts toward the size, including the picture and
    // b.mp3, which are not kept.
    EXPECT_EQ(b.visibleBytes, 4u);
}

TEST(FolderFiles, SizesAndKeepingAgainReplaceWhatWasKept)
{
    // With the extension this is 260 characters, longer than common file systems allow for one
    // name, so it is given in memory only. Its size of 2 to the power of 40 does not fit in 32
    // bits.
    const std::string longName = std::string(255, 'n') + ".flac";
    // The cue sheet is listed without a size, which must stay "unknown" and not turn into 0; a.mp3
    // has a real size of 0 beside it.
    const scan::ListedFile listed[] = {{"b.mp3", 7}, {"a.mp3", 0}, {longName, std::uint64_t(1) << 40}, {"c.cue"}};
    scan::FolderFiles files;
    files.keep(listed);
    EXPECT_EQ(files.files(scan::ChoosableKind::Mp3), (std::vector<scan::ListedFile>{{"a.mp3", 0}}));
    EXPECT_EQ(files.files(scan::ChoosableKind::Flac),
              (std::vector<scan::ListedFile>{{longName, std::uint64_t(1) << 40}}));
    EXPECT_EQ(files.files(scan::ChoosableKind::Cue), (std::vector<scan::ListedFile>{{"c.cue", std::nullopt}}));
    const scan::ListedFile other[] = {{"d.ogg", 3}};
    // Keeping again starts afresh: the MP3, FLAC and cue names of the first call must be gone, not
    // joined by the new one. An empty listing clears everything in the same way.
    files.keep(other);
    EXPECT_EQ(kept(files), (Kept{{scan::ChoosableKind::Ogg, {"d.ogg"}}}));
    files.keep({});
    EXPECT_EQ(kept(files), Kept{});
}

TEST(FolderFiles, AFolderOfThousandsOfOtherFilesGivesTheRowOfItsOneMp3)
{
    Tree tree;
    ASSERT_TRUE(testsupport::makeMp3(tree.path("G/Crowded/zz.mp3"), {.genre = "Rock", .comment = "Country: Russia", .year = "1999"}));
    ASSERT_TRUE(testsupport::makeMp3(tree.path("G/Plain/zz.mp3"), {.genre = "Rock", .comment = "Country: Russia", .year = "1999"}));
    // The same 11 MB in both albums lifts them over the size limit and makes their size cells
    // equal, so whole rows can be compared below.
    for (const char *album : {"G/Crowded/", "G/Plain/"})
        tree.file(std::string(album) + "pad.bin", 11 * kMB);
    // Empty files, so the crowd changes the number of names and not the size of the album.
    for (int i = 0; i < 3000; ++i)
        tree.file("G/Crowded/" + std::to_string(i) + (i % 2 ? ".jpg" : ".txt"), 0);

    std::vector<scan::ListedFolder> listed;
    scan::listSubFolders(tree.root(), listed);
    const auto crowded = std::find_if(listed.begin(), listed.end(),
                                      [&](const scan::ListedFolder &f) { return f.path == tree.path("G/Crowded"); });
    // Must end the test on failure, since the iterator is dereferenced next.
    ASSERT_NE(crowded, listed.end());
    // One name is left of the 3002 in the folder: zz.mp3, out of the padding file and 3000
    // pictures and texts.
    EXPECT_EQ(kept(crowded->files), (Kept{{scan::ChoosableKind::Mp3, {"zz.mp3"}}}));

    // Run with one job and with several, as the number of jobs must not change the rows.
    for (const int jobs : {1, 4}) {
        core::RowListModel list(core::RowListModel::musicColumns(), true);
        core::ProgressObserver quiet;
        scan::FolderTagProbe probe;
        scan::ScanRequest request;
        request.root = tree.root();
        request.settings.readAheadJobs = jobs;
        request.readAheadLimits = {.slowReadsToStart = 0};
        request.options = [] { return scan::AlbumOptions{.year = true}; };
        scan::scanCollection(request, probe, list, quiet);
        ASSERT_EQ(list.size(), 2) << jobs;
        EXPECT_EQ(list.row(0).name, QStringLiteral("G  \\  Crowded"));
        EXPECT_EQ(list.row(0).cells, list.row(1).cells) << jobs;
        // The size cell is skipped here. The year is the last cell, present because the options
        // ask for it.
        EXPECT_EQ(list.row(1).cells.mid(1), (QStringList{"192", "Rock", "Russia", "-", "1999"})) << jobs;
    }
}

TEST(FolderFiles, TheWalksFilesGiveTheCueSheetAndTheFormatsAsAskedForEachFolder)
{
    Tree tree;
    // The tracks carry no tags, so a genre and a year in the row can have come only from this
    // sheet.
    const QByteArray sheet = "REM GENRE \"Classic Rock\"\r\nREM DATE 1975\r\nFILE \"01.flac\" WAVE\r\n";
    // Albums of FLAC files without tags, their sheet named after the last track, among pictures.
    for (int album = 0; album < 6; ++album) {
        const std::string folder = "G/A" + std::to_string(album) + "/";
        for (int track = 1; track <= 3; ++track)
            ASSERT_TRUE(testsupport::makeFlac(tree.path(folder + "0" + std::to_string(track) + ".flac"), {}));
        for (int picture = 0; picture < 200; ++picture)
            tree.file(folder + "scan" + std::to_string(picture) + ".jpg", 0);
        // Sorts after the tracks and the pictures, so it is found only if the cue sheet is picked
        // as a kind of its own and not by its place in the folder.
        tree.file(folder + "zz.cue", 0, sheet);
        tree.file(folder + "pad.bin", 11 * kMB);
    }
    for (const int jobs : {1, 4}) {
        core::RowListModel list(core::RowListModel::musicColumns(), true);
        core::ProgressObserver quiet;
        scan::FolderTagProbe probe;
        scan::ScanRequest request;
        request.root = tree.root();
        request.settings.readAheadJobs = jobs;
        request.readAheadLimits = {.slowReadsToStart = 0};
        // The menu's switch turned on and off while the scan runs: asked for again at every album
        // (after the once at the start), it is on for A0, A2 and A4 and off for the others.
        int asked = 0;
        // The first call, at the start, sees 0 and answers off. A0 sees 1 and gets on, A1 sees 2
        // and gets off, and so on. An additional call anywhere in the scan would swap the even and
        // odd albums. The counter is declared inside the loop, so each job count starts from 0
        // again.
        request.options = [&asked] { return scan::AlbumOptions{.year = true, .moreFormats = asked++ % 2 == 1}; };
        scan::scanCollection(request, probe, list, quiet);
        ASSERT_EQ(list.size(), 6) << jobs;
        for (int album = 0; album < 6; ++album) {
            const QStringList cells = list.row(album).cells;
            SCOPED_TRACE(testing::Message() << "jobs " << jobs << ", album " << album);
            // Even albums were read with the switch on: the format comes from the FLAC files, the
            // genre and year from the sheet.
            if (album % 2 == 0) {
                EXPECT_TRUE(cells[1].startsWith("flac ")) << cells.join(u'|').toStdString();
                EXPECT_EQ(cells.mid(2), (QStringList{"Classic Rock", "-", "-", "1975"}));
            } else {
                // With the switch off nothing is read from the FLAC files or their sheet. The
                // album is still listed, because its size alone decides that.
                EXPECT_EQ(cells.mid(1), (QStringList{"-", "-", "-", "-", "-"}));
            }
        }
    }
}
