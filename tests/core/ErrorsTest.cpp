/*
 * Checks the Russian text that core::systemErrorText gives for an errno value. One test goes over
 * a broad table of errors and looks only at the kind of text, another compares exact wording for a
 * few of them, and the last covers the general form used for numbers without wording of their own.
 */
#include "core/Errors.h"

#include "tests/support/QtPrint.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Looks for ASCII letters only, which is enough to catch an English message or an errno symbol
// within the Russian text.
bool hasLatinLetters(const QString &text)
{
    for (const QChar c : text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return true;
    return false;
}

} // namespace

// Whatever the C library's translations, a reason is in the program's language.
TEST(SystemErrorText, EveryReasonAFileOperationGivesIsRussian)
{
    // Some of these, such as EUCLEAN and EREMOTEIO, are Linux's own additions to errno, so the
    // table ties the test to that platform.
    const int fileErrors[] = {EPERM,  ENOENT, EINTR,  EIO,     ENXIO,     EBADF,      EAGAIN,    ENOMEM,    EACCES,
                              EBUSY,  EEXIST, EXDEV,  ENODEV,  ENOTDIR,   EISDIR,     EINVAL,    ENFILE,    EMFILE,
                              ETXTBSY, EFBIG, ENOSPC, ESPIPE,  EROFS,     EMLINK,     EPIPE,     ENAMETOOLONG,
                              ENOLCK, ENOSYS, ENOTEMPTY, ELOOP, EOVERFLOW, EOPNOTSUPP, ESTALE,    EDQUOT,    ENOTCONN,
                              ETIMEDOUT, ENOMEDIUM, EREMOTEIO, ECANCELED, EILSEQ, EUCLEAN, EBADMSG, EFAULT, EDEADLK,
                              ENODATA, ECONNABORTED, EHOSTDOWN};
    for (const int error : fileErrors) {
        const QString text = core::systemErrorText(error);
        EXPECT_FALSE(text.isEmpty()) << error;
        EXPECT_FALSE(hasLatinLetters(text)) << error << ": " << text.toStdString();
        // These words open the general form, so finding them would mean that the number has no
        // wording of its own.
        EXPECT_FALSE(text.contains(QStringLiteral("системная ошибка"))) << error;
    }
}

TEST(SystemErrorText, TheWordsUsersMeet)
{
    const std::pair<int, const char *> cases[] = {
        {ENOSPC, "нет места на диске"},
        {EDQUOT, "превышена дисковая квота"},
        {EFBIG, "превышен допустимый размер файла"},
        {EACCES, "нет доступа"},
        {ENOENT, "нет такого файла или папки"},
        {EROFS, "диск только для чтения"},
        {ELOOP, "слишком много символических ссылок в пути"},
        {ENXIO, "нет такого устройства или адреса"},
        {EMFILE, "открыто слишком много файлов"},
    };
    for (const auto &[error, text] : cases)
        EXPECT_EQ(core::systemErrorText(error), QString::fromUtf8(text));
}

// A number outside the table is named exactly, by its symbol, and still in no other language.
TEST(SystemErrorText, ANumberOutsideTheTableIsNamedByItsSymbol)
{
    // The number goes in through arg because errno values belong to the platform; 4000 has no
    // symbol, so its text ends after the number.
    EXPECT_EQ(core::systemErrorText(ECHRNG), QStringLiteral("системная ошибка %1 (ECHRNG)").arg(ECHRNG));
    EXPECT_EQ(core::systemErrorText(4000), QStringLiteral("системная ошибка 4000"));
}
