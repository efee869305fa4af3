// ThrottledProgress: what a scan reports reaches the window at its event points, at most once per
// refresh interval, the latest values only; event handling and the stop flag pass through at once.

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

    QStringList seen;
    bool stop = false;
};

constexpr qint64 kHour = 3'600'000;

TEST(ThrottledProgress, ShowsTheFirstChangeAtOnceAndHoldsTheNextUntilTheIntervalIsOver)
{
    Recorder window;
    app::ThrottledProgress scan(window, kHour);
    scan.setMaximum(3);   // at once: it sets the bar's range
    scan.processEvents(); // nothing to show yet
    scan.setPosition(1);
    scan.setStatus(QStringLiteral("A"));
    EXPECT_EQ(window.seen, (QStringList{"max 3", "events"})); // held until an event point
    scan.processEvents();                                     // the first change shows at once
    scan.setPosition(2);
    scan.setStatus(QStringLiteral("B"));
    scan.processEvents(); // within the interval: held, while events are still handled
    EXPECT_EQ(window.seen, (QStringList{"max 3", "events", "pos 1", "status A", "events", "events"}));

    window.seen.clear();
    scan.setPosition(0);
    scan.setStatus(QStringLiteral("C"));
    scan.flush(); // the end of the command: shown now, however soon
    scan.flush(); // and only once
    EXPECT_EQ(window.seen, (QStringList{"pos 0", "status C"}));
}

TEST(ThrottledProgress, OnlyTheLatestValuesAreShown)
{
    Recorder window;
    app::ThrottledProgress scan(window, 0); // every event point is due
    scan.setPosition(1);
    scan.setStatus(QStringLiteral("A"));
    scan.setPosition(2);
    scan.processEvents();
    scan.setStatus(QStringLiteral("B"));
    scan.processEvents();
    EXPECT_EQ(window.seen, (QStringList{"pos 2", "status A", "events", "status B", "events"}));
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
