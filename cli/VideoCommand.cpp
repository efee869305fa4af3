// quelmoro-cli video: the clip list of a folder, as the window's "Добавить Клипы" builds it.

#include "cli/Commands.h"

#include "cli/Failure.h"
#include "cli/ListFiles.h"
#include "cli/Output.h"
#include "cli/Terminal.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/RowListModel.h"
#include "export/ExcelExport.h"
#include "export/SpreadsheetFile.h"
#include "scan/AlbumScan.h"
#include "scan/FolderListers.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "video/ClipList.h"
#include "video/VideoProperties.h"

#include <QFile>

#include <optional>

namespace cli {

namespace {

const Option kOptions[] = {
    {"--json", nullptr, nullptr, "строки в виде JSON Lines: name, cells, size_mb, width, height, duration_s, codec"},
    {"--settings", "ФАЙЛ", nullptr, "файл настроек вместо set.ini программы; должен существовать",
     ValueRule::ExistingFile},
    {"--jobs", "N", nullptr, "потоков чтения папок и размеров впрок вначале (до 64), 1 без них (readahead_jobs)", ValueRule::Count},
    {"--txt", "ФАЙЛ", nullptr, "записать список в текстовый ФАЙЛ", ValueRule::FileName},
    {"--html", "ФАЙЛ", nullptr, "записать список в страницу HTML", ValueRule::FileName},
    {"--xlsx", "ФАЙЛ", nullptr, "записать список в книгу .xlsx", ValueRule::FileName},
};

// The clip listing calls back after every file; the last row made is the file just read.
class ClipProgress : public core::ProgressObserver {
public:
    explicit ClipProgress(const core::RowListModel &list) : list_(list) {}

    void processEvents() override
    {
        if (list_.size() != shownRows_) {
            shownRows_ = list_.size();
            // The first row replaces the walk's folder count at once.
            line.show(QString::number(shownRows_), list_.row(shownRows_ - 1).name, shownRows_ == 1);
        }
    }
    bool stopRequested() const override { return InterruptAsStop::requested(); }
    void folderRead(int foldersSeen, const std::string &folder) override
    {
        if (line.due())
            line.show(QStringLiteral("папок: %1").arg(foldersSeen), QFile::decodeName(QByteArray::fromStdString(folder)));
    }

    ProgressLine line;

private:
    const core::RowListModel &list_;
    int shownRows_ = 0;
};

// The list files and the workbook the options name, from the whole list.
void writeFiles(const ParsedArguments &arguments, const core::RowListModel &list)
{
    settings::SettingsFile settings(arguments.valueOr("--settings", settings::SettingsFile::defaultPath()));
    ListFiles files;
    files.text = arguments.valueOr("--txt");
    files.html = arguments.valueOr("--html");
    writeVideoLists(files, settings, list.rows());
    if (const std::optional<QString> workbook = arguments.value("--xlsx"))
        exports::exportVideoList(list.rows(), settings, exports::saveWorkbookTo(*workbook));
}

int runVideo(const ParsedArguments &arguments, StandardOutput &out)
{
    const scan::Path folder = existingFolder(arguments.operands.first(), QStringLiteral("Не удаётся открыть папку"));

    int jobs = readableSettings(arguments.valueOr("--settings", settings::SettingsFile::defaultPath()))
                   .readInteger(settings::kReadAheadJobs);
    if (const std::optional<QString> given = arguments.value("--jobs"))
        settings::SettingsFile::parseInteger(*given, jobs);

    core::RowListModel list(core::RowListModel::videoColumns(), false);
    ClipProgress progress(list);
    bool stopped = false;
    scan::UnreadFolders unread;
    try {
        InterruptAsStop stopOnCtrlC;
        video::VideoProperties info;
        video::addClips(folder, list, info, &progress, scan::clampedReadAheadJobs(jobs), {}, &unread);
        stopped = InterruptAsStop::requested();
    } catch (...) {
        // As in scan: the rows read before the failure, then the failure; no file is written.
        progress.line.finish();
        writeRows(out, list, arguments.isOn("--json"));
        throw;
    }
    progress.line.finish();

    // The rows read are printed whatever becomes of the files written from them; then the failure.
    std::optional<CommandFailure> failure;
    try {
        if (stopped)
            keepFilesAfterStop(arguments);
        else
            writeFiles(arguments, list);
    } catch (const core::CommandError &error) {
        failure = failureOf(error);
    }
    writeRows(out, list, arguments.isOn("--json"), RowKind::Clip);
    if (unread.count > 0)
        printErrorLine(QStringLiteral("quelmoro-cli: не удалось прочитать папок: %1").arg(unread.count));
    if (failure)
        return report(*failure);
    if (stopped)
        return kInterrupted;
    // As in scan: a folder left unread is a gap in the list, named once every row is out.
    if (unread.count > 0)
        return report({QStringLiteral("Не удаётся прочитать папку"), scan::pathText(unread.first),
                       core::systemErrorText(unread.firstError)});
    return kSuccess;
}

} // namespace

const Command videoCommand = {
    "video",
    "ПАПКА",
    1,
    1,
    "список клипов папки, списки в файлы",
    "Составляет список всех файлов ниже ПАПКИ, как кнопка \"Добавить Клипы\", и выводит по строке\n"
    "на файл: имя, размер в мегабайтах, размер кадра, длительность и кодек через табуляцию.\n"
    "Ctrl-C останавливает чтение, прочитанные строки выводятся (код 130).",
    kOptions,
    "quelmoro-cli video --json ~/Видео | jq -r .name",
    runVideo,
};

} // namespace cli
