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

void ThrottledProgress::setMaximum(int maximum)
{
    // A new stage: the walk's folders are not shown over its bar.
    folderPending_ = false;
    target_.setMaximum(maximum);
    due_ = true;
}

void ThrottledProgress::setPosition(int position)
{
    pendingPosition_ = position;
}

void ThrottledProgress::setStatus(const QString &text)
{
    pendingStatus_ = text;
}

bool ThrottledProgress::tickDue(bool readClock)
{
    if (!due_ && (readClock || ++uncheckedPoints_ >= kClockStride)) {
        uncheckedPoints_ = 0;
        due_ = !sinceTick_.isValid() || sinceTick_.elapsed() >= interval_;
    }
    return due_;
}

// The window can only paint while events are handled, so this is where the bar, the text and
// the list are brought up to date, all together.
void ThrottledProgress::tick()
{
    due_ = false;
    uncheckedPoints_ = 0;
    flush();
    // Started after the target has shown what is new, so that its own spacing of the walk's
    // texts (at most one per interval) never drops one of these; and before events are handled,
    // so that a tick that lasts long makes the next event point one.
    sinceTick_.start();
    if (beforeEvents_)
        beforeEvents_();
    target_.processEvents();
}

void ThrottledProgress::processEvents()
{
    if (tickDue(false))
        tick();
}

void ThrottledProgress::processEventsWhileWaiting()
{
    if (tickDue(true))
        tick();
}

void ThrottledProgress::folderRead(int foldersSeen, const std::string &folder)
{
    foldersSeen_ = foldersSeen;
    pendingFolder_.assign(folder);
    folderPending_ = true;
}

void ThrottledProgress::flush()
{
    if (std::exchange(folderPending_, false))
        target_.folderRead(foldersSeen_, pendingFolder_);
    if (pendingPosition_)
        target_.setPosition(*std::exchange(pendingPosition_, std::nullopt));
    if (pendingStatus_)
        target_.setStatus(*std::exchange(pendingStatus_, std::nullopt));
}

} // namespace app
