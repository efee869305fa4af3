// The clip listing with its probes on threads: the same rows, in the same order, with the same
// events and stops as one clip after the other.

#include "video/ClipList.h"

#include "core/Progress.h"
#include "core/platform/Files.h"
#include "tests/support/Clips.h"
#include "tests/support/Files.h"
#include "video/ClipProbes.h"
#include "video/VideoProperties.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>

namespace {

core::RowListModel videoList()
{
    return core::RowListModel(core::RowListModel::videoColumns(), false);
}

// Records how many rows the list held each time events were handled.
// Waits on a thread are left out: on a loaded machine one may last long enough to let events
// through, which a listing on a working disk never needs.
class RecordingEvents : public core::ProgressObserver {
public:
    explicit RecordingEvents(const core::RowListModel &list) : list_(list) {}
    void processEvents() override { sizes.push_back(list_.size()); }
    void processEventsWhileWaiting() override {}
    std::vector<int> sizes;

private:
    const core::RowListModel &list_;
};

// Asks for the stop once the list holds `rows` rows, as closing the window does.
class StoppingEvents : public core::ProgressObserver {
public:
    StoppingEvents(const core::RowListModel &list, int rows) : list_(list), rows_(rows) {}
    void processEvents() override { stop_ = stop_ || list_.size() >= rows_; }
    bool stopRequested() const override { return stop_; }

private:
    const core::RowListModel &list_;
    int rows_;
    bool stop_ = false;
};

// The clips whose probes the threads began, in any order, from any thread.
struct ProbeLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;

    void add(const scan::Path &file)
    {
        const std::lock_guard lock(mutex);
        paths.push_back(file.native());
        changed.notify_all();
    }
    std::size_t count()
    {
        const std::lock_guard lock(mutex);
        return paths.size();
    }
};

// Clips of several kinds, pictures, audio, text, an empty, a damaged and a sparse huge file and
// a FIFO named as a clip, spread over folders: made once for the suite, as making clips is the slow part.
class ClipProbesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root_ = std::make_unique<QTemporaryDir>();
        const QString kinds = root_->filePath(QStringLiteral("kinds"));
        QDir().mkpath(kinds);
        const struct {
            const char *name;
            QStringList codec;
        } clips[] = {
            {"xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID"}},
            {"h264.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
            // No frame size in the headers: the stream is analysed.
            {"mpeg2.mpg", {"-c:v", "mpeg2video", "-f", "vob"}},
            {"mjpeg.avi", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}},
            {"wmv2.wmv", {"-c:v", "wmv2", "-f", "asf"}},
            {"cover.jpg", {}},
        };
        for (const auto &clip : clips) {
            const QString file = kinds + QLatin1Char('/') + QString::fromLatin1(clip.name);
            const bool picture = QString::fromLatin1(clip.name).endsWith(QLatin1String(".jpg"));
            ASSERT_TRUE(testsupport::makeClip(file, clip.codec, QStringLiteral("64x48"), QStringLiteral("2"),
                                              picture ? 1 : 4))
                << clip.name;
            sources_.push_back(file);
        }
        const QString song = kinds + QStringLiteral("/song.mp3");
        ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame"}, song));
        sources_.push_back(song);

        // Copies under new names, so that the threads meet every kind in every position.
        folder_ = root_->filePath(QStringLiteral("clips"));
        for (int group = 0; group < 6; ++group) {
            const QString dir = folder_ + QStringLiteral("/Group %1").arg(group);
            QDir().mkpath(dir);
            for (int copy = 0; copy < 8; ++copy) {
                const QString source = sources_[std::size_t(group + copy) % sources_.size()];
                ASSERT_TRUE(QFile::copy(source, dir + QStringLiteral("/%1 %2").arg(copy).arg(QFileInfo(source).fileName())));
            }
        }
        ASSERT_TRUE(testsupport::writeBytes(folder_ + QStringLiteral("/Group 1/empty.avi"), {}));
        ASSERT_TRUE(testsupport::writeBytes(folder_ + QStringLiteral("/Group 2/notes.nfo"),
                                            "\x1b[1;31m ansi art \x1b[0m\r\n"));
        // A clip cut short after its first kilobyte, and one with its header bytes overwritten.
        QByteArray whole = testsupport::readBytes(sources_[0]);
        ASSERT_TRUE(testsupport::writeBytes(folder_ + QStringLiteral("/Group 3/cut.avi"), whole.left(1024)));
        whole.replace(8, 64, QByteArray(64, '\xff'));
        ASSERT_TRUE(testsupport::writeBytes(folder_ + QStringLiteral("/Group 3/damaged.avi"), whole));
        ASSERT_TRUE(testsupport::makeSparseFile(folder_ + QStringLiteral("/Group 4/huge.mkv"),
                                                testsupport::readBytes(sources_[1]), 3221225472LL));
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder_ + QStringLiteral("/Group 5/pipe.avi")).constData(), 0644), 0);

        // The rows one clip after the other, everything on the listing's thread.
        sequential_ = std::make_unique<QVector<core::VideoRow>>();
        core::RowListModel list = videoList();
        RecordingEvents events(list);
        video::VideoProperties info;
        video::addClips(folder(), list, info, &events, 1);
        *sequential_ = list.rows();
        sequentialEvents_ = events.sizes;
    }
    static void TearDownTestSuite()
    {
        sequential_.reset();
        root_.reset();
        sources_.clear();
    }

    static scan::Path folder() { return scan::nativePath(folder_); }
    static const QVector<core::VideoRow> &sequential() { return *sequential_; }

    static std::unique_ptr<QTemporaryDir> root_;
    static std::vector<QString> sources_;
    static QString folder_;
    static std::unique_ptr<QVector<core::VideoRow>> sequential_;
    static std::vector<int> sequentialEvents_;
};
std::unique_ptr<QTemporaryDir> ClipProbesTest::root_;
std::vector<QString> ClipProbesTest::sources_;
QString ClipProbesTest::folder_;
std::unique_ptr<QVector<core::VideoRow>> ClipProbesTest::sequential_;
std::vector<int> ClipProbesTest::sequentialEvents_;

TEST_F(ClipProbesTest, SequentialRowsReadEveryKind)
{
    // What the other tests compare with is itself right: real properties, empty ones for what is
    // no clip, in listing order.
    ASSERT_EQ(sequential().size(), 6 * 8 + 5); // a FIFO is no file, and not listed
    std::set<QString> frames;
    for (const core::VideoRow &row : sequential())
        frames.insert(row.cells[1]);
    EXPECT_TRUE(frames.contains(QStringLiteral("64x48")));
    EXPECT_TRUE(frames.contains(QStringLiteral("0x0")));
    const auto named = [&](const char *name) {
        for (const core::VideoRow &row : sequential())
            if (row.name == QString::fromLatin1(name))
                return row;
        return core::VideoRow{};
    };
    EXPECT_EQ(named("0 xvid.avi").cells.mid(1), QStringList({"64x48", "00:02", "XVID MPEG-4"}));
    EXPECT_EQ(named("cut.avi").cells, QStringList({"1", "0x0", "", ""}));
    EXPECT_EQ(named("huge.mkv").cells.mid(0, 2), QStringList({"3073", "64x48"}));
    EXPECT_TRUE(named("pipe.avi").name.isEmpty());
    EXPECT_EQ(sequential().front().name, QStringLiteral("0 xvid.avi"));
}

TEST_F(ClipProbesTest, SameRowsAndEventsWithThreads)
{
    const scan::ReadAheadLimits atOnce{.slowReadsToStart = 0};
    const scan::ReadAheadLimits never{}; // a local disk: the listing's read-ahead never starts
    const struct {
        int jobs;
        std::size_t ahead;
        const scan::ReadAheadLimits *limits;
    } cases[] = {
        {2, 0, &never}, {3, 1, &never}, {8, 0, &never}, {64, 0, &never},
        // Sizes fetched ahead with the listing are passed to the probes.
        {2, 0, &atOnce}, {8, 3, &atOnce}, {16, 0, &atOnce},
    };
    for (const auto &entry : cases) {
        core::RowListModel list = videoList();
        RecordingEvents events(list);
        video::VideoProperties info;
        const video::ClipProbeLimits probeLimits{.ahead = entry.ahead};
        EXPECT_EQ(video::addClips(folder(), list, info, &events, entry.jobs, *entry.limits, nullptr, probeLimits),
                  folder() / "Group 0")
            << entry.jobs;
        EXPECT_EQ(list.rows(), sequential()) << entry.jobs << " " << entry.ahead;
        EXPECT_EQ(events.sizes, sequentialEvents_) << entry.jobs << " " << entry.ahead;
    }
}

// Counts the rows added, for the threads to read.
class CountingEvents : public core::ProgressObserver {
public:
    explicit CountingEvents(const core::RowListModel &list) : list_(list) {}
    void processEvents() override { rows = list_.size(); }
    std::atomic<int> rows{0};

private:
    const core::RowListModel &list_;
};

TEST_F(ClipProbesTest, ThreadsProbeEveryClipOnceWithinTheirBound)
{
    std::vector<scan::Path> files;
    scan::listFiles(folder(), files);
    ASSERT_EQ(files.size(), std::size_t(sequential().size()));
    for (const std::size_t ahead : {std::size_t(1), std::size_t(5)}) {
        auto log = std::make_shared<ProbeLog>();
        auto beyond = std::make_shared<std::atomic<int>>(0);
        core::RowListModel list = videoList();
        CountingEvents events(list);
        const video::ClipProbeLimits probeLimits{
            .ahead = ahead, .beforeProbe = [log, beyond, &files, &events, ahead](const scan::Path &file) {
                log->add(file);
                const auto index = std::size_t(std::find(files.begin(), files.end(), file) - files.begin());
                // Given once the listing had taken all but `ahead` of the clips before it.
                if (index >= std::size_t(events.rows.load()) + ahead)
                    ++*beyond;
            }};
        video::VideoProperties info;
        video::addClips(folder(), list, info, &events, 4, {}, nullptr, probeLimits);
        EXPECT_EQ(list.rows(), sequential()) << ahead;
        // Every clip once, none read by the listing itself.
        std::set<std::string> probed(log->paths.begin(), log->paths.end()), listed;
        for (const scan::Path &file : files)
            listed.insert(file.native());
        EXPECT_EQ(log->paths.size(), files.size()) << ahead;
        EXPECT_EQ(probed, listed) << ahead;
        EXPECT_EQ(beyond->load(), 0) << ahead;
    }
}

TEST_F(ClipProbesTest, RowsKeepTheListingOrderWhenProbesEndOutOfOrder)
{
    // The first clip's probe waits until every other clip's probe has begun, so every later row
    // is read before the first.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int others = 0;
    };
    auto gate = std::make_shared<Gate>();
    const int clips = sequential().size();
    const std::string first = sequential().front().name.toStdString();
    const video::ClipProbeLimits probeLimits{
        .ahead = std::size_t(clips), .beforeProbe = [gate, first, clips](const scan::Path &file) {
            std::unique_lock lock(gate->mutex);
            if (file.filename().native() != first) {
                ++gate->others;
                gate->changed.notify_all();
                return;
            }
            gate->changed.wait(lock, [&] { return gate->others == clips - 1; });
        }};
    core::RowListModel list = videoList();
    RecordingEvents events(list);
    video::VideoProperties info;
    video::addClips(folder(), list, info, &events, 3, {}, nullptr, probeLimits);
    EXPECT_EQ(gate->others, clips - 1);
    EXPECT_EQ(list.rows(), sequential());
}

TEST_F(ClipProbesTest, StopEndsTheListingAfterThatClipAndDropsWhatIsQueued)
{
    for (const int jobs : {2, 8}) {
        auto log = std::make_shared<ProbeLog>();
        const std::size_t ahead = 4;
        const video::ClipProbeLimits probeLimits{.ahead = ahead,
                                                 .beforeProbe = [log](const scan::Path &file) { log->add(file); }};
        core::RowListModel list = videoList();
        StoppingEvents events(list, 3);
        video::VideoProperties info;
        video::addClips(folder(), list, info, &events, jobs, {}, nullptr, probeLimits);
        EXPECT_EQ(list.rows(), sequential().mid(0, 3)) << jobs;
        // The clips given to the threads, at most `ahead` past the last row taken; nothing after the stop.
        const std::size_t probed = log->count();
        EXPECT_GE(probed, std::size_t(3)) << jobs;
        EXPECT_LE(probed, 2 + ahead) << jobs;
    }
}

TEST_F(ClipProbesTest, ClipAThreadFailsOnIsReadByTheListingItself)
{
    // A thread's read failing for a reason of its own (an I/O error, no memory, no descriptors
    // left) says nothing about the clip: the listing reads it itself and gets the same row.
    const std::string failing = "3 mjpeg.avi";
    const struct {
        const char *what;
        std::function<void(const scan::Path &)> fail;
        bool threadsStop; // out of descriptors: the threads leave the rest to the listing
    } cases[] = {
        {"EIO", [](const scan::Path &file) { throw core::platform::ReadFailure(file, EIO); }, false},
        {"no memory", [](const scan::Path &) { throw std::bad_alloc(); }, false},
        {"EMFILE", [](const scan::Path &file) { throw core::platform::ReadFailure(file, EMFILE); }, true},
    };
    for (const auto &entry : cases) {
        auto log = std::make_shared<ProbeLog>();
        auto failed = std::make_shared<std::atomic<int>>(-1);
        const video::ClipProbeLimits probeLimits{
            .ahead = 2, .beforeProbe = [&entry, log, failed, failing](const scan::Path &file) {
                log->add(file);
                if (file.filename().native() == failing) {
                    failed->store(int(log->count()));
                    entry.fail(file);
                }
            }};
        core::RowListModel list = videoList();
        video::VideoProperties info;
        video::addClips(folder(), list, info, nullptr, 2, {}, nullptr, probeLimits);
        EXPECT_EQ(list.rows(), sequential()) << entry.what;
        ASSERT_GT(failed->load(), 0) << entry.what;
        if (entry.threadsStop)
            // At most the one the other thread had begun came after it.
            EXPECT_LE(log->count(), std::size_t(failed->load()) + 1) << entry.what;
        else
            EXPECT_EQ(log->count(), std::size_t(sequential().size())) << entry.what;
    }
}

// Lets the user stop once a wait for a thread has lasted, as the window's stop button does.
class StopWhileWaiting : public core::ProgressObserver {
public:
    void processEventsWhileWaiting() override { ++waits; }
    bool stopRequested() const override { return waits > 0; }
    int waits = 0;
};

TEST_F(ClipProbesTest, StopDoesNotWaitForAThreadThatDoesNotComeBack)
{
    // A probe that never returns, as a read on a share that stopped answering, until let go.
    struct Stuck {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool left = false;
    };
    auto stuck = std::make_shared<Stuck>();
    const std::string name = sequential()[5].name.toStdString();
    const video::ClipProbeLimits probeLimits{.beforeProbe = [stuck, name](const scan::Path &file) {
        if (file.filename().native() != name)
            return;
        std::unique_lock lock(stuck->mutex);
        stuck->entered = true;
        stuck->changed.notify_all();
        stuck->changed.wait(lock, [&] { return stuck->released; });
        stuck->left = true;
        stuck->changed.notify_all();
    }};
    core::RowListModel list = videoList();
    StopWhileWaiting events;
    video::VideoProperties info;
    video::addClips(folder(), list, info, &events, 4, {}, nullptr, probeLimits);
    EXPECT_EQ(list.rows(), sequential().mid(0, 5));
    EXPECT_GT(events.waits, 0);

    // The thread was left in its probe, and ends once it comes back.
    std::unique_lock lock(stuck->mutex);
    EXPECT_TRUE(stuck->entered);
    EXPECT_FALSE(stuck->left);
    stuck->released = true;
    stuck->changed.notify_all();
    stuck->changed.wait(lock, [&] { return stuck->left; });
}

TEST_F(ClipProbesTest, NoThreadsToBeHadLeavesEveryClipToTheListing)
{
    const struct {
        const char *what;
        int threadsMade; // before std::thread fails
    } cases[] = {{"none", 0}, {"one", 1}};
    for (const auto &entry : cases) {
        auto made = std::make_shared<int>(0);
        const video::ClipProbeLimits probeLimits{.beforeThread = [made, &entry] {
            if ((*made)++ == entry.threadsMade)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }};
        core::RowListModel list = videoList();
        RecordingEvents events(list);
        video::VideoProperties info;
        video::addClips(folder(), list, info, &events, 8, {}, nullptr, probeLimits);
        EXPECT_EQ(list.rows(), sequential()) << entry.what;
        EXPECT_EQ(events.sizes, sequentialEvents_) << entry.what;
    }
}

TEST_F(ClipProbesTest, ThreadsOnlyWhereTheDescriptorLimitLeavesRoomForThem)
{
    // Sixteen descriptors are left to the rest of the program, one is each probing thread's.
    const struct {
        std::size_t left;
        bool threads;
    } cases[] = {{16, false}, {16 + 1, false}, {16 + 2, true}, {16 + 4, true}};
    for (const auto &entry : cases) {
        const auto listWithFewDescriptors = [&] {
            auto probes = std::make_shared<std::atomic<int>>(0);
            const video::ClipProbeLimits probeLimits{.beforeProbe = [probes](const scan::Path &) { ++*probes; }};
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_cur - core::platform::descriptorsLeft() + entry.left;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            core::RowListModel list = videoList();
            video::VideoProperties info;
            video::addClips(folder(), list, info, nullptr, 8, {}, nullptr, probeLimits);
            const bool probedOnThreads = probes->load() == int(sequential().size());
            ::_exit(list.rows() == sequential() && probedOnThreads == entry.threads
                            && (entry.threads || probes->load() == 0)
                        ? 0
                        : 1);
        };
        EXPECT_EXIT(listWithFewDescriptors(), ::testing::ExitedWithCode(0), "") << entry.left;
    }
}

} // namespace
