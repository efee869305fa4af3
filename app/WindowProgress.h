#pragma once
// How a long command (scan, clip list, base fill) reports to the main window: the progress bar,
// the status text, pending window messages and the stop flag. The flag is set by the command's
// stop button, or by closing the window, while the command lets messages be handled.

#include "core/Progress.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QProgressBar;

namespace app {

class WindowProgress : public core::ProgressObserver {
public:
    WindowProgress(QProgressBar &bar, std::function<void(const QString &)> showStatus);

    void setMaximum(int maximum) override;
    void setPosition(int position) override;
    void setStatus(const QString &text) override;
    void processEvents() override;
    bool stopRequested() const override { return stopRequested_; }
    // During a walk the bar is busy (it cannot know how far the walk has got) and the status
    // gives the folders seen and the folder just read, at most every 50 ms.
    void folderRead(int foldersSeen, const std::string &folder) override;

    void requestStop() { stopRequested_ = true; }
    void clearStop() { stopRequested_ = false; }

private:
    QProgressBar &bar_;
    std::function<void(const QString &)> showStatus_;
    bool stopRequested_ = false;
    QElapsedTimer sinceWalkShown_;
};

// A scan moves the bar and changes the status text for every folder and reaches an event point for
// every entry of every folder it reads, thousands of times a second; painting or even asking the
// event loop each time would cost more than reading the folders. This observer keeps the latest
// position and status text and, at most every kRefreshInterval, at one of the command's event points
// (a tick), passes them on to `target` and then lets messages be handled: still more often than the
// eye can follow, and a stop button pressed is seen within a tick. The first event point is a tick,
// and so is the first after setMaximum(), so that the window shows at once that a command, or its
// next stage, has begun. The stop flag is the target's and is passed through at once.
class ThrottledProgress : public core::ProgressObserver {
public:
    static constexpr qint64 kRefreshInterval = 50; // milliseconds
    // The clock is read at one event point in this many: some points follow each other within
    // nanoseconds (the entries of a folder), and reading the clock at each would cost more than
    // what they do. Waits on a slow share are long, so there it is read every time.
    static constexpr int kClockStride = 16;

    explicit ThrottledProgress(core::ProgressObserver &target, qint64 intervalMilliseconds = kRefreshInterval)
        : target_(target), interval_(intervalMilliseconds)
    {
    }

    void setMaximum(int maximum) override;
    void setPosition(int position) override;
    void setStatus(const QString &text) override;
    void processEvents() override;
    void processEventsWhileWaiting() override;
    bool stopRequested() const override { return target_.stopRequested(); }
    // The latest folder is passed on at the next tick, as the position and the status text are.
    void folderRead(int foldersSeen, const std::string &folder) override;

    // Called at every tick before messages are handled, after the bar and the text are brought
    // up to date: the window puts the rows the scan made since the last tick into its list here.
    void setBeforeEvents(std::function<void()> beforeEvents) { beforeEvents_ = std::move(beforeEvents); }

    // Passes on the latest folder read, position and status text now; the command calls it when
    // it ends, before it writes its final status.
    void flush();

private:
    bool tickDue(bool readClock);
    void tick();

    core::ProgressObserver &target_;
    qint64 interval_;
    std::optional<int> pendingPosition_;
    std::optional<QString> pendingStatus_;
    int foldersSeen_ = 0;
    bool folderPending_ = false;
    std::string pendingFolder_; // its buffer is reused: the walk reports every folder
    std::function<void()> beforeEvents_;
    QElapsedTimer sinceTick_;
    bool due_ = true; // the first event point is a tick
    int uncheckedPoints_ = 0;
};

} // namespace app
