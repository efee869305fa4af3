// The scan with threads reading ahead gives exactly the rows of the scan without them, on trees
// with every kind of folder the walk and the probe treat apart, also when the read-ahead may hold
// only a few items and has to give way and fetch again.

#include "scan/ReadAhead.h"

#include "core/Progress.h"
#include "scan/AlbumScan.h"
#include "scan/FolderProbe.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Locale.h"
#include "tests/support/ScanTree.h"
#include "tests/support/RunProgram.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include <sys/stat.h>

using testsupport::kMB;
using testsupport::Tree;

namespace {

// Stops at a given call of processEvents, as a stop button pressed there would.
struct StopAt : core::ProgressObserver {
    explicit StopAt(int event = -1) : stopAt(event) {}
    void processEvents() override
    {
        if (++events == stopAt)
            stop = true;
    }
    bool stopRequested() const override { return stop; }
    int stopAt;
    int events = 0;
    bool stop = false;
};

struct Scanned {
    QVector<core::MusicRow> rows;
    scan::ScanOutcome outcome;
    int events = 0;
};

// The threads at once, as on a slow share, or only after a few of the walk's own reads.
const scan::ReadAheadLimits kAtOnce{.slowReadsToStart = 0};
const scan::ReadAheadLimits kAfterThreeReads{.slowReadsToStart = 3, .slowRead = std::chrono::microseconds(0)};

Scanned scanWith(const scan::Path &root, int jobs, scan::AlbumOptions options, int stopAt = -1,
                 const scan::ReadAheadLimits &limits = kAtOnce)
{
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    StopAt events(stopAt);
    scan::FolderTagProbe probe(&events);
    scan::ScanRequest request;
    request.root = root;
    request.settings.readAheadJobs = jobs;
    request.readAheadLimits = limits;
    request.options = [options] { return options; };
    const scan::ScanOutcome outcome = scan::scanCollection(request, probe, list, events);
    return {list.rows(), outcome, events.events};
}

// The scan's own steps around a read-ahead of the given limits, which scanCollection keeps to itself.
Scanned scanWithLimits(const scan::Path &root, int jobs, scan::ReadAheadLimits limits, scan::AlbumOptions options)
{
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    StopAt events;
    scan::FolderTagProbe probe(&events);
    scan::ReadAhead readAhead(jobs, scan::ReadAheadFor::Albums, {}, limits);
    readAhead.start(scan::withFinalSeparator(root));
    const std::vector<scan::Candidate> candidates = scan::findCandidates(root, events, &readAhead);
    probe.useReadAhead(&readAhead);
    scan::ScanOutcome outcome;
    outcome.candidates = static_cast<int>(candidates.size());
    outcome.stopped = scan::readAlbums(root, candidates, scan::ScanSettings{}, [options] { return options; }, probe,
                                       list, events);
    outcome.rowsAdded = list.size();
    return {list.rows(), outcome, events.events};
}

void expectSameScan(const Scanned &with, const Scanned &without)
{
    EXPECT_EQ(with.outcome.candidates, without.outcome.candidates);
    EXPECT_EQ(with.outcome.rowsAdded, without.outcome.rowsAdded);
    EXPECT_EQ(with.outcome.stopped, without.outcome.stopped);
    EXPECT_EQ(with.events, without.events);
    ASSERT_EQ(with.rows.size(), without.rows.size());
    for (qsizetype i = 0; i < with.rows.size(); ++i)
        EXPECT_EQ(with.rows[i], without.rows[i]) << "row " << i << ": " << without.rows[i].name.toStdString();
}

const scan::AlbumOptions kAllOptions{.upperCase = true, .year = true, .artistAlbum = true};

// One tree for the whole suite: its audio files are made by the encoders once.
class ReadAheadScan : public testsupport::RussianLocale {
protected:
    static void SetUpTestSuite()
    {
        tree_ = new Tree;
        ASSERT_TRUE(makeTree(*tree_));
    }
    static void TearDownTestSuite()
    {
        delete tree_;
        tree_ = nullptr;
    }

    // Groups of albums in every way the probe reads them, more of them than the read-ahead
    // holds open; discs in folders of their own, small albums, albums without audio, resource
    // files, a pipe named like a track, links (to a group, in a loop, dangling), a name that is
    // not UTF-8, hidden files and an empty group.
    static bool makeTree(const Tree &tree)
    {
        const scan::Path sources = tree.folder(".sources");
        const scan::Path mp3 = sources / "tagged.mp3", bare = sources / "bare.mp3", wma = sources / "a.wma",
                         ogg = sources / "a.ogg";
        if (!testsupport::makeMp3(mp3, {.artist = "Artist", .album = "Album", .genre = " Rock ",
                                     .comment = "Country: UK\r\nCity: London", .year = "1999"})
            || !testsupport::makeMp3(bare, {.id3v2 = false}) || !testsupport::makeWma(wma, "Jazz", "2001")
            || !testsupport::makeOgg(ogg, "Blues", "2005"))
            return false;
        const auto copy = [&](const scan::Path &from, const std::string &to) {
            std::filesystem::create_directories(tree.path(to).parent_path());
            std::filesystem::copy_file(from, tree.path(to));
        };
        for (int g = 0; g < 12; ++g) {
            const std::string group = "Group " + std::to_string(g) + "/";
            for (int a = 0; a < 12; ++a) {
                const std::string album = group + (a % 2 ? "album " : "Album ") + std::to_string(a) + "/";
                switch ((g * 12 + a) % 9) {
                case 0: copy(mp3, album + "01 Track.mp3"); break;
                case 1: copy(bare, album + "01.MP3"); copy(wma, album + "02.wma"); break;
                case 2: copy(wma, album + "01.wma"); copy(ogg, album + "02.ogg"); break;
                case 3: copy(ogg, album + "01.ogg"); break;
                case 4:
                    copy(mp3, album + "02 Track.mp3");
                    tree.file(album + "._01 Track.mp3", 4096, testsupport::appleDouble());
                    break;
                case 5:
                    // A name a resource file could have, that is none: it is the track read.
                    tree.file(album + "._00.mp3", 3000, QByteArray(3000, 'x'));
                    copy(mp3, album + "01.mp3");
                    break;
                case 6:
                    copy(mp3, album + "CD1/01.mp3");
                    copy(bare, album + "CD2/01.mp3");
                    tree.file(album + "CD2/pad.bin", 12 * kMB);
                    break;
                case 7: tree.file(album + "cover.jpg", 60 * 1024); break;
                case 8:
                    copy(mp3, album + "01.mp3");
                    ::mkfifo(tree.path(album + "00 pipe.mp3").c_str(), 0644);
                    // Hidden, and first in the name order: the file read, though its size does not count.
                    copy(bare, album + ".hidden.mp3");
                    tree.file(album + ".hidden.bin", 20 * kMB);
                    break;
                }
                // Some albums are too small to get a row.
                tree.file(album + "pad.bin", a == 5 ? 9 * kMB : 11 * kMB + std::uint64_t(a) * 100000);
            }
        }
        tree.folder("Empty group");
        tree.link("Links/To group 3", tree.path("Group 3"));
        tree.link("Group 4/Album 0/loop", tree.path("Group 4"));
        tree.link("Links/Dangling", tree.path("nowhere"));
        copy(mp3, "Links/Own album/01.mp3");
        tree.file("Links/Own album/pad.bin", 15 * kMB);
        copy(mp3, "Bytes/\xff\xfe name/01.mp3");
        tree.file("Bytes/\xff\xfe name/pad.bin", 15 * kMB);
        return true;
    }

    static Tree *tree_;
};

Tree *ReadAheadScan::tree_ = nullptr;

} // namespace

TEST_F(ReadAheadScan, SameRowsWithAndWithout)
{
    for (const scan::AlbumOptions &options : {scan::AlbumOptions{}, kAllOptions}) {
        SCOPED_TRACE(options.year ? "all options" : "no options");
        const Scanned without = scanWith(tree_->root(), 1, options);
        ASSERT_GT(without.rows.size(), 100);
        for (const int jobs : {2, 8, scan::kMaxReadAheadJobs}) {
            SCOPED_TRACE(jobs);
            expectSameScan(scanWith(tree_->root(), jobs, options), without);
        }
        // Started deep in the walk, the threads first list the folders above it again.
        expectSameScan(scanWith(tree_->root(), 8, options, -1, kAfterThreeReads), without);
    }
}

TEST_F(ReadAheadScan, SameRowsWhenItMayHoldOnlyAFew)
{
    const Scanned without = scanWith(tree_->root(), 1, kAllOptions);
    const scan::ReadAheadLimits tiny[] = {
        {.folders = 1, .entries = 1, .files = 1, .clipSizes = 1, .slowReadsToStart = 0},
        {.folders = 3, .entries = 20, .files = 2, .clipSizes = 1, .slowReadsToStart = 0},
        {.folders = 40, .entries = 100000, .files = 5, .clipSizes = 1, .slowReadsToStart = 0},
        {.folders = 2, .entries = 30, .files = 1, .clipSizes = 1, .slowReadsToStart = 5, .slowRead = {}},
    };
    for (const scan::ReadAheadLimits &limits : tiny) {
        SCOPED_TRACE(limits.folders);
        expectSameScan(scanWithLimits(tree_->root(), 6, limits, kAllOptions), without);
    }
}

TEST_F(ReadAheadScan, StopKeepsTheSameRows)
{
    // Stopped at the same event point, the scan has read the same albums.
    for (const int stopAt : {1, 200, 420}) {
        SCOPED_TRACE(stopAt);
        const Scanned without = scanWith(tree_->root(), 1, kAllOptions, stopAt);
        EXPECT_TRUE(without.outcome.stopped);
        expectSameScan(scanWith(tree_->root(), 8, kAllOptions, stopAt), without);
        expectSameScan(scanWith(tree_->root(), 8, kAllOptions, stopAt, kAfterThreeReads), without);
    }
}

TEST_F(ReadAheadScan, RootGivenWithAFinalSeparator)
{
    const scan::Path withSeparator = tree_->root().native() + "/";
    expectSameScan(scanWith(withSeparator, 8, kAllOptions), scanWith(tree_->root(), 1, kAllOptions));
}

TEST(ReadAheadCollection, SameRowsOnACollectionAsRealOnesCome)
{
    QTemporaryDir work;
    const QString root = work.filePath("root");
    ASSERT_TRUE(testsupport::runProgram(QStringLiteral(QUELMORO_PYTHON3),
                                        {QStringLiteral(QUELMORO_SOURCE_DIR "/tests/base/make_collection.py"), root}));
    const Scanned without = scanWith(scan::nativePath(root), 1, kAllOptions);
    ASSERT_GT(without.rows.size(), 3);
    expectSameScan(scanWith(scan::nativePath(root), 8, kAllOptions), without);
}

TEST(ReadAhead, ListingsAreThoseOfTheFolders)
{
    // What the walk is handed is what it would have read, whether fetched ahead, taken back from
    // the queue, or asked for without a place in the walk.
    Tree tree;
    for (int i = 0; i < 30; ++i)
        tree.file("G" + std::to_string(i % 3) + "/A" + std::to_string(i) + "/t.mp3", std::uint64_t(i) * 1000);
    scan::ReadAhead readAhead(4, scan::ReadAheadFor::Albums, {},
                              {.folders = 2, .entries = 10, .files = 1, .clipSizes = 1, .slowReadsToStart = 0});
    const scan::Path root = tree.root().native() + "/";
    readAhead.start(root);
    std::vector<scan::ListedFolder> through, direct;
    scan::listSubFolders(root, through, nullptr, &readAhead);
    scan::listSubFolders(root, direct);
    ASSERT_EQ(through.size(), direct.size());
    for (std::size_t i = 0; i < direct.size(); ++i) {
        EXPECT_EQ(through[i].path, direct[i].path);
        EXPECT_EQ(through[i].files.names, direct[i].files.names);
        EXPECT_EQ(through[i].files.sizes, direct[i].files.sizes);
        EXPECT_EQ(through[i].files.visibleBytes, direct[i].files.visibleBytes);
    }
    // A folder the walk has gone past, and one it never planned, are read as asked.
    const scan::FolderListing again = readAhead.listFolder(tree.path("G0"), scan::ListingDetail::KindsAndSizes);
    EXPECT_TRUE(again.readable);
    EXPECT_EQ(again.entries.size(), 10u);
    EXPECT_FALSE(readAhead.takeAudioFile(tree.path("G0/A0/other.mp3"), 0));
}

TEST(ReadAhead, OneJobMeansNoThreads)
{
    Tree tree;
    tree.file("G/A/t.mp3", 100);
    for (const int jobs : {-3, 0, 1}) {
        scan::ReadAhead readAhead(jobs, scan::ReadAheadFor::Albums);
        readAhead.start(tree.root());
        EXPECT_FALSE(readAhead.active()) << jobs;
        EXPECT_TRUE(readAhead.listFolder(tree.root(), scan::ListingDetail::KindsAndSizes).readable);
    }
    scan::ReadAhead atOnce(8, scan::ReadAheadFor::Albums, {}, kAtOnce);
    atOnce.start(tree.root());
    EXPECT_TRUE(atOnce.active());
}

TEST(ReadAhead, ThreadsStartOnlyWhenTheWalksReadsAreSlow)
{
    Tree tree;
    for (const char *album : {"G/A", "G/B", "G/C"})
        tree.file(std::string(album) + "/t.mp3", 100);
    const scan::Path root = tree.root().native() + "/";
    const scan::ReadAhead::WalkPosition rootPlace, group{0}, album{0, 0};
    // A local disk: a read takes microseconds, far below a second.
    scan::ReadAhead fast(8, scan::ReadAheadFor::Albums, {}, {.slowReadsToStart = 2, .slowRead = std::chrono::seconds(1)});
    fast.start(root);
    for (int i = 0; i < 5; ++i)
        fast.listFolder(root, scan::ListingDetail::KindsAndSizes, &rootPlace);
    EXPECT_FALSE(fast.active());
    // Every read counted as slow: the second starts the threads.
    scan::ReadAhead slow(8, scan::ReadAheadFor::Albums, {}, {.slowReadsToStart = 2, .slowRead = {}});
    slow.start(root);
    slow.listFolder(root, scan::ListingDetail::KindsAndSizes, &rootPlace);
    EXPECT_FALSE(slow.active());
    slow.listFolder(tree.path("G"), scan::ListingDetail::KindsAndSizes, &group);
    EXPECT_TRUE(slow.active());
    // What follows is fetched ahead and handed over as the folder holds it.
    const scan::FolderListing b = slow.listFolder(tree.path("G/B"), scan::ListingDetail::KindsAndSizes, &album);
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(b.entries[0].name, "t.mp3");
}

TEST(ReadAheadSetting, ThreadsFromTheSettingsFile)
{
    QTemporaryDir dir;
    const struct {
        const char *stored; // null: key missing
        int jobs;
    } cases[] = {{nullptr, 8}, {"1", 1}, {"3", 3}, {"0", 1}, {"-5", 1}, {"1000", scan::kMaxReadAheadJobs}, {"many", 8}};
    for (const auto &c : cases) {
        settings::SettingsFile file(dir.filePath(QStringLiteral("set%1.ini").arg(c.jobs) + (c.stored ? c.stored : "")));
        file.writeString("options", "other", "1");
        if (c.stored)
            file.writeString("options", settings::kReadAheadJobs.key, c.stored);
        EXPECT_EQ(scan::ScanSettings::read(file).readAheadJobs, c.jobs) << (c.stored ? c.stored : "missing");
    }
}

namespace {

// Whether this process holds `file` open.
bool holdsOpen(const scan::Path &file)
{
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == file)
            return true;
    }
    return false;
}

bool waitUntilOpen(const scan::Path &file)
{
    for (int i = 0; i < 1000; ++i) {
        if (holdsOpen(file))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(ReadAhead, FetchesTheFilesOfTheNewerFormatsWhenTheyAreRead)
{
    Tree tree;
    // The FLAC album comes first in the walk, the MP3 album after it.
    tree.file("G/A/01.flac", 5000, QByteArray(5000, 'f'));
    tree.file("G/B/01.mp3", 5000, QByteArray(5000, 'm'));
    for (const bool moreFormats : {true, false}) {
        SCOPED_TRACE(moreFormats);
        scan::ReadAhead readAhead(2, scan::ReadAheadFor::Albums, {}, kAtOnce);
        readAhead.guessMoreFormats(moreFormats);
        const scan::Path root = tree.root().native() + "/";
        readAhead.start(root);
        std::vector<scan::ListedFolder> folders;
        scan::listSubFolders(root, folders, nullptr, &readAhead);
        if (moreFormats) {
            ASSERT_TRUE(waitUntilOpen(tree.path("G/A/01.flac")));
            std::optional<audio::AudioFile> flac = readAhead.takeAudioFile(tree.path("G/A/01.flac"), 5000);
            ASSERT_TRUE(flac.has_value());
            std::array<std::uint8_t, 4> head{};
            EXPECT_TRUE(flac->readExact(0, head));
            EXPECT_EQ(head[0], 'f');
        } else {
            // The MP3 after it is fetched; the FLAC, which the probe will not read, never was.
            ASSERT_TRUE(waitUntilOpen(tree.path("G/B/01.mp3")));
            EXPECT_FALSE(holdsOpen(tree.path("G/A/01.flac")));
            EXPECT_FALSE(readAhead.takeAudioFile(tree.path("G/A/01.flac"), 5000).has_value());
        }
    }
}
