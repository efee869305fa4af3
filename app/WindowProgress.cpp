#include "app/WindowProgress.h"

#include <QCoreApplication>
#include <QFile>
#include <QProgressBar>

#include <algorithm>
#include <utility>

namespace app {

WindowProgress::WindowProgress(QProgressBar &bar, std::function<void(const QString &)> showStatus)
    : bar_(bar), showStatus_(std::move(showStatus))
{
}

void WindowProgress::setMaximum(int maximum)
{
    // A range of 0 to 0 would turn the bar into a busy indicator; an empty bar is meant.
    bar_.setRange(0, std::max(maximum, 1));
    sinceWalkShown_.invalidate();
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

void WindowProgress::folderRead(int foldersSeen, const std::string &folder)
{
    if (sinceWalkShown_.isValid() && sinceWalkShown_.elapsed() < 50)
        return;
    sinceWalkShown_.start();
    bar_.setRange(0, 0);
    showStatus_(QStringLiteral(" Подождите, идёт поиск файлов... Папок: %1, %2")
                        .arg(foldersSeen)
                        .arg(QFile::decodeName(QByteArray::fromStdString(folder))));
}

void WindowProgress::processEvents()
{
    QCoreApplication::processEvents();
}

void ThrottledProgress::setPosition(int position)
{
    pendingPosition_ = position;
}

void ThrottledProgress::setStatus(const QString &text)
{
    pendingStatus_ = text;
}

// The window can only paint while events are handled, so this is where the bar and the text are
// brought up to date, both together.
void ThrottledProgress::processEvents()
{
    if (!sinceRefresh_.isValid() || sinceRefresh_.elapsed() >= interval_)
        flush();
    target_.processEvents();
}

void ThrottledProgress::flush()
{
    if (!pendingPosition_ && !pendingStatus_)
        return; // nothing new: the next change is shown at once
    if (pendingPosition_)
        target_.setPosition(*std::exchange(pendingPosition_, std::nullopt));
    if (pendingStatus_)
        target_.setStatus(*std::exchange(pendingStatus_, std::nullopt));
    sinceRefresh_.start();
}

} // namespace app
