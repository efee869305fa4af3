// ThrottledProgress: what a scan reports reaches the window at ticks, event points at most once per
// refresh interval (the first point, and the first after a new maximum, at once), with the latest
// values only, and messages are handled at ticks only; the stop flag passes through at once.

#include "app/WindowProgress.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

class Recorder : public core::ProgressObserver {
public:
    void setMaximum(int maximum) override { seen << QStringLiteral("max %1").arg(maximum); }
    void setPosition(int position) override { seen << QStringLiteral("pos %1").arg(position); }
    void setStatus(const QString &text) override { seen << QStringLiteral("status ") + text; }
    void processEvents() override { seen << QStringLiteral("events"); }
    bool stopRequested() const override { return stop; }
    void folderRead(int foldersSeen, const std::string &folder) override
    {
        seen << QStringLiteral("folder %1 %2").arg(foldersSeen).arg(QString::fromStdString(folder));
    }

    QStringList seen;
    bool stop = false;
};

constexpr qint64 kHour = 3'600'000;
constexpr int kStride = app::ThrottledProgress::kClockStride;

TEST(ThrottledProgress, TheFirstPointIsATickAndLaterOnesWithinTheIntervalPassNothing)
{
    Recorder window;
    app::ThrottledProgress scan(window, kHour);
    scan.setPosition(1);
    scan.setStatus(QStringLiteral("A"));
    EXPECT_TRUE(window.seen.isEmpty()); // held until an event point
    scan.processEvents();               // the first: shown, then events handled
    EXPECT_EQ(window.seen, (QStringList{"pos 1", "status A", "events"}));

    window.seen.clear();
    scan.setPosition(2);
    scan.setStatus(QStringLiteral("B"));
    for (int i = 0; i < 3 * kStride; ++i) {
        scan.processEvents(); // the clock is read, and says no
        scan.processEventsWhileWaiting();
    }
    EXPECT_TRUE(window.seen.isEmpty()) << window.seen.join(", ").toStdString();

    scan.flush(); // the end of the command: shown now, however soon
    scan.flush(); // and only once
    EXPECT_EQ(window.seen, (QStringList{"pos 2", "status B"}));
}

// The clock is read at every kClockStride-th event point of the scan, and at every point where
// it waits on a slow share. An interval of 0 makes every reading of the clock a tick.
TEST(ThrottledProgress, TheClockIsReadEveryStrideAndAtEveryWait)
{
    Recorder window;
    app::ThrottledProgress scan(window, 0);
    QList<int> ticks;
    for (int point = 1; point <= 3 * kStride + 1; ++point) {
        const qsizetype before = window.seen.size();
        scan.setPosition(point);
        scan.processEvents();
        if (window.seen.size() != before) {
            EXPECT_EQ(window.seen.mid(before), (QStringList{QStringLiteral("pos %1").arg(point), "events"}));
            ticks << point;
        }
    }
    EXPECT_EQ(ticks, (QList<int>{1, 1 + kStride, 1 + 2 * kStride, 1 + 3 * kStride}));

    window.seen.clear();
    scan.processEvents(); // just after a tick: not read
    for (int i = 0; i < 3; ++i)
        scan.processEventsWhileWaiting();
    EXPECT_EQ(window.seen, (QStringList{"events", "events", "events"}));
}

TEST(ThrottledProgress, ANewMaximumMakesTheNextPointATick)
{
    Recorder window;
    app::ThrottledProgress scan(window, kHour);
    scan.processEvents();
    scan.processEvents();
    scan.setMaximum(3); // at once: it sets the bar's range
    scan.setPosition(1);
    scan.processEvents(); // the next stage has begun: shown at once
    scan.setPosition(2);
    scan.processEvents();
    EXPECT_EQ(window.seen, (QStringList{"events", "max 3", "pos 1", "events"}));
}

// The walk reports each folder read; the window hears of the latest at ticks, and not at all once
// the albums are read.
TEST(ThrottledProgress, TheLatestFolderReadIsPassedOnAtTicks)
{
    Recorder window;
    app::ThrottledProgress scan(window, 0);
    scan.folderRead(1, "/m/");
    scan.processEvents();
    for (int i = 2; i <= 2 * kStride; ++i) {
        scan.folderRead(i, "/m/G" + std::to_string(i));
        if (i % 2 == 0)
            scan.processEvents(); // a folder read is no event point: the clock is read at the stride-th
    }
    EXPECT_EQ(window.seen, (QStringList{"folder 1 /m/", "events",
                                        QStringLiteral("folder %1 /m/G%1").arg(2 * kStride), "events"}));

    window.seen.clear();
    app::ThrottledProgress walk(window, kHour);
    walk.processEvents();
    walk.folderRead(7, "/m/a long folder name that does not fit in a short string");
    walk.folderRead(8, "/m/b");
    walk.processEvents(); // within the interval
    EXPECT_EQ(window.seen, QStringList{"events"});
    walk.flush();
    EXPECT_EQ(window.seen, (QStringList{"events", "folder 8 /m/b"}));

    window.seen.clear();
    walk.folderRead(9, "/m/c");
    walk.setMaximum(2); // the walk is over: the bar is a bar, not busy with the last folder
    walk.processEvents();
    walk.flush();
    EXPECT_EQ(window.seen, (QStringList{"max 2", "events"}));
}

TEST(ThrottledProgress, OnlyTheLatestValuesAreShownAndTheListIsBroughtUpToDateBeforeEvents)
{
    Recorder window;
    app::ThrottledProgress scan(window, 0);
    int listed = 0;
    scan.setBeforeEvents([&] { window.seen << QStringLiteral("rows %1").arg(++listed); });
    scan.setPosition(1);
    scan.setStatus(QStringLiteral("A"));
    scan.setPosition(2);
    scan.processEvents();
    scan.setStatus(QStringLiteral("B"));
    scan.setMaximum(5);
    scan.processEvents();
    scan.processEvents(); // nothing new, but a tick: events are handled
    EXPECT_EQ(window.seen, (QStringList{"pos 2", "status A", "rows 1", "events", "max 5", "status B", "rows 2",
                                        "events"}));
}

TEST(ThrottledProgress, TheStopFlagIsTheWindows)
{
    Recorder window;
    app::ThrottledProgress scan(window);
    EXPECT_FALSE(scan.stopRequested());
    window.stop = true;
    EXPECT_TRUE(scan.stopRequested());
}

} // namespace
