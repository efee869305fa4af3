/*
 * Joins the list exports to the settings and the file writer, reading folder and name afresh on
 * each call.
 */
#include "export/ListFile.h"

#include "core/FileWrite.h"
#include "settings/Defaults.h"
#include "settings/SettingsFile.h"

namespace exports {

OutputPlace outputPlace(const settings::SettingsFile &settings, const settings::Setting &fileName)
{
    return {settings::saveDir(settings), settings.read(fileName)};
}

void writeListFile(const QString &path, const QByteArray &bytes)
{
    core::writeFileWhole(path, bytes);
}

QString confirmationMessage(const settings::SettingsFile &settings, const settings::Setting &fileName)
{
    const OutputPlace place = outputPlace(settings, fileName);
    // Both values go into one arg() call, so a "%2" inside the file name is not taken for a place
    // to fill.
    return QStringLiteral("файл \"%1\" создан на диске \"%2\"").arg(place.name, place.folder);
}

} // namespace exports
