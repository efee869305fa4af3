#include "export/ListFile.h"

#include "core/Errors.h"
#include "settings/Defaults.h"
#include "settings/SettingsFile.h"

#include <QSaveFile>

namespace listexport {

OutputPlace outputPlace(const SettingsFile &settings, const Setting &fileName)
{
    return {settings::saveDir(settings), settings.read(fileName)};
}

void writeListFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throwCannotWrite(path);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throwCannotWrite(path);
}

QString confirmationMessage(const SettingsFile &settings, const Setting &fileName)
{
    const OutputPlace place = outputPlace(settings, fileName);
    return QStringLiteral("файл \"%1\" создан на диске \"%2\"").arg(place.name, place.folder);
}

} // namespace listexport
