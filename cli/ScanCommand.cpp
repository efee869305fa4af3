// quelmoro-cli scan: the album scan of the window, without the window. Options not given on
// the command line come from the settings file, as the window would read them.

#include "cli/Commands.h"

#include "cli/Failure.h"
#include "cli/ListFiles.h"
#include "cli/Output.h"
#include "cli/Terminal.h"
#include "base/AfterScan.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/RowListModel.h"
#include "export/ExcelExport.h"
#include "export/SpreadsheetFile.h"
#include "scan/AlbumScan.h"
#include "scan/FolderProbe.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QFile>

#include <optional>

namespace cli {

namespace {

const Option kOptions[] = {
    {"--json", nullptr, nullptr, "строки в виде JSON Lines: name, cells, size_mb, format, bitrate, genre, country, year"},
    {"--min-limit", "N", nullptr, "пропустить альбомы не больше N мегабайт (min_limit)", ValueRule::Integer},
    {"--year", nullptr, "--no-year", "год в последнем столбце или без него (yearInColumn)"},
    {"--upper", nullptr, "--no-upper", "имя группы заглавными буквами или как есть (albumuppercase)"},
    {"--artist-album", nullptr, "--no-artist-album", "имя из тегов исполнителя и альбома или из папок (artistFromID3)"},
    {"--more-formats", nullptr, "--no-more-formats",
     "читать также FLAC, M4A, Opus, WavPack, APE и DSF или нет (read_more_formats)"},
    {"--separator", "ТЕКСТ", nullptr, "разделитель группы и альбома (separator_G_A)"},
    {"--jobs", "N", nullptr, "потоков чтения впрок вначале (на медленной папке до 64), 1 без них (readahead_jobs)", ValueRule::Count},
    {"--settings", "ФАЙЛ", nullptr, "файл настроек вместо set.ini программы; должен существовать",
     ValueRule::ExistingFile},
    {"--txt", "ФАЙЛ", nullptr, "записать список в текстовый ФАЙЛ", ValueRule::FileName},
    {"--html", "ФАЙЛ", nullptr, "записать список в страницу HTML", ValueRule::FileName},
    {"--xlsx", "ФАЙЛ", nullptr, "записать список в книгу .xlsx", ValueRule::FileName},
    {"--fill-genre", "unfilled|all", nullptr, "заполнить стили из базы: только пустые или все", ValueRule::FillMode},
    {"--genre-base", "ФАЙЛ", nullptr, "база стилей вместо genrebd.txt рядом с программой", ValueRule::FileName},
    {"--fill-country", "unfilled|all", nullptr, "заполнить страны из базы: только пустые или все", ValueRule::FillMode},
    {"--country-base", "ФАЙЛ", nullptr, "база стран вместо countrybd.txt рядом с программой", ValueRule::FileName},
    {"--save-genre-base", "ФАЙЛ", nullptr, "сохранить пары группа=стиль списка в базу ФАЙЛ", ValueRule::FileName},
    {"--save-country-base", "ФАЙЛ", nullptr, "сохранить пары группа=страна списка в базу ФАЙЛ", ValueRule::FileName},
};

std::optional<base::FillMode> fillMode(const ParsedArguments &arguments, const char *option)
{
    const std::optional<QString> value = arguments.value(option);
    if (!value)
        return std::nullopt;
    return *value == QLatin1String("all") ? base::FillMode::AllRows : base::FillMode::UnfilledOnly;
}

base::AfterScanSteps baseSteps(const ParsedArguments &arguments)
{
    base::AfterScanSteps steps;
    steps.fillGenre = fillMode(arguments, "--fill-genre");
    steps.fillCountry = fillMode(arguments, "--fill-country");
    steps.genreBase = arguments.valueOr("--genre-base");
    steps.countryBase = arguments.valueOr("--country-base");
    steps.saveGenreBase = arguments.valueOr("--save-genre-base");
    steps.saveCountryBase = arguments.valueOr("--save-country-base");
    return steps;
}

class ScanProgress : public core::ProgressObserver {
public:
    void setMaximum(int maximum) override { maximum_ = maximum; }
    void setPosition(int position) override
    {
        if (position > 0)
            position_ = position;
    }
    void setStatus(const QString &text) override
    {
        // Made only when it is drawn: the status of every album would cost more than its row.
        const bool last = position_ == maximum_;
        if (last || line.due())
            line.show(QStringLiteral("%1/%2").arg(position_).arg(maximum_), text.trimmed(), last);
    }
    bool stopRequested() const override { return InterruptAsStop::requested(); }
    void folderRead(int foldersSeen, const std::string &folder) override
    {
        if (line.due())
            line.show(QStringLiteral("папок: %1").arg(foldersSeen), QFile::decodeName(QByteArray::fromStdString(folder)));
    }

    ProgressLine line;

private:
    int maximum_ = 0;
    int position_ = 0;
};

// What is done with the rows after the scan, in this order; the first failure ends the steps.
void afterScan(const ParsedArguments &arguments, core::RowListModel &list, settings::SettingsFile &settings,
               const scan::ScanRequest &request)
{
    // Genres, then countries, from the window's bases (the user's, else the shipped ones) unless
    // others are given; then the bases are saved from the filled list. The group key uses the
    // separator the names were made with.
    base::AfterScanSteps steps = baseSteps(arguments);
    if (steps.genreBase.isEmpty())
        steps.genreBase = base::readPath(base::Target::Genre);
    if (steps.countryBase.isEmpty())
        steps.countryBase = base::readPath(base::Target::Country);
    for (const QString &status : base::runAfterScan(list, steps, request.settings.separator, QString()))
        printErrorLine(status);
    // As in the window, an empty list saves no base; say so rather than leave the file missing.
    if (list.isEmpty() && (!steps.saveGenreBase.isEmpty() || !steps.saveCountryBase.isEmpty()))
        printErrorLine(QStringLiteral("quelmoro-cli: список пуст, база не сохранена"));

    // Then the list files, from the filled list.
    ListFiles files;
    files.text = arguments.valueOr("--txt");
    files.html = arguments.valueOr("--html");
    // Copied only for a file: the copy of a long list costs more than its rows' output.
    if (!files.text.isEmpty() || !files.html.isEmpty())
        writeMusicLists(files, settings, list.rows(), request.options().year, request.settings.separator);
    if (const std::optional<QString> workbook = arguments.value("--xlsx"))
        exports::exportMusicList(list.rows(), request.options().year, settings, exports::saveWorkbookTo(*workbook));
}

// GCC says which sanitizer is on by a macro, Clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUELMORO_CLI_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUELMORO_CLI_SANITIZED 1
#endif
#endif
#ifdef QUELMORO_CLI_SANITIZED
constexpr bool kFreeRowsAtExit = true;
#else
constexpr bool kFreeRowsAtExit = false;
#endif

// The scan's list, made once per run of the tool. The process ends right after the command, and
// freeing every row one by one would only delay that, so the rows are left to the exit; builds
// with a sanitizer free them, so that its leak check sees every allocation accounted for.
class RunList {
public:
    RunList() : list_(new core::RowListModel(core::RowListModel::musicColumns(), true)) {}
    ~RunList()
    {
        if (kFreeRowsAtExit)
            delete list_;
    }
    RunList(const RunList &) = delete;
    RunList &operator=(const RunList &) = delete;
    core::RowListModel &operator*() const { return *list_; }

private:
    core::RowListModel *list_;
};

int runScan(const ParsedArguments &arguments, StandardOutput &out)
{
    const QString root = arguments.operands.first();
    settings::SettingsFile settings =
        readableSettings(arguments.valueOr("--settings", settings::SettingsFile::defaultPath()));

    scan::ScanRequest request;
    request.root = existingFolder(root, QStringLiteral("Не удаётся прочитать папку"));
    request.settings = scan::ScanSettings::read(settings);
    if (const std::optional<QString> minLimit = arguments.value("--min-limit"))
        settings::SettingsFile::parseInteger(*minLimit, request.settings.minLimit);
    if (const std::optional<QString> separator = arguments.value("--separator"))
        request.settings.separator = *separator;
    if (const std::optional<QString> jobs = arguments.value("--jobs")) {
        settings::SettingsFile::parseInteger(*jobs, request.settings.readAheadJobs);
        request.settings.readAheadJobs = scan::clampedReadAheadJobs(request.settings.readAheadJobs);
    }
    // A switch given either way wins over set.ini.
    const auto option = [&](const char *name, const settings::Setting &setting) {
        return arguments.switchState(name).value_or(settings.readBool(setting));
    };
    const scan::AlbumOptions options{
        .upperCase = option("--upper", settings::kUpperCase),
        .year = option("--year", settings::kYearInColumn),
        .artistAlbum = option("--artist-album", settings::kArtistFromTags),
        .moreFormats = option("--more-formats", settings::kReadMoreFormats),
    };
    request.options = [options] { return options; };
    request.testersMode = settings.read(settings::kTestersFlag) == QLatin1String("1");
    request.testersLimit = [&settings] { return settings.readInteger(settings::kTestersLimitScan); };

    const RunList runList;
    core::RowListModel &rows = *runList;
    // No view shows this list: rows added while held are not announced one by one.
    rows.holdNewRows(true);
    ScanProgress progress;
    scan::ScanOutcome outcome;
    try {
        InterruptAsStop stopOnCtrlC;
        scan::FolderTagProbe probe(&progress);
        outcome = scan::scanCollection(request, probe, rows, progress);
    } catch (...) {
        // A scan that failed is no list: the rows read before the failure are printed, no file
        // is written from them, and the failure is reported.
        progress.line.finish();
        writeRows(out, rows, arguments.isOn("--json"));
        throw;
    }
    progress.line.finish();
    // The testers' counts are what that mode is for, so they are shown wherever standard error goes.
    if (progress.line.shown() || request.testersMode)
        printErrorLine(scan::albumsCaption(rows.size(), outcome.counts));

    // The rows read are printed whatever becomes of the files written from them; then the failure.
    std::optional<CommandFailure> failure;
    try {
        if (outcome.stopped)
            keepFilesAfterStop(arguments);
        else
            afterScan(arguments, rows, settings, request);
    } catch (const core::CommandError &error) {
        failure = failureOf(error);
    }
    writeRows(out, rows, arguments.isOn("--json"));
    const scan::LeftOut &leftOut = outcome.leftOut;
    if (leftOut.belowLimit > 0)
        printErrorLine(QStringLiteral("quelmoro-cli: альбомов не больше %1 МБ пропущено: %2")
                               .arg(request.settings.minLimit)
                               .arg(leftOut.belowLimit));
    if (leftOut.unreadable > 0)
        printErrorLine(QStringLiteral("quelmoro-cli: не удалось прочитать папок: %1").arg(leftOut.unreadable));
    if (failure)
        return report(*failure);
    if (outcome.stopped)
        return kInterrupted;
    // A folder left unread is a gap in the list: the rows are out, then the failure names the first.
    if (leftOut.unreadable > 0)
        return report({QStringLiteral("Не удаётся прочитать папку"), scan::pathText(leftOut.firstUnreadable),
                       core::systemErrorText(leftOut.firstError)});
    return kSuccess;
}

} // namespace

const Command scanCommand = {
    "scan",
    "КОРЕНЬ",
    1,
    1,
    "список альбомов коллекции, базы стилей и стран, списки в файлы",
    "Составляет список альбомов в папках ниже КОРНЯ (корень/группа/альбом), как кнопка\n"
    "\"Создать лист с mp3 коллекцией\", и выводит по строке на альбом: имя и ячейки через табуляцию.\n"
    "Ячейки альбома берутся из его первого файла MP3, иначе WMA, иначе Ogg Vorbis; в папке без них\n"
    "(с --more-formats, по умолчанию) из FLAC, M4A, Opus, WavPack, APE или DSF и листа CUE.\n"
    "Параметры, которые не указаны, берутся из файла настроек. Ctrl-C останавливает чтение,\n"
    "прочитанные строки выводятся (код 130).",
    kOptions,
    "quelmoro-cli scan --json --year --txt список.txt ~/Музыка",
    runScan,
};

} // namespace cli
