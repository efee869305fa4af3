#pragma once
// How a long command (scan, clip list, base fill) reports to the main window: the progress bar,
// the status text, pending window messages and the stop flag. The flag is set by the command's
// stop button, or by closing the window, while the command lets messages be handled.

#include "core/Progress.h"

#include <functional>

class QProgressBar;

class WindowProgress : public ProgressObserver {
public:
    WindowProgress(QProgressBar &bar, std::function<void(const QString &)> showStatus);

    void setMaximum(int maximum) override;
    void setPosition(int position) override;
    void setStatus(const QString &text) override;
    void processEvents() override;
    bool stopRequested() const override { return stopRequested_; }

    void requestStop() { stopRequested_ = true; }
    void clearStop() { stopRequested_ = false; }

private:
    QProgressBar &bar_;
    std::function<void(const QString &)> showStatus_;
    bool stopRequested_ = false;
};
