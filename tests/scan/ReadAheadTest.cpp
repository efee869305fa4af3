// The scan with threads reading ahead gives exactly the rows of the scan without them, on trees
// with every kind of folder the walk and the probe treat apart, also when the read-ahead may hold
// only a few items and has to give way and fetch again.

#include "scan/ReadAhead.h"

#include "core/Errors.h"
#include "core/Progress.h"
#include "core/platform/Files.h"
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
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Waits on a slow thread come from the machine's load, not from the scan: not counted.
    void processEventsWhileWaiting() override {}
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
        EXPECT_TRUE(through[i].files == direct[i].files);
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

// A small collection the threads can fetch whole: 3 groups of 6 albums, each with one MP3.
void makeSmallCollection(const Tree &tree)
{
    const scan::Path mp3 = tree.path("G0/A0/01.mp3");
    std::filesystem::create_directories(mp3.parent_path());
    ASSERT_TRUE(testsupport::makeMp3(mp3, {.artist = "Artist", .album = "Album", .genre = "Rock", .year = "1999"}));
    for (int g = 0; g < 3; ++g)
        for (int a = 0; a < 6; ++a) {
            const std::string album = "G" + std::to_string(g) + "/A" + std::to_string(a) + "/";
            if (g + a > 0) {
                std::filesystem::create_directories(tree.path(album));
                std::filesystem::copy_file(mp3, tree.path(album + "01.mp3"));
            }
            tree.file(album + "pad.bin", 11 * kMB + std::uint64_t(a));
        }
}

// The scan's own steps on a read-ahead the caller made, after the threads fetched all they may.
Scanned scanAfterFetching(const scan::Path &root, scan::ReadAhead &readAhead, StopAt *observer = nullptr)
{
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    StopAt noStop;
    StopAt &events = observer ? *observer : noStop;
    scan::FolderTagProbe probe(&events);
    readAhead.waitUntilIdle();
    const std::vector<scan::Candidate> candidates = scan::findCandidates(root, events, &readAhead);
    probe.useReadAhead(&readAhead);
    scan::ScanOutcome outcome;
    outcome.candidates = static_cast<int>(candidates.size());
    outcome.stopped = scan::readAlbums(root, candidates, scan::ScanSettings{}, [] { return kAllOptions; }, probe,
                                       list, events);
    probe.useReadAhead(nullptr);
    outcome.rowsAdded = list.size();
    return {list.rows(), outcome, events.events};
}

// The descriptor limit set lower for as long as it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit lower = saved_;
        lower.rlim_cur = soft;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

    // Descriptors open in the process now.
    static rlim_t openNow()
    {
        rlim_t open = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++open;
        return open - 1; // the iterator's own
    }

private:
    struct rlimit saved_ {};
};

} // namespace

TEST(ReadAheadStats, WhatWasFetchedIsWhatTheScanIsHanded)
{
    // With room for everything and the threads done before the walk starts, the walk is handed
    // every listing and every audio file, and reads nothing itself.
    testsupport::LocalePin pin(testsupport::LocalePin::russian());
    Tree tree;
    makeSmallCollection(tree);
    const scan::Path root = tree.root().native() + "/";
    const Scanned without = scanWith(root, 1, kAllOptions);
    ASSERT_EQ(without.rows.size(), 18);
    scan::ReadAhead readAhead(4, scan::ReadAheadFor::Albums, {}, kAtOnce);
    readAhead.start(root);
    const Scanned with = scanAfterFetching(root, readAhead);
    expectSameScan(with, without);
    const scan::ReadAhead::Stats stats = readAhead.stats();
    EXPECT_EQ(stats.threads, 4u);
    EXPECT_EQ(stats.listingsHanded, 1u + 3u + 18u); // the root, the groups, the albums
    EXPECT_EQ(stats.filesHanded, 18u);
    EXPECT_EQ(stats.readByScan, 0u);
    EXPECT_EQ(stats.mostFilesHeld, 18u);
}

TEST(ReadAheadStats, TheListingsUsedAreThoseFetchedAhead)
{
    // An album made after the threads listed its group is not in the scan: the walk used the
    // listing fetched ahead, as it would have used its own read made then.
    testsupport::LocalePin pin(testsupport::LocalePin::russian());
    Tree tree;
    makeSmallCollection(tree);
    const scan::Path root = tree.root().native() + "/";
    scan::ReadAhead readAhead(4, scan::ReadAheadFor::Albums, {}, kAtOnce);
    readAhead.start(root);
    readAhead.waitUntilIdle();
    tree.file("G1/A9/pad.bin", 20 * kMB);
    const Scanned with = scanAfterFetching(root, readAhead);
    EXPECT_EQ(with.rows.size(), 18);
    EXPECT_EQ(readAhead.stats().listingsHanded, 1u + 3u + 18u);
    // Read by the scan itself, it is there.
    EXPECT_EQ(scanWith(root, 1, kAllOptions).rows.size(), 19);
}

TEST(ReadAheadStats, NeverMoreFilesHeldThanAllowed)
{
    testsupport::LocalePin pin(testsupport::LocalePin::russian());
    Tree tree;
    makeSmallCollection(tree);
    const scan::Path root = tree.root().native() + "/";
    const Scanned without = scanWith(root, 1, kAllOptions);
    for (const std::size_t files : {1u, 3u}) {
        SCOPED_TRACE(files);
        scan::ReadAhead readAhead(6, scan::ReadAheadFor::Albums, {}, {.files = files, .slowReadsToStart = 0});
        readAhead.start(root);
        expectSameScan(scanAfterFetching(root, readAhead), without);
        const scan::ReadAhead::Stats stats = readAhead.stats();
        // The limit is reached (the threads ran ahead), never passed.
        EXPECT_EQ(stats.mostFilesHeld, files);
        EXPECT_GE(stats.filesHanded, files);
            EXPECT_EQ(stats.filesHanded + stats.readByScan, 18u);
    }
}

TEST(ReadAheadStats, WhatTheThreadsReadIsNotReadAgain)
{
    // Each folder and file is fetched once, the walk reads nothing itself, and a listing costs the
    // threads exactly the folder reads the walk's own would have made (one getdents64 where the
    // file system says a short read ends the listing). The file of an album the scan leaves out
    // for its size is not fetched at all.
    testsupport::LocalePin pin(testsupport::LocalePin::russian());
    Tree tree;
    makeSmallCollection(tree);
    tree.file("G1/A9/01.mp3", 2 * kMB);
    const scan::Path root = tree.root().native() + "/";
    std::uint64_t reads = scan::entryReadsOnThisThread();
    const Scanned without = scanWith(root, 1, kAllOptions);
    const std::uint64_t walkReads = scan::entryReadsOnThisThread() - reads;
    ASSERT_EQ(without.rows.size(), 18);

    std::mutex mutex;
    std::multiset<std::string> fetched;
    scan::ReadAheadLimits limits = kAtOnce;
    limits.beforeFetch = [&](const scan::Path &path) {
        const std::lock_guard lock(mutex);
        fetched.insert(path.native());
    };
    scan::ReadAhead readAhead(4, scan::ReadAheadFor::Albums, {}, limits);
    readAhead.fetchFilesOnlyOf([](const scan::FolderFiles &files) { return files.visibleBytes > 10 * kMB; });
    readAhead.start(root);
    reads = scan::entryReadsOnThisThread();
    const Scanned with = scanAfterFetching(root, readAhead);
    EXPECT_EQ(scan::entryReadsOnThisThread(), reads);
    expectSameScan(with, without);

    const scan::ReadAhead::Stats stats = readAhead.stats();
    EXPECT_EQ(stats.entryReads, walkReads);
    EXPECT_EQ(stats.listingsHanded, 1u + 3u + 19u);
    EXPECT_EQ(stats.filesHanded, 18u);
    EXPECT_EQ(stats.readByScan, 0u);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(fetched.size(), 1u + 3u + 19u + 18u);
    EXPECT_EQ(std::set<std::string>(fetched.begin(), fetched.end()).size(), fetched.size());
    EXPECT_FALSE(fetched.contains(root.native() + "G1/A9/01.mp3"));
    EXPECT_TRUE(fetched.contains(root.native() + "G1/A0/01.mp3"));
}

TEST(ReadAheadDescriptors, ThreadsTakeOnlyWhatTheLimitLeaves)
{
    // A low descriptor limit: the pool holds fewer files, or makes no threads, and the rows are
    // those of a scan without it.
    testsupport::LocalePin pin(testsupport::LocalePin::russian());
    Tree tree;
    makeSmallCollection(tree);
    const scan::Path root = tree.root().native() + "/";
    const Scanned without = scanWith(root, 1, kAllOptions);
    const rlim_t open = DescriptorLimit::openNow();
    for (const rlim_t spare : {rlim_t(8), rlim_t(24), rlim_t(40)}) {
        SCOPED_TRACE(spare);
        const DescriptorLimit limit(open + spare);
        scan::ReadAhead readAhead(8, scan::ReadAheadFor::Albums, {}, kAtOnce);
        readAhead.start(root);
        expectSameScan(scanAfterFetching(root, readAhead), without);
        const scan::ReadAhead::Stats stats = readAhead.stats();
        // 16 are left to the program; each thread takes one, each file held one more.
        EXPECT_LE(stats.threads + stats.mostFilesHeld, spare > 16 ? spare - 16 : 0);
        if (spare <= 16 + 2)
            EXPECT_EQ(stats.threads, 0u);
        else
            EXPECT_GT(stats.mostFilesHeld, 0u);
    }
}

TEST(ReadAheadDescriptors, OutOfDescriptorsTheThreadsGiveBackWhatTheyHold)
{
    // Once the threads hold their files, every free descriptor is taken (by another part of the
    // program, say): the next fetch, a listing the walk will want, fails; every file held is
    // given back, so that the walk can read that listing and those albums itself, with the same
    // rows. The threads hold fewer listings than there are, so they fetch more during the walk.
    testsupport::LocalePin pin(testsupport::LocalePin::russian());
    Tree tree;
    makeSmallCollection(tree);
    const scan::Path root = tree.root().native() + "/";
    const Scanned without = scanWith(root, 1, kAllOptions);
    const DescriptorLimit limit(DescriptorLimit::openNow() + 40);
    struct Taken {
        std::mutex mutex;
        bool armed = false;
        std::vector<int> fds;
        ~Taken()
        {
            for (const int fd : fds)
                ::close(fd);
        }
    };
    const auto taken = std::make_shared<Taken>();
    scan::ReadAheadLimits limits{.folders = 12, .files = 8, .slowReadsToStart = 0};
    limits.beforeFetch = [taken](const scan::Path &) {
        const std::lock_guard lock(taken->mutex);
        if (!std::exchange(taken->armed, false))
            return;
        for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;)
            taken->fds.push_back(fd);
    };
    scan::ReadAhead readAhead(3, scan::ReadAheadFor::Albums, {}, limits);
    readAhead.start(root);
    readAhead.waitUntilIdle();
    ASSERT_EQ(readAhead.stats().mostFilesHeld, 8u);
    {
        const std::lock_guard lock(taken->mutex);
        taken->armed = true;
    }
    // A walk as slow as on a share, so that the threads fetch while it goes.
    struct SlowWalk : StopAt {
        void processEvents() override
        {
            StopAt::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } slowWalk;
    expectSameScan(scanAfterFetching(root, readAhead, &slowWalk), without);
    const scan::ReadAhead::Stats stats = readAhead.stats();
    EXPECT_FALSE(taken->fds.empty());
    // The listing whose fetch failed at least, and the files given back.
    EXPECT_GE(stats.readByScan, 1u);
    EXPECT_LT(stats.filesHanded, 18u);
}

TEST(ReadAheadDescriptors, WhenTheScanItselfCannotOpenTheScanFails)
{
    // From the fourth album on every descriptor is taken (by another part of the program, say):
    // not even the scan's own open succeeds. The scan ends with the error named, and the rows
    // read before it stay; no shorter list passes for a whole one.
    testsupport::LocalePin pin(testsupport::LocalePin::russian());
    Tree tree;
    makeSmallCollection(tree);
    for (const int jobs : {1, 8}) {
        SCOPED_TRACE(jobs);
        core::RowListModel list(core::RowListModel::musicColumns(), true);
        struct TakesThemAllFromTheFourth : StopAt {
            void setStatus(const QString &) override
            {
                if (++albums < 4)
                    return;
                if (!limit)
                    limit.emplace(DescriptorLimit::openNow());
                // Whatever the threads gave back is taken again.
                for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;)
                    taken.push_back(fd);
            }
            ~TakesThemAllFromTheFourth()
            {
                for (const int fd : taken)
                    ::close(fd);
            }
            int albums = 0;
            std::optional<DescriptorLimit> limit;
            std::vector<int> taken;
        };
        {
            TakesThemAllFromTheFourth events;
            scan::FolderTagProbe probe(&events);
            scan::ScanRequest request;
            request.root = tree.root();
            request.settings.readAheadJobs = jobs;
            // Two files held at most, so that the scan opens most itself. No fetch counts as slow:
            // on a loaded machine a local fetch can take a millisecond, and then the threads would
            // close the files the probe is done with, handing the scan a descriptor now and then.
            request.readAheadLimits = {.files = 2, .slowReadsToStart = 0, .slowRead = std::chrono::hours(1)};
            try {
                scan::scanCollection(request, probe, list, events);
                ADD_FAILURE() << "the scan did not fail";
            } catch (const core::CommandError &error) {
                EXPECT_TRUE(error.message().startsWith(QStringLiteral("Не удаётся прочитать файл \"")))
                    << error.message().toStdString();
                EXPECT_TRUE(error.message().endsWith(QStringLiteral(": открыто слишком много файлов")))
                    << error.message().toStdString();
            }
        }
        // The albums before; with threads, also those whose files they held.
        EXPECT_GE(list.size(), 3);
        EXPECT_LT(list.size(), 18);
        if (jobs == 1) {
            EXPECT_EQ(list.size(), 3);
        }
    }
}

TEST_F(ReadAheadScan, NoThreadToBeHadTheScanReadsAlone)
{
    const Scanned without = scanWith(tree_->root(), 1, kAllOptions);
    for (const int made : {0, 2}) {
        SCOPED_TRACE(made);
        scan::ReadAheadLimits limits = kAtOnce;
        auto tries = std::make_shared<int>(0);
        limits.beforeThread = [tries, made] {
            if ((*tries)++ >= made)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
        scan::ReadAhead::Stats stats;
        core::RowListModel list(core::RowListModel::musicColumns(), true);
        StopAt events;
        scan::FolderTagProbe probe(&events);
        scan::ScanRequest request;
        request.root = tree_->root();
        request.settings.readAheadJobs = 8;
        request.readAheadLimits = limits;
        request.options = [] { return kAllOptions; };
        request.statsOut = &stats;
        const scan::ScanOutcome outcome = scan::scanCollection(request, probe, list, events);
        expectSameScan({list.rows(), outcome, events.events}, without);
        EXPECT_EQ(stats.threads, std::size_t(made));
    }
}

TEST_F(ReadAheadScan, AThreadsFailureIsTheScans)
{
    // Out of memory in a thread: the walk's next call ends with it, rather than the program or
    // the walk going on with less.
    scan::ReadAheadLimits limits = kAtOnce;
    limits.beforeFetch = [](const scan::Path &) { throw std::bad_alloc(); };
    const scan::Path root = tree_->root().native() + "/";
    scan::ReadAhead readAhead(4, scan::ReadAheadFor::Albums, {}, limits);
    readAhead.start(root);
    readAhead.waitUntilIdle(); // the root's fetch has failed
    StopAt events;
    EXPECT_THROW(scan::findCandidates(root, events, &readAhead), std::bad_alloc);
}

TEST(ReadAheadStuck, AStopDoesNotWaitForAThreadStuckOnAShare)
{
    // A thread is stuck fetching the listing the walk needs next, as on a share that stopped
    // answering. A stop then ends the scan at once; the thread is left to come back on its own,
    // and finds what it uses still there.
    testsupport::LocalePin pin(testsupport::LocalePin::russian());
    Tree tree;
    makeSmallCollection(tree);
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    const std::weak_ptr<Gate> gateInUse = gate;
    scan::ReadAheadLimits limits = kAtOnce;
    const scan::Path root = tree.root().native() + "/";
    const scan::Path stuck = root;
    limits.beforeFetch = [gate, stuck](const scan::Path &path) {
        if (path != stuck)
            return;
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
    };
    // Stops once the thread is stuck, as a user would after waiting.
    struct StopWhenStuck : core::ProgressObserver {
        explicit StopWhenStuck(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
        bool stopRequested() const override
        {
            const std::lock_guard lock(gate->mutex);
            return gate->entered;
        }
        std::shared_ptr<Gate> gate;
    } events(gate);
    {
        scan::ReadAhead readAhead(4, scan::ReadAheadFor::Albums, {}, std::move(limits));
        readAhead.start(root, &events);
        {
            // The root is the first job: the thread is stuck on it before the walk asks.
            std::unique_lock lock(gate->mutex);
            gate->changed.wait(lock, [&] { return gate->entered; });
        }
        EXPECT_THROW(scan::findCandidates(root, events, &readAhead), scan::ReadAheadStopped);
    }
    {
        // The read-ahead is gone, with the thread still stuck.
        const std::lock_guard lock(gate->mutex);
        EXPECT_FALSE(gate->open);
        gate->open = true;
    }
    gate->changed.notify_all();
    events.gate.reset();
    limits = {};
    gate.reset();
    // The thread comes back, finds the pool it shares and ends; the pool then goes with it.
    while (!gateInUse.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

namespace {

// Every fetch of a thread waits a round trip, as on a share; the walk's own reads stay fast.
scan::ReadAheadLimits slowFetches(std::chrono::milliseconds roundTrip = std::chrono::milliseconds(5))
{
    scan::ReadAheadLimits limits = kAtOnce;
    limits.beforeFetch = [roundTrip](const scan::Path &) { std::this_thread::sleep_for(roundTrip); };
    return limits;
}

// A walk as on a share: slower than the threads' first fetches, faster than two of them, so that
// it comes to wait on them once it is under way.
struct ShareWalk : StopAt {
    using StopAt::StopAt;
    void processEvents() override
    {
        StopAt::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
};

Scanned scanWithStats(const scan::Path &root, int jobs, const scan::ReadAheadLimits &limits,
                      scan::ReadAhead::Stats &stats, int stopAt = -1, bool shareWalk = true)
{
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    ShareWalk slowEvents(stopAt);
    StopAt fastEvents(stopAt);
    StopAt &events = shareWalk ? slowEvents : fastEvents;
    scan::FolderTagProbe probe(&events);
    scan::ScanRequest request;
    request.root = root;
    request.settings.readAheadJobs = jobs;
    request.readAheadLimits = limits;
    request.options = [] { return kAllOptions; };
    request.statsOut = &stats;
    const scan::ScanOutcome outcome = scan::scanCollection(request, probe, list, events);
    return {list.rows(), outcome, events.events};
}

} // namespace

TEST_F(ReadAheadScan, ThePoolGrowsWhileTheWalkWaitsOnSlowFetches)
{
    const Scanned without = scanWith(tree_->root(), 1, kAllOptions);
    // Two threads cannot keep up with this walk: the pool grows to its most, and the threads
    // grown fetch beside the others. (How far a pool grows where the walk waits less depends on
    // the machine; the steps themselves are in ReadAheadGrowth.)
    scan::ReadAheadLimits limits = slowFetches();
    limits.mostThreads = 6;
    scan::ReadAhead::Stats stats;
    expectSameScan(scanWithStats(tree_->root(), 2, limits, stats), without);
    EXPECT_EQ(stats.threadsAtStart, 2u);
    EXPECT_EQ(stats.threads, 6u);
    EXPECT_GT(stats.mostFetching, 2u);
    EXPECT_LE(stats.mostFetching, stats.threads);
}

TEST_F(ReadAheadScan, ThePoolStaysAtItsStartWhenFetchesAreFast)
{
    // The walk finds every thread busy here too, but a local disk answers long before more
    // threads would help. The mark is set beyond any local read, however loaded the machine (at
    // 20 ms a fully loaded machine once made eight of sixteen fetches slow).
    const Scanned without = scanWith(tree_->root(), 1, kAllOptions);
    for (const int start : {2, 8}) {
        SCOPED_TRACE(start);
        scan::ReadAheadLimits limits = kAtOnce;
        limits.slowRead = std::chrono::hours(1);
        scan::ReadAhead::Stats stats;
        expectSameScan(scanWithStats(tree_->root(), start, limits, stats, -1, false), without);
        EXPECT_EQ(stats.threadsAtStart, std::size_t(start));
        EXPECT_EQ(stats.threads, std::size_t(start));
    }
}

TEST_F(ReadAheadScan, StopWhileThePoolGrowsKeepsTheSameRows)
{
        // In the walk (which then ends at its first album) and among the albums.
    for (const int stopAt : {200, 1100, 1250}) {
        SCOPED_TRACE(stopAt);
        const Scanned without = scanWith(tree_->root(), 1, kAllOptions, stopAt);
        scan::ReadAhead::Stats stats;
        expectSameScan(scanWithStats(tree_->root(), 2, slowFetches(), stats, stopAt), without);
        // Among the albums the walk has waited on hundreds of slow fetches: the stop came with the
        // pool grown, or growing. Early in the walk it may come before the first growth.
        if (stopAt > 200) {
            EXPECT_GT(stats.threads, 2u);
        }
    }
}

TEST_F(ReadAheadScan, NoThreadToGrowByTheScanGoesOnWithThoseThereAre)
{
    // The third thread, the first to be grown, cannot be made: the pool stays at two, tries
    // no more, and the rows are those of a scan without threads.
    const Scanned without = scanWith(tree_->root(), 1, kAllOptions);
    scan::ReadAheadLimits limits = slowFetches();
    auto tries = std::make_shared<std::atomic<int>>(0);
    limits.beforeThread = [tries] {
        if (++*tries > 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    scan::ReadAhead::Stats stats;
    expectSameScan(scanWithStats(tree_->root(), 2, limits, stats), without);
    EXPECT_EQ(stats.threads, 2u);
    EXPECT_EQ(*tries, 3);
}

TEST_F(ReadAheadScan, ThePoolGrowsOnlyAsFarAsTheDescriptorsLeave)
{
    // 40 descriptors free: 16 are left to the program, and of the other 24 the pool may grow
    // to 12 threads, each holding one while it fetches, and hold 12 files.
    const Scanned without = scanWith(tree_->root(), 1, kAllOptions);
    const DescriptorLimit limit(DescriptorLimit::openNow() + 40);
    scan::ReadAhead::Stats stats;
    expectSameScan(scanWithStats(tree_->root(), 2, slowFetches(), stats), without);
    EXPECT_GT(stats.threads, 2u);
    EXPECT_LE(stats.threads, 12u);
    EXPECT_LE(stats.threads + stats.mostFilesHeld, 24u);
}

TEST(ReadAheadGrowth, AStopWhileAThreadIsMadeDoesNotWaitForIt)
{
    // The thread that makes another is held up in the making (as by a busy system); the scan
    // ends and its read-ahead with it, without waiting. The thread made then ends at once, and
    // the pool goes with the last of them.
    testsupport::LocalePin pin(testsupport::LocalePin::russian());
    Tree tree;
    for (int i = 0; i < 400; ++i)
        tree.file("G" + std::to_string(i % 4) + "/A" + std::to_string(i) + "/t.mp3", 1000);
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
        bool entered = false;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    const std::weak_ptr<Gate> gateInUse = gate;
    scan::ReadAheadLimits limits = slowFetches();
    limits.beforeThread = [gate] {
        std::unique_lock lock(gate->mutex);
        if (++gate->calls <= 2)
            return;
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
    };
    auto readAhead = std::make_unique<scan::ReadAhead>(2, scan::ReadAheadFor::Albums, scan::ReadAhead::ClipSize{},
                                                       std::move(limits));
    readAhead->start(scan::withFinalSeparator(tree.root()));
    ShareWalk events;
    scan::findCandidates(tree.root(), events, readAhead.get());
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->entered; }));
    }
    EXPECT_EQ(readAhead->stats().threads, 2u);
    auto ended = std::async(std::launch::async, [&readAhead] { readAhead.reset(); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    {
        const std::lock_guard lock(gate->mutex);
        EXPECT_EQ(gate->calls, 3);
        gate->open = true;
    }
    gate->changed.notify_all();
    ended.wait();
    gate.reset();
    while (!gateInUse.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

namespace {

// A folder of 70 albums after nine empty groups: the threads fetch the root and the groups at
// once (ten fetches to weigh), then each album's listing only when the test lets it through,
// as a share that answers when it answers.
class HeldAlbums {
public:
    HeldAlbums()
    {
        for (int g = 0; g < 9; ++g)
            tree_.folder("E" + std::to_string(g));
        for (int a = 0; a < 70; ++a)
            tree_.file("Z/B" + std::string(a < 10 ? "0" : "") + std::to_string(a) + "/t.mp3", 1000);
        albums_ = tree_.path("Z");
    }
    const Tree &tree() const { return tree_; }
    std::string album(int a) const { return (albums_ / ((a < 10 ? "B0" : "B") + std::to_string(a))).native(); }

    // Every album held, or only the first; with `firstFails`, the first album's listing fails
    // for want of descriptors once it is let through.
    scan::ReadAheadLimits limits(std::chrono::microseconds slowRead, std::size_t mostThreads, bool holdAll = true,
                                 bool firstFails = false)
    {
        scan::ReadAheadLimits limits{.slowReadsToStart = 0, .slowRead = slowRead, .mostThreads = mostThreads};
        limits.beforeFetch = [gate = gate_, albums = albums_, first = album(0), holdAll, firstFails](const scan::Path &path) {
            std::unique_lock lock(gate->mutex);
            ++gate->fetches;
            if (path.parent_path() != albums || (!holdAll && path != first))
                return;
            ++gate->held;
            gate->changed.wait(lock, [&] { return gate->all || gate->let.contains(path.native()); });
            --gate->held;
            if (firstFails && path == first)
                throw core::platform::ReadFailure(path, EMFILE, true);
        };
        return limits;
    }
    // Album listings held now.
    int held() const
    {
        const std::lock_guard lock(gate_->mutex);
        return gate_->held;
    }
    // Fetches begun so far, held or not.
    int fetches() const
    {
        const std::lock_guard lock(gate_->mutex);
        return gate_->fetches;
    }
    void let(const std::string &album)
    {
        const std::lock_guard lock(gate_->mutex);
        gate_->let.insert(album);
        gate_->changed.notify_all();
    }
    void letAll()
    {
        const std::lock_guard lock(gate_->mutex);
        gate_->all = true;
        gate_->changed.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        std::set<std::string> let;
        bool all = false;
        int held = 0;
        int fetches = 0;
    };
    Tree tree_;
    scan::Path albums_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// Says when the walk has waited a while for a thread.
struct WaitSeen : core::ProgressObserver {
    void processEventsWhileWaiting() override { waited = true; }
    std::atomic<bool> waited = false;
};

template <typename Condition>
bool within(std::chrono::seconds limit, Condition condition)
{
    for (const auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

} // namespace

TEST(ReadAheadGrowth, OneThreadMoreForAWaitWithEveryThreadBusy)
{
    // The threads are all held on album listings, the walk waits for the first: one more
    // thread is made (by the thread that fetched it, once it is let through), and no more than
    // the most. None where the fetches are not slow, where a thread had nothing to do, or once
    // the descriptors ran out. The walk is handed what the folders hold.
    constexpr std::chrono::microseconds kEverySlow{0};
    const struct {
        const char *what;
        int start;
        std::size_t most;
        std::chrono::microseconds slowRead;
        bool holdAll;
        bool firstFails;
        std::size_t grownTo;
    } cases[] = {
        {"grows", 2, 3, kEverySlow, true, false, 3},
        {"to 64", scan::kMaxReadAheadJobs - 1, std::size_t(scan::kMaxReadAheadJobs), kEverySlow, true, false,
         std::size_t(scan::kMaxReadAheadJobs)},
        {"fast fetches", 2, 3, std::chrono::hours(1), true, false, 2},
        {"a thread idle", 2, 3, kEverySlow, false, false, 2}, // the other has fetched all there is
        {"out of descriptors", 2, 3, kEverySlow, true, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HeldAlbums held;
        const scan::Path root = held.tree().root().native() + "/";
        std::vector<scan::ListedFolder> direct;
        scan::listSubFolders(root, direct);
        scan::ReadAhead readAhead(c.start, scan::ReadAheadFor::Albums, {},
                                  held.limits(c.slowRead, c.most, c.holdAll, c.firstFails));
        WaitSeen events;
        readAhead.start(root, &events);
        // Every thread holds an album, so what comes before is fetched: the walk is handed it
        // without waiting.
        ASSERT_TRUE(within(std::chrono::seconds(20), [&] { return held.held() == (c.holdAll ? c.start : 1); }));
        if (!c.holdAll) {
            // The other thread fetches the rest (some hundred local reads), then waits for work or
            // room: no fetch begins for half a second, however loaded the machine.
            int before = -1;
            ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
                const int now = held.fetches();
                const bool still = now == before;
                before = now;
                if (!still)
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return still;
            }));
        }
        std::vector<scan::ListedFolder> through;
        auto walk = std::async(std::launch::async, [&] { scan::listSubFolders(root, through, nullptr, &readAhead); });
        EXPECT_TRUE(within(std::chrono::seconds(20), [&] { return events.waited.load(); }));
        EXPECT_EQ(readAhead.stats().threads, std::size_t(c.start));
        // The first album comes; the walk waits for the second, its thread held too.
        held.let(held.album(0));
        if (c.grownTo > std::size_t(c.start))
            EXPECT_TRUE(within(std::chrono::seconds(20), [&] { return readAhead.stats().threads == c.grownTo; }));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.let(held.album(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held.letAll();
        walk.get();
        EXPECT_EQ(readAhead.stats().threadsAtStart, std::size_t(c.start));
        EXPECT_EQ(readAhead.stats().threads, c.grownTo);
        ASSERT_EQ(through.size(), direct.size());
        for (std::size_t i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(through[i].path, direct[i].path);
            EXPECT_TRUE(through[i].files == direct[i].files);
        }
    }
}

TEST(ReadAhead, AFileTheProbeIsDoneWithIsClosedByAThread)
{
    // A close on a share is a round trip: the walk gives the file back and goes on; a thread
    // closes it, also when it has nothing else to do. Without threads it is closed at once.
    Tree tree;
    tree.file("G/A/01.mp3", 5000, QByteArray(5000, 'm'));
    for (int g = 0; g < 10; ++g) // fetches enough to weigh, all counted slow
        tree.folder("H" + std::to_string(g));
    const scan::Path file = tree.path("G/A/01.mp3");
    const scan::Path root = tree.root().native() + "/";
    scan::ReadAhead readAhead(2, scan::ReadAheadFor::Albums, {},
                              {.slowReadsToStart = 0, .slowRead = std::chrono::microseconds(0)});
    readAhead.start(root);
    std::vector<scan::ListedFolder> folders;
    scan::listSubFolders(root, folders, nullptr, &readAhead);
    ASSERT_TRUE(waitUntilOpen(file));
    readAhead.waitUntilIdle();
    std::optional<audio::AudioFile> fetched = readAhead.takeAudioFile(file, 5000);
    ASSERT_TRUE(fetched.has_value());
    readAhead.closeLater(std::move(*fetched));
    fetched.reset();
    bool closed = false;
    for (int i = 0; i < 1000 && !closed; ++i) {
        closed = !holdsOpen(file);
        if (!closed)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(closed);

    scan::ReadAhead none(1, scan::ReadAheadFor::Albums);
    audio::AudioFile opened;
    ASSERT_TRUE(opened.openAndFetch(file, 5000));
    none.closeLater(std::move(opened));
    EXPECT_FALSE(holdsOpen(file));
}
