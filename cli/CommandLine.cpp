/*
 * Parses the arguments of one command against its option table and builds the usage and help texts
 * from the same table. parseArguments walks the arguments once, sorting them into operands,
 * switches and values, and checks each value against its rule before storing it. Commands then
 * query the result by the option's main name. The first misuse found is thrown as a UsageError, so
 * a ParsedArguments that is returned has passed the checks.
 */
#include "cli/CommandLine.h"

#include "core/Errors.h"
#include "settings/SettingsFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace cli {

// Keeps "not given" apart from "switched off", so a command can fall back on another source only
// when the user said nothing. Ask by the main name: a switch given as --no-year is stored under
// --year as false.
std::optional<bool> ParsedArguments::switchState(const char *name) const
{
    const auto found = switches_.constFind(QLatin1String(name));
    if (found == switches_.constEnd())
        return std::nullopt;
    return *found;
}

// An option given with an empty value yields an empty string, not nullopt.
std::optional<QString> ParsedArguments::value(const char *name) const
{
    const auto found = values_.constFind(QLatin1String(name));
    if (found == values_.constEnd())
        return std::nullopt;
    return *found;
}

namespace {

// Why `value` does not suit `rule`, or an empty text when it does.
QString refusal(ValueRule rule, const QString &value)
{
    switch (rule) {
    case ValueRule::AnyText:
        return {};
    case ValueRule::FileName:
        return value.isEmpty() ? QStringLiteral("пустое имя файла") : QString();
    case ValueRule::ExistingFile: {
        // A misspelt name would otherwise run silently on the defaults.
        if (value.isEmpty())
            return QStringLiteral("пустое имя файла");
        // stat follows symbolic links, so a link to a file passes. Only existence and not being a
        // folder are checked; opening the file can still fail later.
        struct stat status {};
        if (::stat(QFile::encodeName(value).constData(), &status) != 0)
            return core::systemErrorText(errno);
        return S_ISDIR(status.st_mode) ? core::systemErrorText(EISDIR) : QString();
    }
    case ValueRule::Integer: {
        // The number is needed only for the check; the parser stores the value as text.
        int number = 0;
        return settings::SettingsFile::parseInteger(value, number) ? QString() : QStringLiteral("нужно целое число");
    }
    case ValueRule::Count: {
        int number = 0;
        // The comparison runs only after a successful parse, and "0" and "abc" get the same
        // refusal.
        return settings::SettingsFile::parseInteger(value, number) && number >= 1 ? QString()
                                                                         : QStringLiteral("нужно целое число от 1");
    }
    // These are the same two words that fillMode in cli/BaseOptions.cpp accepts; a new mode has to
    // be added in both places.
    case ValueRule::FillMode:
        return value == QLatin1String("unfilled") || value == QLatin1String("all")
                   ? QString()
                   : QStringLiteral("нужно unfilled или all");
    }
    return {};
}

UsageError misuse(const QString &argument, const QString &reason)
{
    return UsageError{argument + QStringLiteral(": ") + reason};
}

} // namespace

ParsedArguments parseArguments(const Command &command, const QStringList &arguments)
{
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // A lone "-" is an operand by custom (standard input elsewhere); here it is only a name.
        if (optionsEnded || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
            parsed.operands << argument;
            continue;
        }
        // Only the first "--" is dropped. After it the operand test above catches everything, so
        // "-- --json --" gives the operands "--json" and "--".
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The loop goes on after a help request, so a wrong option elsewhere on the line is still
        // refused.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            parsed.help = true;
            continue;
        }
        // The cut is at the first '=', so "--name=a=b" keeps "a=b" as its value.
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        const Option *option = nullptr;
        bool negated = false;
        for (const Option &candidate : command.options) {
            if (name == QLatin1String(candidate.name))
                option = &candidate;
            else if (candidate.negation && name == QLatin1String(candidate.negation)) {
                option = &candidate;
                negated = true;
            }
        }
        if (!option)
            throw misuse(name, QStringLiteral("неизвестный параметр"));
        // A null valueName marks a switch. Even "--json=" with nothing after the sign is refused,
        // since only the presence of '=' counts.
        if (!option->valueName) {
            if (equals >= 0)
                throw misuse(argument, QStringLiteral("параметр не принимает значения"));
            // Both spellings share one key and insert replaces the old entry, so "--year
            // --no-year" ends as false.
            parsed.switches_.insert(QLatin1String(option->name), !negated);
            continue;
        }
        QString value;
        // With '=' the value may be empty. Without it the next argument is taken whatever it looks
        // like, even when it starts with a dash, and `i` moves past it so that it isn't parsed
        // again.
        if (equals >= 0)
            value = argument.mid(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            throw misuse(name, QStringLiteral("нужно значение %1").arg(QString::fromUtf8(option->valueName)));
        const QString reason = refusal(option->rule, value);
        if (!reason.isEmpty())
            throw misuse(QStringLiteral("%1 '%2'").arg(name, value), reason);
        parsed.values_.insert(QLatin1String(option->name), value);
    }
    // Must come before the operand counts, or asking for help without the required operands would
    // be an error.
    if (parsed.help)
        return parsed;
    // Removing the dots turns a repeated operand such as "ФАЙЛ..." into the plain "ФАЙЛ" for the
    // message.
    if (parsed.operands.size() < command.minOperands)
        throw UsageError{QStringLiteral("не хватает аргумента %1").arg(QString::fromUtf8(command.operands).remove(u'.'))};
    // Index maxOperands is the first surplus operand: with a limit of 1 and two operands, the
    // second is named.
    if (command.maxOperands >= 0 && parsed.operands.size() > command.maxOperands)
        throw misuse(parsed.operands[command.maxOperands], QStringLiteral("лишний аргумент"));
    return parsed;
}

QString usageLine(const Command &command)
{
    return QStringLiteral("Использование: quelmoro-cli %1 [ПАРАМЕТР]... %2")
        .arg(QLatin1String(command.name), QString::fromUtf8(command.operands));
}

namespace {

QString optionLabel(const Option &option)
{
    QString label = QLatin1String(option.name);
    // Recognised by address, which works because an inline constexpr variable is one object in the
    // whole program. A copy of the option would lose its "-h, ".
    if (&option == &kHelpOption)
        label = QStringLiteral("-h, ") + label;
    if (option.valueName)
        label += u' ' + QString::fromUtf8(option.valueName);
    if (option.negation)
        label += QStringLiteral(", ") + QLatin1String(option.negation);
    return label;
}

} // namespace

QString helpText(const Command &command)
{
    // Holds pointers, not copies, because optionLabel compares addresses.
    std::vector<const Option *> options;
    for (const Option &option : command.options)
        options.push_back(&option);
    options.push_back(&kHelpOption);
    // The longest label sets the column: with a width of 10, each help line starts after 2 + 10 +
    // 2 = 14 characters.
    qsizetype width = 0;
    for (const Option *option : options)
        width = std::max(width, optionLabel(*option).size());

    QString text = usageLine(command) + u'\n' + QString::fromUtf8(command.description) + QStringLiteral("\n\nПараметры:\n");
    for (const Option *option : options)
        text += QStringLiteral("  ") + optionLabel(*option).leftJustified(width + 2) + QString::fromUtf8(option->help) +
                u'\n';
    text += QStringLiteral("\nПример:\n  ") + QString::fromUtf8(command.example) +
            QStringLiteral("\n\nПодробнее: man quelmoro-cli\n");
    return text;
}

} // namespace cli
