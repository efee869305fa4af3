// quelmoro-cli scan: the album scan of the window, without the window. Options not given on
// the command line come from the settings file, as the window would read them.

#include "cli/Commands.h"

#include "cli/ListFiles.h"
#include "base/AfterScan.h"
#include "base/BaseFile.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/RowListModel.h"
#include "export/ExcelExport.h"
#include "export/SpreadsheetFile.h"
#include "scan/AlbumScan.h"
#include "scan/FolderProbe.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Arguments. Each option is one entry of kOptions; an option that takes a value names it.

struct ScanArguments {
    QString root;
    QString settingsPath; // empty: set.ini next to the executable
    bool json = false;
    std::optional<int> minLimit;
    std::optional<QString> separator;
    bool year = false;
    bool upperCase = false;
    bool artistAlbum = false;
    ListFiles lists;
    QString workbook; // --xlsx FILE
    base::AfterScanSteps bases;
};

// "unfilled" or "all", the two fill modes of the window's menu.
bool setFillMode(std::optional<base::FillMode> &mode, const QString &value)
{
    if (value == QLatin1String("unfilled"))
        mode = base::FillMode::UnfilledOnly;
    else if (value == QLatin1String("all"))
        mode = base::FillMode::AllRows;
    else
        return false;
    return true;
}

bool setFile(QString &file, const QString &value)
{
    file = value;
    return !value.isEmpty();
}

struct ScanOption {
    const char *name;
    const char *valueName; // null for a switch
    // False when the value is not acceptable.
    bool (*apply)(ScanArguments &arguments, const QString &value);
};

const ScanOption kOptions[] = {
    {"--json", nullptr, [](ScanArguments &a, const QString &) { a.json = true; return true; }},
    {"--min-limit", "N",
     [](ScanArguments &a, const QString &value) {
         int number = 0;
         if (!SettingsFile::parseInteger(value, number))
             return false;
         a.minLimit = number;
         return true;
     }},
    {"--year", nullptr, [](ScanArguments &a, const QString &) { a.year = true; return true; }},
    {"--upper", nullptr, [](ScanArguments &a, const QString &) { a.upperCase = true; return true; }},
    {"--artist-album", nullptr, [](ScanArguments &a, const QString &) { a.artistAlbum = true; return true; }},
    {"--separator", "TEXT",
     [](ScanArguments &a, const QString &value) {
         a.separator = value;
         return true;
     }},
    {"--txt", "FILE",
     [](ScanArguments &a, const QString &value) {
         setListFile(a.lists, QStringLiteral("--txt"), value);
         return !value.isEmpty();
     }},
    {"--html", "FILE",
     [](ScanArguments &a, const QString &value) {
         setListFile(a.lists, QStringLiteral("--html"), value);
         return !value.isEmpty();
     }},
    {"--xlsx", "FILE",
     [](ScanArguments &a, const QString &value) {
         a.workbook = value;
         return !value.isEmpty();
     }},
    {"--settings", "FILE",
     [](ScanArguments &a, const QString &value) {
         a.settingsPath = value;
         return !value.isEmpty();
     }},
    {"--fill-genre", "unfilled|all",
     [](ScanArguments &a, const QString &value) { return setFillMode(a.bases.fillGenre, value); }},
    {"--fill-country", "unfilled|all",
     [](ScanArguments &a, const QString &value) { return setFillMode(a.bases.fillCountry, value); }},
    {"--genre-base", "FILE", [](ScanArguments &a, const QString &value) { return setFile(a.bases.genreBase, value); }},
    {"--country-base", "FILE",
     [](ScanArguments &a, const QString &value) { return setFile(a.bases.countryBase, value); }},
    {"--save-genre-base", "FILE",
     [](ScanArguments &a, const QString &value) { return setFile(a.bases.saveGenreBase, value); }},
    {"--save-country-base", "FILE",
     [](ScanArguments &a, const QString &value) { return setFile(a.bases.saveCountryBase, value); }},
};

const char kUsage[] = "scan [--json] [--min-limit N] [--year] [--upper] [--artist-album] [--separator TEXT] "
                      "[--settings FILE] [--txt FILE] [--html FILE] [--xlsx FILE] [--fill-genre unfilled|all] "
                      "[--genre-base FILE] [--fill-country unfilled|all] [--country-base FILE] "
                      "[--save-genre-base FILE] [--save-country-base FILE] ROOT";

void printError(const QString &message)
{
    std::fprintf(stderr, "quelmoro-cli scan: %s\n", message.toLocal8Bit().constData());
}

// Returns false (after saying why) when the arguments cannot be used.
bool parseArguments(const QStringList &list, ScanArguments &arguments)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &argument = list[i];
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            if (!arguments.root.isEmpty()) {
                printError(QStringLiteral("only one ROOT folder can be given"));
                return false;
            }
            arguments.root = argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const QString name = argument.section(u'=', 0, 0);
        const ScanOption *option = nullptr;
        for (const ScanOption &candidate : kOptions)
            if (name == QLatin1String(candidate.name))
                option = &candidate;
        if (!option) {
            printError(QStringLiteral("unknown option '%1'").arg(argument));
            return false;
        }
        QString value;
        if (option->valueName) {
            if (argument.contains(u'='))
                value = argument.section(u'=', 1);
            else if (i + 1 < list.size())
                value = list[++i];
            else {
                printError(QStringLiteral("%1 needs %2").arg(name, QLatin1String(option->valueName)));
                return false;
            }
        } else if (argument.contains(u'=')) {
            printError(QStringLiteral("%1 takes no value").arg(name));
            return false;
        }
        if (!option->apply(arguments, value)) {
            printError(QStringLiteral("bad value for %1: '%2'").arg(name, value));
            return false;
        }
    }
    if (arguments.root.isEmpty()) {
        printError(QStringLiteral("no ROOT folder given"));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Progress on a terminal, and Ctrl-C as the stop button.

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Ctrl-C during the scan asks it to stop; the rows read so far are kept. A second Ctrl-C
// ends the program at once (the handler is reset after the first).
class InterruptAsStop {
public:
    InterruptAsStop()
    {
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptAsStop() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptAsStop(const InterruptAsStop &) = delete;
    InterruptAsStop &operator=(const InterruptAsStop &) = delete;

private:
    struct sigaction previous_ {};
};

class CommandLineProgress : public ProgressObserver {
public:
    explicit CommandLineProgress(bool showLine) : showLine_(showLine) { clock_.start(); }

    void setMaximum(int maximum) override { maximum_ = maximum; }
    void setPosition(int position) override
    {
        if (position > 0)
            position_ = position;
    }
    void setStatus(const QString &text) override
    {
        folder_ = text.trimmed();
        // Redrawing for every folder of a big collection would cost more than the folder.
        if (showLine_ && (!drawn_ || clock_.elapsed() >= 100 || position_ == maximum_)) {
            draw();
            drawn_ = true;
            clock_.restart();
        }
    }
    bool stopRequested() const override { return interrupted != 0; }

    void finish()
    {
        if (showLine_)
            std::fputs("\r\033[K", stderr);
    }

private:
    void draw()
    {
        const QString counter = QStringLiteral("%1/%2 ").arg(position_).arg(maximum_);
        QString line = counter + folder_;
        struct winsize size {};
        const int width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        if (line.size() >= width) // the end of the path says most
            line = counter + QStringLiteral("…") + folder_.right(std::max(0, width - int(counter.size()) - 2));
        std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    bool showLine_;
    bool drawn_ = false;
    QElapsedTimer clock_;
    int maximum_ = 0;
    int position_ = 0;
    QString folder_;
};

// ---------------------------------------------------------------------------------------------
// Output.

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return out + "\"";
}

// One row per line: as a JSON object, or the name and the cells separated by tabs.
QByteArray formatRows(const RowListModel &list, bool json)
{
    QByteArray out;
    for (const MusicRow &row : list.rows()) {
        if (json) {
            out += "{\"name\": " + jsonString(row.name) + ", \"cells\": [";
            for (qsizetype i = 0; i < row.cells.size(); ++i)
                out += (i ? ", " : "") + jsonString(row.cells[i]);
            out += "]}\n";
        } else {
            out += row.name.toUtf8();
            for (const QString &cell : row.cells)
                out += '\t' + cell.toUtf8();
            out += '\n';
        }
    }
    return out;
}

void writeToStandardOutput(const QByteArray &bytes)
{
    if (std::fwrite(bytes.constData(), 1, bytes.size(), stdout) != static_cast<size_t>(bytes.size()) ||
        std::fflush(stdout) != 0)
        throw CommandError(QStringLiteral("Не удаётся записать результат в стандартный вывод"));
}

// ---------------------------------------------------------------------------------------------
// After the scan: what is done with the rows, in this order. Printing them comes last.

void afterScan(const ScanArguments &arguments, RowListModel &list, SettingsFile &settings,
               const scan::ScanRequest &request)
{
    // Genres, then countries, from the window's bases (the user's, else the shipped ones) unless
    // others are given; then the bases are saved from the filled list. The group key uses the
    // separator the names were made with.
    base::AfterScanSteps steps = arguments.bases;
    if (steps.genreBase.isEmpty())
        steps.genreBase = base::readPath(base::Target::Genre);
    if (steps.countryBase.isEmpty())
        steps.countryBase = base::readPath(base::Target::Country);
    for (const QString &status : base::runAfterScan(list, steps, request.settings.separator, QString()))
        std::fprintf(stderr, "%s\n", status.toLocal8Bit().constData());
    // As in the window, an empty list saves no base; say so rather than leave the file missing.
    if (list.isEmpty() && (!arguments.bases.saveGenreBase.isEmpty() || !arguments.bases.saveCountryBase.isEmpty()))
        printError(QStringLiteral("the list is empty, no base is saved"));

    // Then the list files, from the filled list.
    writeMusicLists(arguments.lists, settings, list.rows(), request.options().year, request.settings.separator);
    if (!arguments.workbook.isEmpty())
        excel::exportMusicList(list.rows(), request.options().year, settings, saveWorkbookTo(arguments.workbook));
    writeToStandardOutput(formatRows(list, arguments.json));
}

// ---------------------------------------------------------------------------------------------

} // namespace

int runScanCommand(const QStringList &list)
{
    ScanArguments arguments;
    if (!parseArguments(list, arguments)) {
        std::fprintf(stderr, "Usage: quelmoro-cli %s\n", kUsage);
        return 2;
    }
    try {
        SettingsFile settings(arguments.settingsPath.isEmpty() ? SettingsFile::defaultPath() : arguments.settingsPath);
        const scan::Path root = scan::nativePath(arguments.root);
        std::error_code error;
        if (!std::filesystem::is_directory(root, error))
            throw CommandError(QStringLiteral("Не удаётся прочитать папку \"%1\"").arg(arguments.root));

        scan::ScanRequest request;
        request.root = root;
        request.settings = scan::ScanSettings::read(settings);
        if (arguments.minLimit)
            request.settings.minLimit = *arguments.minLimit;
        if (arguments.separator)
            request.settings.separator = *arguments.separator;
        const scan::AlbumOptions options{
            .upperCase = arguments.upperCase || settings.readBool(settings::kUpperCase),
            .year = arguments.year || settings.readBool(settings::kYearInColumn),
            .artistAlbum = arguments.artistAlbum || settings.readBool(settings::kArtistFromTags),
        };
        request.options = [options] { return options; };
        request.testersMode = settings.read(settings::kTestersFlag) == QLatin1String("1");
        request.testersLimit = [&settings] { return settings.readInteger(settings::kTestersLimitScan); };

        const bool onTerminal = ::isatty(STDERR_FILENO) == 1;
        RowListModel rows(RowListModel::musicColumns(), true);
        CommandLineProgress progress(onTerminal);
        scan::ScanOutcome outcome;
        {
            InterruptAsStop stopOnCtrlC;
            scan::FolderTagProbe probe;
            outcome = scan::scanCollection(request, probe, rows, progress);
        }
        progress.finish();
        if (onTerminal)
            std::fprintf(stderr, "%s\n", scan::albumsCaption(rows.size(), outcome.counts).toLocal8Bit().constData());

        afterScan(arguments, rows, settings, request);
        return outcome.stopped ? 130 : 0;
    } catch (const CommandError &error) {
        printError(error.message());
        return 1;
    }
}

