/*
 * Turns the genre and country options of a command line into the fields of an AfterScanSteps. A
 * caller walks its arguments, asks isBaseOption whether the current one belongs here, and then
 * lets takeBaseOption consume it together with its value. Nothing is opened or checked on disk at
 * this point: file names are stored as given.
 */
#include "cli/BaseOptions.h"

#include <optional>

const char kBaseOptionsUsage[] =
    "[--fill-genre unfilled|all] [--genre-base FILE] [--fill-country unfilled|all] [--country-base FILE]"
    " [--save-genre-base FILE] [--save-country-base FILE]";

namespace {

const QString kFillGenre = QStringLiteral("--fill-genre");
const QString kFillCountry = QStringLiteral("--fill-country");
const QString kGenreBase = QStringLiteral("--genre-base");
const QString kCountryBase = QStringLiteral("--country-base");
const QString kSaveGenreBase = QStringLiteral("--save-genre-base");
const QString kSaveCountryBase = QStringLiteral("--save-country-base");

// The match is exact and case-sensitive; "All" gives nullopt, which takeBaseOption reports as an
// error.
std::optional<base::FillMode> fillMode(const QString &value)
{
    if (value == QLatin1String("unfilled"))
        return base::FillMode::UnfilledOnly;
    if (value == QLatin1String("all"))
        return base::FillMode::AllRows;
    return std::nullopt;
}

} // namespace

// This list and the chain in takeBaseOption must name the same options: one added only here would
// end in the "unknown option" error there.
bool isBaseOption(const QString &argument)
{
    for (const QString *option : {&kFillGenre, &kFillCountry, &kGenreBase, &kCountryBase, &kSaveGenreBase, &kSaveCountryBase})
        if (argument == *option)
            return true;
    return false;
}

bool takeBaseOption(const QStringList &arguments, int &i, base::AfterScanSteps &steps, QString &error)
{
    // A reference to the list's element, not to whatever `i` points at, so it still names the
    // option after `i` moves on.
    const QString &option = arguments[i];
    // A forgotten value would otherwise swallow the next option as a file name.
    if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() || arguments[i + 1].startsWith(QLatin1String("--"))) {
        error = option + QStringLiteral(" needs a value");
        return false;
    }
    // From ["--genre-base", "g.txt"] with i = 0 this leaves i = 1, so the caller's own increment
    // reaches the next option. A missing value returns earlier, with `i` still on the option.
    const QString &value = arguments[++i];
    if (option == kFillGenre || option == kFillCountry) {
        const std::optional<base::FillMode> mode = fillMode(value);
        if (!mode) {
            error = option + QStringLiteral(" takes unfilled or all, not ") + value;
            return false;
        }
        (option == kFillGenre ? steps.fillGenre : steps.fillCountry) = mode;
    } else if (option == kGenreBase) {
        // Plain assignment: when an option is repeated, the last value wins.
        steps.genreBase = value;
    } else if (option == kCountryBase) {
        steps.countryBase = value;
    } else if (option == kSaveGenreBase) {
        steps.saveGenreBase = value;
    } else if (option == kSaveCountryBase) {
        steps.saveCountryBase = value;
    } else {
        error = QStringLiteral("unknown option ") + option;
        return false;
    }
    return true;
}
