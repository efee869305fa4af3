#include "core/Errors.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace core {

namespace {

QString sentence(const QString &whatFailed, const QString &file, const QString &reason, CommandError::ReasonAfter after)
{
    QString text = whatFailed;
    if (!file.isEmpty())
        text += QStringLiteral(" \"") + file + u'"';
    if (!reason.isEmpty())
        text += (after == CommandError::ReasonAfter::Colon ? QStringLiteral(": ") : QStringLiteral(" ")) + reason;
    return text;
}

} // namespace

CommandError::CommandError(QString whatFailed, QString file, QString reason, ReasonAfter after)
    : std::runtime_error(sentence(whatFailed, file, reason, after).toStdString()),
      whatFailed_(std::move(whatFailed)), file_(std::move(file)), reason_(std::move(reason)),
      message_(sentence(whatFailed_, file_, reason_, after))
{
}

CommandError::CommandError(QString whatFailed) : CommandError(std::move(whatFailed), {}, {}) {}

void throwCannotRead(const QString &path)
{
    throw CommandError(QStringLiteral("Не удаётся прочитать файл"), QDir::toNativeSeparators(path));
}

void throwCannotWrite(const QString &path)
{
    throw CommandError(QStringLiteral("Не удаётся записать файл"), QDir::toNativeSeparators(path));
}

void throwCannotWrite(const QString &path, const QString &reason)
{
    throw CommandError(QStringLiteral("Не удаётся записать файл"), QDir::toNativeSeparators(path), reason);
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
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace core
