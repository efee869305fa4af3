#pragma once
// How a long command (scan, clip list, base fill) reports to the main window: the progress bar,
// the status text, pending window messages and the stop flag. The flag is set by the command's
// stop button, or by closing the window, while the command lets messages be handled.

#include "core/Progress.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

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

// A scan moves the bar and changes the status text for every folder, thousands of times a second;
// painting each would cost far more than reading the folder. This observer keeps the latest
// position and status text and passes them on to `target` at the command's event points, at most
// every kRefreshInterval (and at once on flush()), still more often than the eye can follow. It
// lets messages be handled at every point the command offers; the stop flag is the target's.
class ThrottledProgress : public core::ProgressObserver {
public:
    static constexpr qint64 kRefreshInterval = 50; // milliseconds

    explicit ThrottledProgress(core::ProgressObserver &target, qint64 intervalMilliseconds = kRefreshInterval)
        : target_(target), interval_(intervalMilliseconds)
    {
    }

    void setMaximum(int maximum) override { target_.setMaximum(maximum); }
    void setPosition(int position) override;
    void setStatus(const QString &text) override;
    void processEvents() override;
    bool stopRequested() const override { return target_.stopRequested(); }
    // Thinned out by the target itself.
    void folderRead(int foldersSeen, const std::string &folder) override { target_.folderRead(foldersSeen, folder); }

    // Passes on the latest position and status text now; the command calls it when it ends,
    // before it writes its final status.
    void flush();

private:
    core::ProgressObserver &target_;
    qint64 interval_;
    std::optional<int> pendingPosition_;
    std::optional<QString> pendingStatus_;
    QElapsedTimer sinceRefresh_;
};

} // namespace app
