#include "core/FileRead.h"

#include "core/Errors.h"

#include <QFile>

namespace core {

QByteArray readFileWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throwCannotRead(path);
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throwCannotRead(path);
    return content;
}

QByteArray readFileIfAny(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace core
