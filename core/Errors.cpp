#include "core/Errors.h"

#include <QDir>

CommandError::CommandError(const QString &message)
    : std::runtime_error(message.toStdString()), message_(message)
{
}

void throwCannotRead(const QString &path)
{
    throw CommandError(QStringLiteral("Не удаётся прочитать файл \"%1\"").arg(QDir::toNativeSeparators(path)));
}

void throwCannotWrite(const QString &path)
{
    throw CommandError(QStringLiteral("Не удаётся записать файл \"%1\"").arg(QDir::toNativeSeparators(path)));
}

void throwCannotWrite(const QString &path, const QString &reason)
{
    throw CommandError(QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(QDir::toNativeSeparators(path), reason));
}
