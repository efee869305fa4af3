#pragma once
// The one error path of quelmoro-cli: every failure is one line on standard error,
// "quelmoro-cli: <what>: <file>: <reason>", and exit status 1 (2 for misuse, 130 for Ctrl-C).

#include "scan/FolderListers.h"
#include "settings/SettingsFile.h"

#include <QString>

#include <functional>

namespace core {
class CommandError;
} // namespace core

namespace cli {

inline constexpr int kSuccess = 0;
inline constexpr int kFailed = 1;   // a file could not be read or written
inline constexpr int kMisuse = 2;   // the command line
inline constexpr int kInterrupted = 130;

struct CommandFailure {
    QString what;
    QString file;   // may be empty
    QString reason; // may be empty
};

// The library's error, part for part.
CommandFailure failureOf(const core::CommandError &error);

// "quelmoro-cli: what: file: reason", the empty parts left out.
QString failureLine(const CommandFailure &failure);

// The native path of a folder given on the command line, or the failure `what` naming it.
scan::Path existingFolder(const QString &folder, const QString &what);

// The settings file at `path`, or the failure naming it when it is there but cannot be read: a
// command run on the defaults instead of the options the user keeps there would look right.
settings::SettingsFile readableSettings(const QString &path);

// Prints the failure and returns its exit status.
int report(const CommandFailure &failure);

// Runs `body`; whatever it throws (a failure, the library's error, anything unexpected) becomes
// its one line and status 1 instead of ending the program with an abort.
int reportingFailures(const std::function<int()> &body);

} // namespace cli
