#include "app/Fonts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QWidget>
#include <QStringList>

namespace app {

void installFontSubstitutes()
{
    const QStringList narrow = {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arial")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), narrow);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), narrow);
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans")});
}

// Goes down in quarter points and stops before passing 6, so a text may still be too wide at the
// end. A font sized in pixels reports a point size of -1 and stays as it is.
void fitFontToWidth(QWidget &widget, const QString &text, int width)
{
    constexpr double kSmallest = 6.0;
    QFont font = widget.font();
    while (QFontMetricsF(font).horizontalAdvance(text) > width && font.pointSizeF() - 0.25 >= kSmallest)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    widget.setFont(font);
}

} // namespace app
