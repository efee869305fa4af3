// The read-ahead on a share that answers every request 1 ms late (slow_fs): the pool starts at
// its configured size and grows while the walk waits on it, never past 64 threads or what the
// descriptor limit leaves, and the rows are those of a scan without threads.

#include "core/Progress.h"
#include "scan/AlbumScan.h"
#include "scan/FolderProbe.h"
#include "scan/ReadAhead.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Locale.h"
#include "tests/support/ScanTree.h"
#include "tests/support/SlowShare.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>

using testsupport::kMB;
using testsupport::Tree;

namespace {

struct Scanned {
    QVector<core::MusicRow> rows;
    scan::ReadAhead::Stats stats;
};

const scan::AlbumOptions kAllOptions{.upperCase = true, .year = true, .artistAlbum = true};

Scanned scanOf(const scan::Path &root, int jobs)
{
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    core::ProgressObserver events;
    scan::FolderTagProbe probe(&events);
    scan::ScanRequest request;
    request.root = root;
    request.settings.readAheadJobs = jobs;
    request.options = [] { return kAllOptions; };
    Scanned scanned;
    request.statsOut = &scanned.stats;
    scan::scanCollection(request, probe, list, events);
    scanned.rows = list.rows();
    return scanned;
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

// 120 albums in 4 groups, each with tracks of its own (one a tagged MP3) and a cover; every test
// scans a fresh mount, so that none finds what another left in the kernel's caches.
class ReadAheadShare : public testsupport::RussianLocale {
protected:
    static void SetUpTestSuite()
    {
        tree_ = new Tree;
        const scan::Path mp3 = tree_->path(".sources/01.mp3");
        std::filesystem::create_directories(mp3.parent_path());
        ASSERT_TRUE(testsupport::makeMp3(mp3, {.artist = "Artist", .album = "Album", .genre = "Rock", .year = "1999"}));
        for (int a = 0; a < 120; ++a) {
            const std::string album = "G" + std::to_string(a % 4) + "/A" + std::to_string(100 + a) + "/";
            std::filesystem::create_directories(tree_->path(album));
            std::filesystem::copy_file(mp3, tree_->path(album + "01.mp3"));
            for (int t = 2; t <= 6; ++t)
                tree_->file(album + "0" + std::to_string(t) + ".mp3", 3 * kMB + std::uint64_t(a));
            tree_->file(album + "cover.jpg", 30000);
        }
        std::filesystem::remove_all(tree_->path(".sources"));
        direct_ = new Scanned(scanOf(tree_->root(), 1));
        ASSERT_EQ(direct_->rows.size(), 120);
    }
    static void TearDownTestSuite()
    {
        delete direct_;
        delete tree_;
        direct_ = nullptr;
        tree_ = nullptr;
    }
    void SetUp() override
    {
        share_ = std::make_unique<testsupport::SlowShare>(QString::fromStdString(tree_->root().native()),
                                                          work_.filePath(QStringLiteral("share")));
        ASSERT_TRUE(share_->mounted());
    }
    scan::Path mounted() const { return scan::nativePath(work_.filePath(QStringLiteral("share"))); }

    void expectDirectRows(const Scanned &scanned) const
    {
        ASSERT_EQ(scanned.rows.size(), direct_->rows.size());
        for (qsizetype i = 0; i < scanned.rows.size(); ++i)
            EXPECT_EQ(scanned.rows[i], direct_->rows[i]) << "row " << i;
    }

    static Tree *tree_;
    static Scanned *direct_;
    QTemporaryDir work_;
    std::unique_ptr<testsupport::SlowShare> share_;
};

Tree *ReadAheadShare::tree_ = nullptr;
Scanned *ReadAheadShare::direct_ = nullptr;

} // namespace

TEST_F(ReadAheadShare, ThePoolGrowsFromItsStart)
{
    // The default: the threads start after the walk's first slow reads, eight of them.
    const Scanned scanned = scanOf(mounted(), 8);
    expectDirectRows(scanned);
    EXPECT_EQ(scanned.stats.threadsAtStart, 8u);
    EXPECT_GT(scanned.stats.threads, 8u);
    EXPECT_LE(scanned.stats.threads, std::size_t(scan::kMaxReadAheadJobs));
    EXPECT_GT(scanned.stats.mostFetching, 8u);
}

TEST_F(ReadAheadShare, NeverPastTheMost)
{
    // Started near the most, the pool may grow to it and no further. Whether it grows at all here
    // depends on how busy sixty threads keep the share (a sanitizer build once did not); the step
    // from 63 to 64 and no further is the growth tests' own.
    const Scanned scanned = scanOf(mounted(), scan::kMaxReadAheadJobs - 4);
    expectDirectRows(scanned);
    EXPECT_EQ(scanned.stats.threadsAtStart, std::size_t(scan::kMaxReadAheadJobs - 4));
    EXPECT_LE(scanned.stats.threads, std::size_t(scan::kMaxReadAheadJobs));
}

TEST_F(ReadAheadShare, NeverPastWhatTheDescriptorsLeave)
{
    // 40 free: 16 for the program, 24 shared out as 12 threads and 12 files held.
    const DescriptorLimit limit(DescriptorLimit::openNow() + 40);
    const Scanned scanned = scanOf(mounted(), 8);
    expectDirectRows(scanned);
    EXPECT_GT(scanned.stats.threads, 8u);
    EXPECT_LE(scanned.stats.threads, 12u);
    EXPECT_LE(scanned.stats.threads + scanned.stats.mostFilesHeld, 24u);
}
