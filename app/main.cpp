#include "app/Fonts.h"
#include "app/Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelmoro"));
    installFontSubstitutes();

    TForm1 form1;
    form1.createDialogs();
    form1.show();
    return app.exec();
}
