/*
 * Turns failures into one error line and an exit status. The helpers that check a folder or a
 * settings file throw a CommandFailure, and reportingFailures, wrapped around a command's body,
 * catches it along with other exceptions. Each of them ends in report, which formats the line,
 * prints it and gives the status.
 */
#include "cli/Failure.h"

#include "cli/Output.h"
#include "core/Errors.h"


#include <cerrno>
#include <exception>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace cli {

CommandFailure failureOf(const core::CommandError &error)
{
    return {error.whatFailed(), error.file(), error.reason()};
}

QString failureLine(const CommandFailure &failure)
{
    QString line = QStringLiteral("quelmoro-cli");
    for (const QString *part : {&failure.what, &failure.file, &failure.reason})
        if (!part->isEmpty())
            line += QStringLiteral(": ") + *part;
    // One failure, one line, whatever a file name holds.
    line.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
    return line;
}


// stat follows symbolic links, so a link to a folder is accepted. The path returned is the very
// one that was checked.
scan::Path existingFolder(const QString &folder, const QString &what)
{
    const scan::Path path = scan::nativePath(folder);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw CommandFailure{what, scan::pathText(path), core::systemErrorText(errno)};
    if (!S_ISDIR(status.st_mode))
        throw CommandFailure{what, scan::pathText(path), QStringLiteral("не папка")};
    return path;
}

settings::SettingsFile readableSettings(const QString &path)
{
    settings::SettingsFile settings(path);
    if (const QString reason = settings.unreadableReason(); !reason.isEmpty())
        throw CommandFailure{QStringLiteral("Не удаётся прочитать файл"), path, reason};
    return settings;
}

int report(const CommandFailure &failure)
{
    printErrorLine(failureLine(failure));
    return kFailed;
}

} // namespace cli

namespace cli {

// The order of the clauses matters: bad_alloc derives from std::exception and must be caught
// first. CommandFailure has no base class and needs its own clause. A UsageError has none either,
// so one that leaves `body` would be reported as an internal error with status 1; misuse has to be
// handled inside it.
int reportingFailures(const std::function<int()> &body)
{
    try {
        return body();
    } catch (const CommandFailure &failure) {
        return report(failure);
    } catch (const core::CommandError &error) {
        return report(failureOf(error));
    } catch (const std::bad_alloc &) {
        return report({QStringLiteral("Недостаточно памяти"), {}, {}});
    } catch (const std::exception &error) {
        return report({QStringLiteral("Внутренняя ошибка"), {}, QString::fromLocal8Bit(error.what())});
    } catch (...) {
        return report({QStringLiteral("Внутренняя ошибка"), {}, {}});
    }
}

} // namespace cli
