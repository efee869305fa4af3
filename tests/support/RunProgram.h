#pragma once
// Runs a tool that makes a test fixture and waits for it. Not through QProcess: Qt starts a
// program in a way ThreadSanitizer cannot follow (the child runs in the parent's memory until it
// execs), after which the sanitizer loses track of the test thread's locks and reports races that
// are none. The C library's posix_spawn is started in a way it does follow.

#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testsupport {

enum class ToolErrors { Shown, Hidden };

// True when `program` (looked up in PATH) ran and exited with 0. Its output is dropped; its
// error output is shown or dropped.
inline bool runProgram(const QString &program, const QStringList &arguments, ToolErrors errors = ToolErrors::Shown)
{
    std::vector<std::string> words{QFile::encodeName(program).toStdString()};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument).toStdString());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errors == ToolErrors::Hidden)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace testsupport
