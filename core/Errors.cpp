/*
 * Builds the failures that file operations throw and the Russian wording of system error numbers.
 * A CommandError keeps its parts and also the finished sentence, made by one helper for both
 * what() and message(). The throwing helpers fix the wording for reading and writing, while
 * systemErrorText() turns an errno value into text that can serve as the reason.
 */
#include "core/Errors.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace core {

namespace {

// An empty file or reason is left out together with its punctuation, so a lone whatFailed comes
// back unchanged. With Space the reason continues the phrase: "Лист", "A" and "не создан" give:
// Лист "A" не создан.
QString sentence(const QString &whatFailed, const QString &file, const QString &reason, CommandError::ReasonAfter after)
{
    QString text = whatFailed;
    if (!file.isEmpty())
        text += QStringLiteral(" \"") + file + u'"';
    if (!reason.isEmpty())
        text += (after == CommandError::ReasonAfter::Colon ? QStringLiteral(": ") : QStringLiteral(" ")) + reason;
    return text;
}

// One row of the table below. The text has to be UTF-8, as systemErrorText() decodes it that way.
struct SystemReason {
    int error;
    const char *text; // UTF-8
};

// Every error a file or folder operation of the program can meet (open, read, write, sync,
// rename, remove, listing, a mount that went away), in the program's language.
const SystemReason kSystemReasons[] = {
    {EPERM, "нет доступа"},
    {EACCES, "нет доступа"},
    {ENOENT, "нет такого файла или папки"},
    {ENOTDIR, "часть пути не является папкой"},
    {EISDIR, "на этом месте папка"},
    {ELOOP, "слишком много символических ссылок в пути"},
    {ENAMETOOLONG, "слишком длинное имя"},
    {ENXIO, "нет такого устройства или адреса"},
    {ENODEV, "нет такого устройства"},
    {ENOMEDIUM, "в устройстве нет носителя"},
    {EIO, "ошибка ввода-вывода"},
    {ENOSPC, "нет места на диске"},
    {EDQUOT, "превышена дисковая квота"},
    {EFBIG, "превышен допустимый размер файла"},
    {EROFS, "диск только для чтения"},
    {ETXTBSY, "файл занят выполняемой программой"},
    {EBUSY, "устройство или файл заняты"},
    {EEXIST, "файл уже существует"},
    {ENOTEMPTY, "папка не пуста"},
    {EXDEV, "файл и цель на разных дисках"},
    {EMLINK, "слишком много ссылок"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "в системе открыто слишком много файлов"},
    {ENOMEM, "недостаточно памяти"},
    {EINTR, "прервано сигналом"},
    {EAGAIN, "ресурс временно недоступен"},
    {EWOULDBLOCK, "ресурс временно недоступен"},
    {EINVAL, "недопустимый аргумент"},
    {EBADF, "неверный дескриптор файла"},
    {EFAULT, "неверный адрес"},
    {ESPIPE, "поиск по каналу невозможен"},
    {EPIPE, "канал закрыт"},
    {EOVERFLOW, "значение слишком велико"},
    {EOPNOTSUPP, "операция не поддерживается"},
    {ENOTSUP, "операция не поддерживается"},
    {ENOSYS, "функция не реализована"},
    {ENOLCK, "нет свободных блокировок"},
    {EDEADLK, "избежана взаимная блокировка"},
    {ESTALE, "устаревший дескриптор сетевого файла"},
    {ENOTCONN, "нет соединения с файловой системой"},
    {ETIMEDOUT, "время ожидания истекло"},
    {ECONNABORTED, "соединение прервано"},
    {EHOSTDOWN, "узел недоступен"},
    {EREMOTEIO, "ошибка ввода-вывода на удалённой стороне"},
    {ECANCELED, "операция отменена"},
    {EILSEQ, "недопустимое имя для этой файловой системы"},
    {ENODATA, "нет данных"},
    {EUCLEAN, "файловая система повреждена"},
    {EBADMSG, "данные повреждены"},
    {EKEYEXPIRED, "срок действия ключа истёк"},
    {ENOKEY, "нет нужного ключа"},
};

} // namespace

// The order matters here. The base class is initialised first, while the parameters still hold
// their text; the members then move them away. So message_ is built from the members, not from the
// emptied parameters, and must stay declared after the other three in the class.
CommandError::CommandError(QString whatFailed, QString file, QString reason, ReasonAfter after)
    : std::runtime_error(sentence(whatFailed, file, reason, after).toStdString()),
      whatFailed_(std::move(whatFailed)), file_(std::move(file)), reason_(std::move(reason)),
      message_(sentence(whatFailed_, file_, reason_, after))
{
}

// The empty file and reason make the sentence whatFailed alone.
CommandError::CommandError(QString whatFailed) : CommandError(std::move(whatFailed), {}, {}) {}

// No reason is passed, so the sentence ends at the quoted path.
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

// The first matching row wins, so rows that share a number do no harm: on Linux EAGAIN equals
// EWOULDBLOCK, and ENOTSUP equals EOPNOTSUPP.
QString systemErrorText(int error)
{
    for (const SystemReason &reason : kSystemReasons)
        if (reason.error == error)
            return QString::fromUtf8(reason.text);
    // No word of ours: the symbol at least says it exactly, in no other language.
    const char *name = ::strerrorname_np(error);
    // The C library returns null for a number it does not know, and then the number stands alone.
    // On Linux 71, which has no row above, gives "системная ошибка 71 (EPROTO)".
    return name ? QStringLiteral("системная ошибка %1 (%2)").arg(error).arg(QString::fromLatin1(name))
                : QStringLiteral("системная ошибка %1").arg(error);
}

} // namespace core
