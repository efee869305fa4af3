#pragma once
// A command that cannot read or write a file, or whose step fails, throws CommandError.
// One place in the window catches it and shows it in the standard error box; the
// command-line tool prints it and exits with a failure status.

#include <QString>
#include <stdexcept>

namespace core {

// What failed, the file (or the thing named, such as a sheet) and why, kept apart so that each
// front end can lay them out its own way: the window as one sentence, `Не удаётся записать файл
// "PATH": нет места на диске`, the command-line tool as "what: file: reason".
class CommandError : public std::runtime_error {
public:
    // How the sentence goes on after the quoted file: "...": reason, or "..." reason.
    enum class ReasonAfter { Colon, Space };

    CommandError(QString whatFailed, QString file, QString reason = {}, ReasonAfter after = ReasonAfter::Colon);
    // A failure that names no file and gives no reason apart.
    explicit CommandError(QString whatFailed);

    const QString &whatFailed() const { return whatFailed_; }
    const QString &file() const { return file_; } // may be empty
    const QString &reason() const { return reason_; } // may be empty
    // The sentence the window shows.
    const QString &message() const { return message_; }

private:
    QString whatFailed_;
    QString file_;
    QString reason_;
    QString message_;
};

[[noreturn]] void throwCannotRead(const QString &path);
[[noreturn]] void throwCannotWrite(const QString &path);
// The same with the reason after the name: Не удаётся записать файл "PATH": reason.
[[noreturn]] void throwCannotWrite(const QString &path, const QString &reason);

// What a system error number means, in the program's language: the C library speaks the user's
// language only where its translations are installed, so every reason a file or folder operation
// can give is our own words; a number outside the table is named by its symbol.
QString systemErrorText(int error);

} // namespace core
