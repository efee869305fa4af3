#include "app/Fonts.h"
#include "app/Unit1.h"
#include "core/Locale.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    locale::useCNumbersInTheCLibrary();
    QApplication::setApplicationName(QStringLiteral("Quelmoro"));
    installFontSubstitutes();

    // The interface is Russian whatever the desktop's language, the standard dialogs and buttons
    // too (file chooser, "Да" / "Нет"); without the translations they stay in English.
    QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    TForm1 form1;
    form1.createDialogs();
    form1.show();
    return app.exec();
}
