#include "core/Application.h"

#include "core/Locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace core {

void setUpApplication()
{
    // Qt's application object has just set the C library's locale from the environment.
    locale::useCNumbersInTheCLibrary();
    QCoreApplication::setApplicationName(QStringLiteral("Quelmoro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUELMORO_VERSION));

    // The interface is Russian whatever the desktop's language, the standard dialogs and buttons
    // too (file chooser, "Да" / "Нет"); without the translations they stay in English. Owned by
    // the application object, as it must live as long as the texts are asked for.
    auto *qtTranslations = new QTranslator(QCoreApplication::instance());
    if (qtTranslations->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTranslations);
    else
        delete qtTranslations;
}

} // namespace core
