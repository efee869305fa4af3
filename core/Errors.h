#pragma once
// A command that cannot read or write a file, or whose step fails, throws CommandError.
// One place in the window catches it and shows it in the standard error box; the
// command-line tool prints it and exits with a failure status.

#include <QString>
#include <stdexcept>

namespace core {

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

// What a system error number means, in the program's language: the C library speaks the user's
// language only where its translations are installed, so the reasons users meet are our own
// words, the rare rest as the library says.
QString systemErrorText(int error);

} // namespace core
