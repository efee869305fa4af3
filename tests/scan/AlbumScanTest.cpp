/*
 * Runs collection scans over temporary folder trees and checks the rows, counts, progress reports
 * and stop behaviour that come out, then the helpers for names, captions, tester marks and
 * settings. Most scans go through a shared fixture whose probe and observer only record and answer
 * in a fixed way, so cells can be predicted and event points counted one by one. A test builds its
 * tree first, scans into a list that may already hold rows, and then reads list, outcome and
 * recorders. The last test uses the real tag probe, because it needs a stop that arrives while an
 * album is being read.
 */
#include "scan/AlbumScan.h"

#include "core/Progress.h"
#include "scan/FolderProbe.h"
#include "settings/SettingsFile.h"
#include "tests/support/ScanTree.h"
#include "tests/support/Locale.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::kMB;
using testsupport::Tree;

namespace {

// One backslash with two blanks on each side. The expected names below spell it out by hand, so a
// change here has to be made in them as well.
const QString kSeparator = QStringLiteral("  \\  ");

// Stands in for the tag probe: marks the cells and remembers what it was given.
struct RecordingProbe : scan::FolderProbe {
    // What the probe was given, copied at the moment of the call, so later changes to the row do
    // not show here.
    struct Call {
        QString name;
        QStringList cells;
        scan::Path folder;
        QString separator;
    };
    // Reads no file: it appends four fixed cells after the size, and a fifth when the year is
    // asked for. A finished row therefore has five cells without the year and six with it.
    void probe(core::MusicRow &row, const std::string &folder, const scan::FolderFiles &, const QString &separator,
               const scan::AlbumOptions &options) override
    {
        // Recorded before the cells are appended, so a test sees the row as the scan handed it
        // over, with its size cell alone.
        calls.push_back({row.name, row.cells, folder, separator});
        row.cells << "192" << "Rock" << "-" << "-";
        if (options.year)
            row.cells << "1999";
    }
    std::vector<Call> calls;
};

// Records what the scan reports; can request a stop at a given call of processEvents.
struct RecordingObserver : core::ProgressObserver {
    void setMaximum(int maximum) override { maxima.push_back(maximum); }
    void setPosition(int position) override { positions.push_back(position); }
    void setStatus(const QString &text) override { statuses << text; }
    // Counts from 1 and raises the stop at exactly the call whose number is in stopAtEvent. Tests
    // that use it depend on the exact number of event points in the scan, so one point more or
    // less shifts where they stop.
    void processEvents() override
    {
        ++events;
        if (events == stopAtEvent)
            stop = true;
    }
    bool stopRequested() const override { return stop; }

    std::vector<int> maxima, positions;
    QStringList statuses;
    int events = 0;
    // The count starts at 1, so -1 is not met and the scan runs to its end unless a test sets
    // another number.
    int stopAtEvent = -1;
    // Nothing clears this once it is set: a second scan with the same observer would begin with a
    // stop already requested.
    bool stop = false;
};

core::RowListModel musicList()
{
    return core::RowListModel(core::RowListModel::musicColumns(), true);
}

// Keeps the order of the list, so comparing the result with an expected list checks the sorting as
// well as the names.
QStringList names(const core::RowListModel &list)
{
    QStringList result;
    for (const core::MusicRow &row : list.rows())
        result << row.name;
    return result;
}

// Holds nothing but the locale: its test makes the tree, the observer and the real probe itself.
class AlbumScanWithProbe : public testsupport::RussianLocale {};

class AlbumScan : public testsupport::RussianLocale {
protected:
    // Builds a new request for each call but uses the fixture's tree, probe and observer, so a
    // second call in one test adds to the same records. Tests that need another root, or a request
    // kept for several scans, fill in their own.
    scan::ScanOutcome run(core::RowListModel &list, int minLimit = 10, scan::AlbumOptions options = {})
    {
        scan::ScanRequest request;
        request.root = tree.root();
        request.settings.minLimit = minLimit;
        request.settings.separator = kSeparator;
        // The options are a function rather than a value because the scan asks for them again
        // while it runs; here every answer is the same copy.
        request.options = [options] { return options; };
        return scan::scanCollection(request, probe, list, observer);
    }

    Tree tree;
    RecordingProbe probe;
    RecordingObserver observer;
};

} // namespace

TEST_F(AlbumScan, AlbumWithSmallDiscFolder)
{
    tree.file("Group/Album/01.mp3", 10 * kMB);
    tree.file("Group/Album/02.mp3", 5 * kMB);
    tree.file("Group/Album/CD1/01.mp3", 8 * kMB);
    tree.file("Group/huge.iso", 500 * kMB); // a group folder is never an album
    core::RowListModel list = musicList();
    const scan::ScanOutcome outcome = run(list);
    // Album and CD1 both lie at least two levels below the root, so both are candidates. CD1 holds
    // 8 MB, which is not above the limit of 10, and gets no row.
    EXPECT_EQ(outcome.candidates, 2);
    EXPECT_EQ(outcome.rowsAdded, 1);
    ASSERT_EQ(list.size(), 1);
    // The 15 is 10 + 5, the files directly in Album; the 8 MB in CD1 are not added to it.
    EXPECT_EQ(list.row(0), (core::MusicRow{"Group  \\  Album", {"15", "192", "Rock", "-", "-"}}));
    // The probe saw the row with its name and size, the folder's full path and the separator.
    ASSERT_EQ(probe.calls.size(), 1u);
    EXPECT_EQ(probe.calls[0].name, "Group  \\  Album");
    EXPECT_EQ(probe.calls[0].cells, QStringList{"15"});
    EXPECT_EQ(probe.calls[0].folder, tree.path("Group/Album"));
    EXPECT_EQ(probe.calls[0].separator, kSeparator);
}

TEST_F(AlbumScan, SizeFilterComparesTheShownText)
{
    // The size is cut to one decimal before it is compared. A twentieth of a megabyte over 10
    // shows as 10,0 and is dropped. A tenth of 1048576 bytes is 104857 in whole numbers, just
    // under 0,1, so Above10 needs the one byte more to show as 10,1.
    const struct {
        const char *album;
        std::uint64_t bytes;
        const char *listedAs; // null: dropped
    } cases[] = {
        {"Exactly10", 10 * kMB, nullptr},
        {"Cut10", 10 * kMB + kMB / 20, nullptr}, // shown as 10,0, which is not above 10
        {"Above10", 10 * kMB + kMB / 10 + 1, "10,1"},
        {"Eleven", 11 * kMB, "11"},
        {"Empty", 0, nullptr},
    };
    for (const auto &c : cases)
        tree.file(std::string("G/") + c.album + "/a.mp3", c.bytes);
    core::RowListModel list = musicList();
    run(list);
    QStringList expected;
    for (const auto &c : cases)
        if (c.listedAs)
            expected << QString("G  \\  ") + c.album + "|" + c.listedAs;
    // The list comes in name order while the table is grouped by what it checks, so the expected
    // lines are sorted before the comparison.
    expected.sort();
    QStringList got;
    for (const core::MusicRow &row : list.rows())
        got << row.name + "|" + row.cell(0);
    EXPECT_EQ(got, expected);
}

TEST_F(AlbumScan, MinimumZeroStillDropsWhatShowsAsZero)
{
    tree.file("G/Tiny/a.mp3", 1); // shown as 0,0
    // Without the added byte this would be 104857 bytes, which is cut to 0,0 and dropped like
    // Tiny.
    tree.file("G/Tenth/a.mp3", kMB / 10 + 1);
    tree.folder("G/Empty");
    core::RowListModel list = musicList();
    run(list, 0);
    EXPECT_EQ(names(list), QStringList{"G  \\  Tenth"});
    EXPECT_EQ(list.row(0).cell(0), "0,1");
}

TEST_F(AlbumScan, ANegativeMinimumKeepsEveryAlbumEvenAnEmptyOne)
{
    tree.folder("G/Empty");
    tree.file("G/Tiny/a.mp3", 1);
    core::RowListModel list = musicList();
    run(list, -1);
    ASSERT_EQ(names(list), (QStringList{"G  \\  Empty", "G  \\  Tiny"}));
    // A folder with no bytes shows 0 without a decimal, while a single byte shows 0,0. Both are
    // above -1, so both rows stay.
    EXPECT_EQ(list.row(0).cell(0), "0");
}

TEST_F(AlbumScan, SecondScanAddsAtTheSortedPlaces)
{
    tree.file("B/Two/a.mp3", 11 * kMB);
    tree.file("D/Four/a.mp3", 11 * kMB);
    core::RowListModel list = musicList();
    run(list);
    // A second tree under another root, scanned into the same list. The fixture's run always takes
    // the first tree, hence the request made by hand.
    Tree other;
    other.file("A/One/a.mp3", 11 * kMB);
    other.file("C/Three/a.mp3", 11 * kMB);
    scan::ScanRequest request;
    request.root = other.root();
    request.settings.separator = kSeparator;
    scan::scanCollection(request, probe, list, observer);
    // A and C belong before and between the rows of the first scan, so appending them at the end
    // would fail here.
    EXPECT_EQ(names(list), (QStringList{"A  \\  One", "B  \\  Two", "C  \\  Three", "D  \\  Four"}));
}

TEST_F(AlbumScan, AFolderScannedAgainByAnotherPathIsPassedOver)
{
    tree.file("Music/B/Two/a.mp3", 11 * kMB);
    tree.file("Music/D/Four/a.mp3", 11 * kMB);
    tree.link("Elsewhere", tree.path("Music"));
    core::RowListModel list = musicList();
    scan::ScanRequest request;
    request.settings.separator = kSeparator;
    request.root = tree.path("Music");
    scan::scanCollection(request, probe, list, observer);
    ASSERT_EQ(list.size(), 2);
    // The same folders through a link, and a level deeper from the folder above.
    for (const scan::Path &root : {tree.path("Elsewhere"), tree.root()}) {
        request.root = root;
        const scan::ScanOutcome outcome = scan::scanCollection(request, probe, list, observer);
        EXPECT_EQ(outcome.rowsAdded, 0) << root;
        // An album is recognised by the folder it is, not by its path or shown name: from the
        // upper root B/Two would be named Music, B, Two, and is still passed over. Music/B and
        // Music/D are deep enough to be candidates there too, but they hold no files and are not
        // in the list, so the count stays 2.
        EXPECT_EQ(outcome.leftOut.alreadyListed, 2) << root;
    }
    EXPECT_EQ(names(list), (QStringList{"B  \\  Two", "D  \\  Four"}));
}

TEST_F(AlbumScan, RootWithFinalSeparatorAndDeepFolders)
{
    tree.file("G/A/a.mp3", 11 * kMB);
    tree.file("G/A/CD1/a.mp3", 11 * kMB);
    tree.file("G/A/CD1/Extra/a.mp3", 11 * kMB);
    core::RowListModel list = musicList();
    scan::ScanRequest request;
    // The final separator must neither shift the depth at which albums begin nor leave a doubled
    // "/" in the status text checked below.
    request.root = tree.root().native() + "/";
    request.settings.separator = QStringLiteral(" - ");
    scan::scanCollection(request, probe, list, observer);
    EXPECT_EQ(names(list), (QStringList{"G - A", "G - A - CD1", "G - A - CD1 - Extra"}));
    EXPECT_EQ(observer.statuses.front(), " " + QString::fromStdString(tree.root().native()) + "/G/A");
}

TEST_F(AlbumScan, AwkwardFolderNames)
{
    // The lone byte E9 is not valid UTF-8. In Windows-1251 it is й, which gives the shown name,
    // while the folder on disk keeps its own byte.
    const std::string notUtf8 = "Caf\xe9";
    tree.file("Группа & <b>/\"Альбом\" 'live'/a.mp3", 11 * kMB);
    tree.file(notUtf8 + "/" + notUtf8 + "/a.MP3", 12 * kMB);
    tree.file(".hidden group/.hidden album/a.mp3", 13 * kMB);
    core::RowListModel list = musicList();
    run(list);
    EXPECT_EQ(names(list), (QStringList{".hidden group  \\  .hidden album",
                                        "Caf\u0439  \\  Caf\u0439", // read as Windows-1251
                                        "Группа & <b>  \\  \"Альбом\" 'live'"}));
    // The probe is given the native folder, which exists even where the shown name is lossy.
    for (const auto &call : probe.calls)
        EXPECT_TRUE(std::filesystem::is_directory(call.folder)) << call.folder;
}

TEST_F(AlbumScan, UpperCaseChangesOnlyTheGroupPart)
{
    tree.file("группа/альбом/a.mp3", 11 * kMB);
    tree.file("группа/альбом/диск/a.mp3", 11 * kMB);
    core::RowListModel list = musicList();
    run(list, 10, {.upperCase = true});
    // Only the first level is raised; the album and the disc folder below it keep their letters.
    EXPECT_EQ(names(list), (QStringList{"ГРУППА  \\  альбом", "ГРУППА  \\  альбом  \\  диск"}));
}

TEST(AlbumName, JoinsAndRaisesTheGroupPart)
{
    // This test has no fixture, so it pins the Russian locale itself for as long as the object
    // lives.
    const testsupport::LocalePin russian(testsupport::LocalePin::russian());
    // The group is what stands before the first "/" of the relative path: ёж/ёлка becomes ЁЖ /
    // ёлка. A path without "/" has no group part, so nogroup is not raised.
    const struct {
        const char *relative, *separator;
        bool upper;
        const char *name;
    } cases[] = {
        {"g/a", "  \\  ", false, "g  \\  a"},
        {"ёж/ёлка", " / ", true, "ЁЖ / ёлка"},
        {"back\\slash/a", "  \\  ", true, "BACK\\SLASH  \\  a"}, // a "\" in a name is no separator
        {"g/a", "", true, "ga"},
        {"nogroup", "  \\  ", true, "nogroup"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scan::albumName(QString::fromUtf8(c.relative), QString::fromUtf8(c.separator), c.upper),
                  QString::fromUtf8(c.name))
            << c.relative;
}

TEST_F(AlbumScan, ProgressStatusAndEventPoints)
{
    tree.file("G/Big/a.mp3", 20 * kMB);
    tree.file("G/Small/a.mp3", 1 * kMB);
    tree.folder("H");
    core::RowListModel list = musicList();
    run(list);
    // Set once, to the number of candidates. The group folders G and H are not counted.
    EXPECT_EQ(observer.maxima, std::vector<int>{2});
    // Big: 1, then 0 after its row; Small: 2, then 0 as it is dropped; 0 at the end.
    EXPECT_EQ(observer.positions, (std::vector<int>{1, 0, 2, 0, 0}));
    const QString root = QString::fromStdString(tree.root().native());
    EXPECT_EQ(observer.statuses, (QStringList{" " + root + "/G/Big", " " + root + "/G/Small"}));
    // Walk: 6 entries; 4 paths in each of the two passes; two points for the one row.
    EXPECT_EQ(observer.events, 6 + 4 + 4 + 2);
}

TEST_F(AlbumScan, StopEndsAfterTheProbeOfTheCurrentFolder)
{
    for (const char *album : {"A", "B", "C", "D"})
        tree.file(std::string("G/") + album + "/a.mp3", 11 * kMB);
    // The walk takes 9 events and the two passes 5 each; A has 20 and 21, B's first point is 22.
    observer.stopAtEvent = 22;
    core::RowListModel list = musicList();
    const scan::ScanOutcome outcome = run(list);
    EXPECT_TRUE(outcome.stopped);
    // The stop comes at B's first point, yet B is finished and kept; C is not begun.
    EXPECT_EQ(names(list), (QStringList{"G  \\  A", "G  \\  B"}));
    for (const core::MusicRow &row : list.rows())
        EXPECT_EQ(row.cells.size(), 5) << row.name.toStdString(); // complete rows only
    // The position goes back to 0 after a stop too, not only at a normal end.
    EXPECT_EQ(observer.positions.back(), 0);
}

TEST_F(AlbumScan, StopDuringTheWalkEndsAfterTheFirstRow)
{
    tree.file("G/A/a.mp3", 11 * kMB);
    tree.file("G/B/a.mp3", 11 * kMB);
    // The stop is already there at the very first entry, before any album is known. The scan still
    // goes on until it has A and completes that row.
    observer.stopAtEvent = 1;
    core::RowListModel list = musicList();
    EXPECT_TRUE(run(list).stopped);
    EXPECT_EQ(names(list), QStringList{"G  \\  A"});
}

TEST_F(AlbumScan, StopDuringALongWalkEndsItOnceAnAlbumIsFound)
{
    // On a slow share the walk of a big collection takes minutes; a stop asked for in it (by
    // closing the window, or Ctrl-C) does not wait for its end.
    for (int group = 0; group < 30; ++group)
        for (const char *album : {"X", "Y"})
            tree.file("G" + std::to_string(100 + group) + "/" + album + "/a.mp3", 11 * kMB);
    observer.stopAtEvent = 2;
    core::RowListModel list = musicList();
    // A full walk would find 60 candidates, 30 groups of two. A count of 1 therefore shows that
    // the walk itself was cut short and not just the loop over its results.
    const scan::ScanOutcome outcome = run(list);
    EXPECT_TRUE(outcome.stopped);
    // The walk ended at the first event point after the first album, whose row is complete.
    EXPECT_EQ(outcome.candidates, 1);
    // Adding 100 gives every group three digits, so name order is number order and G100 comes
    // first.
    EXPECT_EQ(names(list), QStringList{"G100  \\  X"});
}

TEST_F(AlbumScan, RootWithoutCandidatesOrMissing)
{
    tree.file("G/a.mp3", 50 * kMB);
    core::RowListModel list = musicList();
    EXPECT_EQ(run(list).candidates, 0);
    EXPECT_TRUE(list.isEmpty());
    // A maximum of 0 is reported even when there is nothing to do. This is checked before the
    // second scan, which reports to the same observer.
    EXPECT_EQ(observer.maxima, std::vector<int>{0});

    scan::ScanRequest request;
    request.root = tree.path("missing");
    EXPECT_EQ(scan::scanCollection(request, probe, list, observer).candidates, 0);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(AlbumScan, TestersModeOnlyWhenSwitchedOn)
{
    tree.file("G/Small [--]/a.mp3", 12 * kMB);
    tree.file("G/Big [--]/a.mp3", 25 * kMB);
    core::RowListModel list = musicList();
    scan::ScanRequest request;
    request.root = tree.root();
    request.settings.separator = kSeparator;
    int limitReads = 0;
    request.testersLimit = [&limitReads] { ++limitReads; return 20; };

    const scan::ScanOutcome off = scan::scanCollection(request, probe, list, observer);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(off.counts.incomplete, 0);

    // Without this both albums would be passed over as already listed, and the second scan would
    // add nothing.
    list.clear();
    request.testersMode = true;
    request.loopStarts = [&](int) { EXPECT_EQ(limitReads, 1); }; // read after the loop, not before
    const scan::ScanOutcome on = scan::scanCollection(request, probe, list, observer);
    // Both albums carry the mark and are above the normal limit. With the mode on, 12 is below the
    // testers' limit of 20 and goes; 25 stays and is counted.
    EXPECT_EQ(names(list), QStringList{"G  \\  Big [--]"});
    EXPECT_EQ(on.counts.incomplete, 1);
    // The counter runs on from the first scan: it is 1 when the second loop starts and 2 at the
    // end, so a limit changed during the loop is still taken into account.
    EXPECT_EQ(limitReads, 2);
}

TEST(TestersMode, RemovesSmallMarkedRowsAndCountsTheRest)
{
    const testsupport::LocalePin russian(testsupport::LocalePin::russian());
    // A row goes only if it has a mark and its size is a number below 20: 19,9 goes and 20 stays.
    // The sizes use the decimal comma of the pinned locale. The leading letters keep the table in
    // name order, which the comparison of names below relies on.
    const struct {
        const char *name, *size;
        bool stays;
    } rows[] = {
        {"a [--]", "12,5", false},
        {"b [--]", "20", true},
        {"c xxxx - Unsorted", "19,9", false},
        {"d xxxx - Unsorted", "30", true},
        {"e xxxx - Unsorted [--]", "40", true}, // counts in both
        {"f small unmarked", "1", true},
        {"g [-]", "1", true},               // not the mark
        {"h XXXX - unsorted", "1", true},   // letter case matters
        {"i[--]", "1", true},               // the mark starts with a blank
        {"j [--]", "", true},               // a size that is no number
        {"z last [--]", "0,5", false},      // the last row is examined too
    };
    core::RowListModel list = musicList();
    QStringList expected;
    for (const auto &r : rows) {
        list.addRow({r.name, {r.size}});
        if (r.stays)
            expected << r.name;
    }
    const scan::TestersCounts counts = scan::removeSmallMarkedAlbums(list, 20);
    EXPECT_EQ(names(list), expected);
    EXPECT_EQ(counts.incomplete, 3); // b, e, j
    EXPECT_EQ(counts.unsorted, 2);   // d, e
}

// One counter above zero brings in both, so the other may show as 0. The incomplete albums come
// first in the text.
TEST(AlbumsCaption, CountersOnlyWhenAnyIsAboveZero)
{
    EXPECT_EQ(scan::albumsCaption(120, {}), "Альбомов: 120");
    EXPECT_EQ(scan::albumsCaption(120, {.unsorted = 1, .incomplete = 3}),
              "Альбомов: 120 | Из них Неполных альбомов: 3 | Unsorted альбомов: 1");
    EXPECT_EQ(scan::albumsCaption(0, {.unsorted = 0, .incomplete = 2}),
              "Альбомов: 0 | Из них Неполных альбомов: 2 | Unsorted альбомов: 0");
}

TEST(ScanSettings, ReadWithTheScansDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("set.ini");
    // Text that is no number gives the default of 10, and "$10" is read as hexadecimal, giving 16.
    // A separator keeps its outer blanks only when it is stored in quotes.
    const struct {
        const char *minLimit;     // null: key missing
        const char *separator;    // as stored; null: key missing
        int expectedLimit;
        const char *expectedSeparator;
    } cases[] = {
        {nullptr, nullptr, 10, "  \\  "},
        {"25", "\"  -  \"", 25, "  -  "},
        {"abc", "  -  ", 10, "-"}, // blanks around an unquoted value are not kept
        {"$10", "\"\"", 16, ""},
    };
    for (const auto &c : cases) {
        // Each case starts from no file, otherwise a key written by the case before would still be
        // there when this one means it to be absent.
        QFile::remove(path);
        settings::SettingsFile file(path);
        // Another key in the same section, so the section exists even when neither of the two keys
        // is written.
        file.writeString("options", "other", "1");
        if (c.minLimit)
            file.writeString("options", "min_limit", c.minLimit);
        if (c.separator)
            file.writeString("options", "separator_G_A", c.separator);
        const scan::ScanSettings settings = scan::ScanSettings::read(file);
        EXPECT_EQ(settings.minLimit, c.expectedLimit) << (c.minLimit ? c.minLimit : "missing");
        EXPECT_EQ(settings.separator, c.expectedSeparator) << (c.separator ? c.separator : "missing");
    }
}

TEST_F(AlbumScanWithProbe, StopInsideAnAlbumsReadDropsThatAlbumWhole)
{
    // B's only track is a gigabyte without MPEG audio: the frame search through it lets events
    // through, and the stop asked for there leaves no row with its size only.
    Tree tree;
    tree.file("G/A/a.mp3", 11 * kMB);
    tree.file("G/B/zeros.mp3", 1024 * kMB);
    tree.file("G/C/a.mp3", 11 * kMB);
    // Raises the stop only at an event point reached while the status names G/B. Once raised it
    // stays, even if the status moves on.
    struct StopInB : core::ProgressObserver {
        void setStatus(const QString &text) override { inB = text.endsWith(QStringLiteral("G/B")); }
        void processEvents() override { stop = stop || inB; }
        bool stopRequested() const override { return stop; }
        bool inB = false;
        bool stop = false;
    };
    for (const int jobs : {1, 8}) {
        SCOPED_TRACE(jobs);
        // New for each job count, since a stop left from the first round would end the second one
        // at once. It is declared before the probe, which holds a pointer to it.
        StopInB observer;
        scan::FolderTagProbe probe(&observer);
        scan::ScanRequest request;
        request.root = tree.root();
        request.settings.readAheadJobs = jobs;
        request.readAheadLimits.slowReadsToStart = 0;
        core::RowListModel list = musicList();
        const scan::ScanOutcome outcome = scan::scanCollection(request, probe, list, observer);
        EXPECT_TRUE(outcome.stopped);
        // B is the current folder here as well, but its read was broken off, so the row is
        // dropped. With the recording probe B is kept, because that probe always fills in its
        // cells.
        EXPECT_EQ(names(list), QStringList{"G  \\  A"});
    }
}
