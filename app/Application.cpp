#include "app/Application.h"

#include "app/Fonts.h"
#include "core/Application.h"

#include <QApplication>
#include <QIcon>

namespace app {

void setUpWindowApplication()
{
    core::setUpApplication();
    // The desktop entry's name: Wayland desktops match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("quelmoro"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quelmoro/quelmoro.png")));
    installFontSubstitutes();
}

} // namespace app
