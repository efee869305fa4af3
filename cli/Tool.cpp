// Dispatch to the commands, the tool's own help, and the one place that turns every error into
// its line and its exit status.

#include "cli/Commands.h"

#include "cli/Failure.h"
#include "cli/Output.h"

#include <algorithm>

namespace cli {

std::span<const Command *const> allCommands()
{
    // The array is static because the span handed back only points at it. Its order is the order
    // of the command list in the help, and a command left out here is neither listed there nor
    // found by dispatch().
    static const Command *const commands[] = {&scanCommand, &videoCommand, &tagsCommand};
    return commands;
}

namespace {

QString toolUsage()
{
    return QStringLiteral("Использование: quelmoro-cli КОМАНДА [ПАРАМЕТР]... АРГУМЕНТ...");
}

QString toolHelp()
{
    QString text = toolUsage() + QStringLiteral("\n"
                                                "       quelmoro-cli --version\n"
                                                "       quelmoro-cli --help\n"
                                                "Спутник Quelmoro для сценариев и серверов без экрана: тот же код, что и в окне.\n"
                                                "\nКоманды:\n");
    // The name column fits the longest name: if that is "video", five letters, names are padded to
    // 7, which leaves at least two spaces before a summary.
    qsizetype width = 0;
    for (const Command *command : allCommands())
        width = std::max(width, qsizetype(qstrlen(command->name)));
    for (const Command *command : allCommands())
        text += QStringLiteral("  ") + QString::fromLatin1(command->name).leftJustified(width + 2) +
                QString::fromUtf8(command->summary) + u'\n';
    text += QStringLiteral("\nСправка по команде: quelmoro-cli КОМАНДА --help\n"
                           "Подробнее: man quelmoro-cli\n");
    return text;
}

// Gives back the status as well as printing, so dispatch() can end on a single return; the usage
// line comes second, under what was wrong.
int misuse(const QString &message, const QString &usage)
{
    printErrorLine(QStringLiteral("quelmoro-cli: ") + message);
    printErrorLine(usage);
    return kMisuse;
}

int dispatch(const QStringList &arguments, StandardOutput &out)
{
    if (arguments.isEmpty())
        return misuse(QStringLiteral("не указана команда"), toolUsage());
    const QString &first = arguments.first();
    if (first == QLatin1String("--version")) {
        out.write(QStringLiteral("quelmoro-cli " QUELMORO_VERSION "\n"));
        return kSuccess;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        out.write(toolHelp());
        return kSuccess;
    }
    for (const Command *command : allCommands()) {
        if (first != QLatin1String(command->name))
            continue;
        ParsedArguments parsed;
        // Only the parsing is guarded: a UsageError thrown by run() would pass this handler and go
        // up to reportingFailures() in runTool(). mid(1) drops the command's name, so the parser
        // sees only what follows it.
        try {
            parsed = parseArguments(*command, arguments.mid(1));
        } catch (const UsageError &error) {
            return misuse(QLatin1String(command->name) + QStringLiteral(": ") + error.message, usageLine(*command));
        }
        // Tested before run(), so "video --help" prints the help and no folder is read.
        if (parsed.help) {
            out.write(helpText(*command));
            return kSuccess;
        }
        return command->run(parsed, out);
    }
    return misuse(first + QStringLiteral(": неизвестная команда"), toolUsage());
}

} // namespace

int runTool(const QStringList &arguments, StandardOutput &out)
{
    return reportingFailures([&] { return dispatch(arguments, out); });
}

} // namespace cli
