#include "app/WindowProgress.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>

WindowProgress::WindowProgress(QProgressBar &bar, std::function<void(const QString &)> showStatus)
    : bar_(bar), showStatus_(std::move(showStatus))
{
}

void WindowProgress::setMaximum(int maximum)
{
    // A range of 0 to 0 would turn the bar into a busy indicator; an empty bar is meant.
    bar_.setRange(0, std::max(maximum, 1));
}

void WindowProgress::setPosition(int position)
{
    // QProgressBar ignores values outside its range; the bar is pinned to its ends instead.
    bar_.setValue(std::clamp(position, bar_.minimum(), bar_.maximum()));
}

void WindowProgress::setStatus(const QString &text)
{
    showStatus_(text);
}

void WindowProgress::processEvents()
{
    QCoreApplication::processEvents();
}
