#pragma once
// Starting quelmoro-cli where QProcess cannot put it: standard error on a pseudo-terminal (as in
// a shell, with Ctrl-C), standard output on a closed pipe, under a file size limit.

#include "tests/support/CliRun.h"
#include "tests/support/Unprivileged.h"

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>

#include <csignal>
#include <filesystem>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {

struct Ended {
    int exitCode = -1; // -1: killed by a signal
    int signal = 0;
    QByteArray out;
    QString err;
};

class Argv {
public:
    explicit Argv(const QStringList &arguments)
    {
        storage_.push_back(QFile::encodeName(testsupport::cliProgram()));
        for (const QString &argument : arguments)
            storage_.push_back(argument.toUtf8());
        for (QByteArray &bytes : storage_)
            pointers_.push_back(bytes.data());
        pointers_.push_back(nullptr);
    }
    char *const *get() { return pointers_.data(); }

private:
    std::vector<QByteArray> storage_;
    std::vector<char *> pointers_;
};

inline QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    return bytes;
}

inline void setEnded(Ended &ended, int status)
{
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Runs the tool with standard error on a pipe and `inChild` run in the child before it starts
// (it sets up standard output: a file, a closed pipe, a limit). Standard output is not read.
inline Ended runWith(const QStringList &arguments, const std::function<void()> &inChild)
{
    Ended ended;
    int err[2];
    if (::pipe(err) != 0)
        return ended;
    Argv argv(arguments);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(err[1]);
        inChild();
        ::execv(argv.get()[0], argv.get());
        ::_exit(127);
    }
    ::close(err[1]);
    ended.err = QString::fromUtf8(readAll(err[0]));
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    setEnded(ended, status);
    return ended;
}

// Runs the tool with standard error on a pseudo-terminal, as in a shell, and presses Ctrl-C
// (SIGINT) as soon as the terminal shows `marker`: the command is then in its loop.
inline Ended interruptOnTerminal(const QStringList &arguments, const QByteArray &marker)
{
    Ended ended;
    int master = -1, slave = -1;
    int out[2];
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::pipe(out) != 0)
        return ended;
    Argv argv(arguments);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(out[0]);
        ::close(master);
        ::execv(argv.get()[0], argv.get());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(slave);
    QByteArray terminal;
    char buffer[4096];
    while (!terminal.contains(marker)) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        terminal.append(buffer, got);
    }
    ::kill(child, SIGINT);
    ended.out = readAll(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(out[0]);
    // What the terminal shows after the signal: the line cleared, and any message.
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    ssize_t got;
    while ((got = ::read(master, buffer, sizeof buffer)) > 0)
        terminal.append(buffer, got);
    ::close(master);
    setEnded(ended, status);
    ended.err = QString::fromUtf8(terminal);
    return ended;
}

// Runs the tool as the user a refusal is checked as (nobody when the tests run as root), who may
// not reach the build where it lies (under /root, say): the tool, its video module and the
// locales run from a copy in a folder of their own.
inline testsupport::CliRun runCliAsCheckingUser(const QStringList &arguments)
{
    QTemporaryDir programDir;
    if (!programDir.isValid()) {
        ADD_FAILURE() << "no folder for the copy of the tool";
        return {};
    }
    const std::filesystem::path folder = programDir.path().toStdString();
    const std::filesystem::path built = testsupport::cliProgram().toStdString();
    std::filesystem::copy_file(built, folder / "quelmoro-cli");
    std::filesystem::copy_file(built.parent_path() / "libquelmoro-video.so", folder / "libquelmoro-video.so");
    std::filesystem::copy(qgetenv("LOCPATH").toStdString(), folder / "locale", std::filesystem::copy_options::recursive);
    if (::chmod(folder.c_str(), 0755) != 0)
        ADD_FAILURE() << "cannot open " << folder << " to others";
    return testsupport::runCli(arguments, QStringLiteral("ru_RU.UTF-8"), [&folder](QProcess &process) {
        process.setProgram(QString::fromStdString(folder / "quelmoro-cli"));
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("LOCPATH"), QString::fromStdString(folder / "locale"));
        // A sanitizer build's leak suppressions lie beside the sources, out of the user's reach too.
        QString leaks = environment.value(QStringLiteral("LSAN_OPTIONS"));
        static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]*)"));
        if (const QRegularExpressionMatch found = suppressions.match(leaks); found.hasMatch()) {
            const std::filesystem::path copy = folder / "lsan.supp";
            std::filesystem::copy_file(found.captured(1).toStdString(), copy);
            leaks.replace(found.capturedStart(1), found.capturedLength(1), QString::fromStdString(copy.native()));
            environment.insert(QStringLiteral("LSAN_OPTIONS"), leaks);
        }
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([] { testsupport::dropPrivileges(); });
    });
}

} // namespace clitest
