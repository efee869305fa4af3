#include "settings/Defaults.h"

#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <QDir>

namespace settings {

QString defaultSaveDir()
{
    QString home = QDir::homePath();
    if (!home.endsWith(QDir::separator()))
        home += QDir::separator();
    return home;
}

QString saveDir(const SettingsFile &file)
{
    // An empty folder (the settings dialog stores one when its field is cleared) means the default,
    // not the current directory.
    const QString folder = file.readString(kOptionsSection, kSaveDir.key, QString());
    return folder.isEmpty() ? defaultSaveDir() : folder;
}

} // namespace settings
