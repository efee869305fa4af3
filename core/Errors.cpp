#include "core/Errors.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace core {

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

QString systemErrorText(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("нет места на диске");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EFBIG:
        return QStringLiteral("превышен допустимый размер файла");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case EISDIR:
        return QStringLiteral("на этом месте папка");
    case EROFS:
        return QStringLiteral("диск только для чтения");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case EPIPE:
        return QStringLiteral("канал закрыт");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("слишком много открытых файлов");
    case ENOMEM:
        return QStringLiteral("недостаточно памяти");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace core
