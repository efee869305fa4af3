#pragma once

#include <QString>

class QWidget;

namespace app {

// The windows ask for Tahoma, MS Sans Serif and Verdana. Where a desktop lacks them, Qt would
// fall back to a wider face and captions would no longer fit their buttons and labels; these
// substitutes keep about the same widths.
void installFontSubstitutes();

// Makes the widget's font a little smaller, as far as needed for its text (`text`, in its own
// font) to fit `width`: a caption that the platform's substitute font draws wider than the
// original one is then shown whole in the place it was made for.
void fitFontToWidth(QWidget &widget, const QString &text, int width);

} // namespace app
