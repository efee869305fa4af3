#pragma once
// The window program's setup, shared by its main and the window tests' main.

namespace app {

// core::setUpApplication, then what only a desktop program has: its desktop entry's name, its
// icon and the font substitutes. Call it right after creating the QApplication.
void setUpWindowApplication();

} // namespace app
