#include "app/Placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace app {

namespace {

QMargins frameMargins(const QWidget &window)
{
    const QRect frame = window.frameGeometry(), client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

} // namespace

void centreOnScreen(QWidget &window)
{
    // Before its first showing a window has no frame yet; the window it belongs to (or the main
    // window) has been framed by the same window manager and stands in for it.
    QMargins margins = frameMargins(window);
    if (margins.isNull()) {
        const QWidget *owner = window.parentWidget() ? window.parentWidget()->window() : QApplication::activeWindow();
        if (owner && owner != &window && owner->isVisible())
            margins = frameMargins(*owner);
    }
    const QScreen *screen = window.screen();
    if (!screen)
        return;
    const QSize frameSize = window.size().grownBy(margins);
    const QPoint frameTopLeft = screen->availableGeometry().center() - QPoint(frameSize.width() / 2, frameSize.height() / 2);
    // The client area's place, which means the same whether the frame is known yet or not
    // (move() takes a frame's corner only once there is a frame).
    window.setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), window.size()));
}

} // namespace app
