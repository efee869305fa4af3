#pragma once
// A command that cannot read or write a file, or whose step fails, throws CommandError.
// One place in the window catches it and shows it in the standard error box; the
// command-line tool prints it and exits with a failure status.

#include <QString>
#include <stdexcept>

class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString &message);
    const QString &message() const { return message_; }

private:
    QString message_;
};

[[noreturn]] void throwCannotRead(const QString &path);
[[noreturn]] void throwCannotWrite(const QString &path);
// The same with the reason after the name: Не удаётся записать файл "PATH": reason.
[[noreturn]] void throwCannotWrite(const QString &path, const QString &reason);
