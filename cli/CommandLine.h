#pragma once
// The command line of quelmoro-cli: one table of options per command, one parser and one help
// text made from that table, so that what a command accepts and what its help says cannot drift
// apart. The tool's own texts are Russian, like the rest of the program; option names, value
// keywords and JSON keys stay as scripts spell them.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace cli {

class StandardOutput;
class ParsedArguments;

// What a value must look like; checked by the parser, so every command refuses a bad value alike.
enum class ValueRule {
    AnyText,   // may be empty (a separator)
    FileName,  // not empty
    ExistingFile, // a file that is there: a settings file is read, never made by the tool
    Integer,   // a whole number, as set.ini holds them
    Count,     // a whole number from 1 on
    FillMode,  // "unfilled" or "all"
};

struct Option {
    const char *name;      // "--json"
    const char *valueName; // "ФАЙЛ"; null for a switch
    const char *negation;  // "--no-year" for a switch that set.ini can switch on; else null
    const char *help;      // one line
    ValueRule rule = ValueRule::AnyText;
};

struct Command {
    const char *name;
    const char *operands; // "КОРЕНЬ", "ФАЙЛ..."
    int minOperands;
    int maxOperands; // -1: any number
    const char *summary; // one line, for the tool's own help
    const char *description; // a few lines under the usage line
    std::span<const Option> options;
    const char *example;
    int (*run)(const ParsedArguments &arguments, StandardOutput &out);
};

// Misuse of the command line: exit status 2, this line and the command's usage line.
struct UsageError {
    QString message; // "--bogus: неизвестный параметр"
};

class ParsedArguments {
public:
    bool help = false;
    QStringList operands;

    // The switch as given last (--year, --no-year), or nothing when not given.
    std::optional<bool> switchState(const char *name) const;
    bool isOn(const char *name) const { return switchState(name).value_or(false); }
    // The value given last, or nothing.
    std::optional<QString> value(const char *name) const;
    QString valueOr(const char *name, const QString &fallback = {}) const { return value(name).value_or(fallback); }

private:
    friend ParsedArguments parseArguments(const Command &command, const QStringList &arguments);
    QHash<QString, bool> switches_;
    QHash<QString, QString> values_;
};

// `--opt VALUE`, `--opt=VALUE`, `--no-opt`, `--` ending the options, `-h`/`--help`. Throws UsageError.
ParsedArguments parseArguments(const Command &command, const QStringList &arguments);

// "Использование: quelmoro-cli scan [ПАРАМЕТР]... КОРЕНЬ"
QString usageLine(const Command &command);
// The full help: usage, description, one line per option, an example.
QString helpText(const Command &command);

// The help option every command takes; listed in every help text.
inline constexpr Option kHelpOption{"--help", nullptr, nullptr, "показать эту справку и выйти"};

} // namespace cli
