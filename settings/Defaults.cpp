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
    return file.readString(kOptionsSection, kSaveDir.key, defaultSaveDir());
}

} // namespace settings
