#pragma once
// Centring a window on its screen by its frame, the title bar and borders included, so that it
// stands in the same place at every opening, whether the window manager has framed it yet or not.

class QWidget;

namespace app {

void centreOnScreen(QWidget &window);

} // namespace app
