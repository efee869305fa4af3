// The clip listing on a slow share (slow_fs, every request 1 ms late): the probes' threads give
// the rows of the listing one clip after the other, and a stop while they are stuck in the
// kernel on a share that stopped answering ends the listing all the same.

#include "video/ClipList.h"

#include "core/Progress.h"
#include "tests/support/Clips.h"
#include "tests/support/Files.h"
#include "tests/support/SlowShare.h"
#include "video/VideoProperties.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

namespace {

core::RowListModel videoList()
{
    return core::RowListModel(core::RowListModel::videoColumns(), false);
}

class RecordingEvents : public core::ProgressObserver {
public:
    explicit RecordingEvents(const core::RowListModel &list) : list_(list) {}
    void processEvents() override { sizes.push_back(list_.size()); }
    void processEventsWhileWaiting() override {} // a wait may well be long on a loaded machine
    std::vector<int> sizes;

private:
    const core::RowListModel &list_;
};

class ClipShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString kinds = work_.filePath(QStringLiteral("kinds"));
        QDir().mkpath(kinds);
        const struct {
            const char *name;
            QStringList codec;
        } clips[] = {
            {"xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID"}},
            {"h264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
            {"mpeg2.mpg", {"-c:v", "mpeg2video", "-f", "vob"}},
        };
        QStringList sources;
        for (const auto &clip : clips) {
            const QString file = kinds + QLatin1Char('/') + QString::fromLatin1(clip.name);
            ASSERT_TRUE(testsupport::makeClip(file, clip.codec, QStringLiteral("64x48"))) << clip.name;
            sources << file;
        }
        source_ = work_.filePath(QStringLiteral("clips"));
        for (int folder = 0; folder < 4; ++folder) {
            const QString dir = source_ + QStringLiteral("/Folder %1").arg(folder);
            QDir().mkpath(dir);
            for (int copy = 0; copy < 15; ++copy) {
                const QString from = sources[(folder + copy) % sources.size()];
                ASSERT_TRUE(QFile::copy(from, dir + QStringLiteral("/%1 %2").arg(copy, 2, 10, QLatin1Char('0'))
                                                      .arg(QFileInfo(from).fileName())));
            }
        }
        ASSERT_TRUE(testsupport::writeBytes(source_ + QStringLiteral("/Folder 2/notes.txt"), "not a clip\n"));
        core::RowListModel list = videoList();
        RecordingEvents events(list);
        video::VideoProperties info;
        video::addClips(scan::nativePath(source_), list, info, &events, 1);
        local_ = list.rows();
        localEvents_ = events.sizes;
        ASSERT_EQ(local_.size(), 61);
        mountPoint_ = work_.filePath(QStringLiteral("share"));
    }

    QTemporaryDir work_;
    QString source_;
    QString mountPoint_;
    QVector<core::VideoRow> local_;
    std::vector<int> localEvents_;
};

TEST_F(ClipShareTest, SameRowsOneClipAfterTheOtherAndOnThreads)
{
    for (const int jobs : {1, 8, 3}) {
        const testsupport::SlowShare share(source_, mountPoint_);
        ASSERT_TRUE(share.mounted());
        core::RowListModel list = videoList();
        RecordingEvents events(list);
        video::VideoProperties info;
        const scan::ReadAheadLimits atOnce{.slowReadsToStart = 0};
        video::addClips(scan::nativePath(mountPoint_), list, info, &events, jobs, jobs == 3 ? atOnce : scan::ReadAheadLimits{});
        EXPECT_EQ(list.rows(), local_) << jobs;
        EXPECT_EQ(events.sizes, localEvents_) << jobs;
    }
}

// Stops the share's server once the first row is in, so that the threads' reads get no answer,
// and asks for the stop once the listing has waited for them.
class FreezingEvents : public core::ProgressObserver {
public:
    FreezingEvents(const core::RowListModel &list, pid_t server) : list_(list), server_(server) {}
    void processEvents() override
    {
        if (!frozen && list_.size() >= 1)
            frozen = ::kill(server_, SIGSTOP) == 0;
    }
    void processEventsWhileWaiting() override { waited = true; }
    bool stopRequested() const override { return waited; }
    bool frozen = false;
    bool waited = false;

private:
    const core::RowListModel &list_;
    pid_t server_;
};

TEST_F(ClipShareTest, StopEndsTheListingWhileThreadsAreStuckInTheKernel)
{
    const testsupport::SlowShare share(source_, mountPoint_);
    ASSERT_TRUE(share.mounted());
    const auto server = static_cast<pid_t>(share.serverProcess());
    core::RowListModel list = videoList();
    FreezingEvents events(list, server);
    video::VideoProperties info;
    video::addClips(scan::nativePath(mountPoint_), list, info, &events, 8);
    // Let the server answer again, so that the threads left in their reads end.
    ::kill(server, SIGCONT);
    ASSERT_TRUE(events.frozen);
    EXPECT_TRUE(events.waited);
    ASSERT_GE(list.size(), 1);
    EXPECT_LT(list.size(), local_.size());
    EXPECT_EQ(list.rows(), local_.mid(0, list.size()));
}

} // namespace
