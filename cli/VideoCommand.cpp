// quelmoro-cli video: the clip list of a folder, as the window's "Добавить Клипы" builds it.

#include "cli/Commands.h"

#include "cli/ListFiles.h"
#include "core/Errors.h"
#include "core/RowListModel.h"
#include "export/ExcelExport.h"
#include "export/SpreadsheetFile.h"
#include "scan/FolderListers.h"
#include "settings/SettingsFile.h"
#include "video/ClipList.h"
#include "video/VideoInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <filesystem>
#include <optional>

namespace {

struct VideoOptions {
    bool json = false;
    QString settingsPath;
    QString folder;
    ListFiles lists;
    QString workbookPath; // --xlsx FILE
};

// Every option of the command is read here; an error text on misuse.
std::optional<VideoOptions> parseOptions(const QStringList &arguments, QString &error)
{
    VideoOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const auto value = [&](QString &target) {
            if (i + 1 >= arguments.size()) {
                error = argument + QStringLiteral(" needs a value");
                return false;
            }
            target = arguments[++i];
            return true;
        };
        if (argument == QLatin1String("--json")) {
            options.json = true;
        } else if (argument == QLatin1String("--settings")) {
            if (!value(options.settingsPath))
                return std::nullopt;
        } else if (isListFileOption(argument)) {
            QString path;
            if (!value(path))
                return std::nullopt;
            setListFile(options.lists, argument, path);
        } else if (argument == QLatin1String("--xlsx")) {
            if (!value(options.workbookPath))
                return std::nullopt;
        } else if (argument.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option ") + argument;
            return std::nullopt;
        } else if (options.folder.isEmpty()) {
            options.folder = argument;
        } else {
            error = QStringLiteral("only one folder may be given");
            return std::nullopt;
        }
    }
    if (options.folder.isEmpty()) {
        error = QStringLiteral("no folder given");
        return std::nullopt;
    }
    if (options.settingsPath.isEmpty())
        options.settingsPath = SettingsFile::defaultPath();
    return options;
}

void printRows(const RowListModel &list, bool json)
{
    QTextStream out(stdout);
    if (json) {
        QJsonArray rows;
        for (const VideoRow &row : list.rows())
            rows.append(QJsonObject{{QStringLiteral("name"), row.name},
                                    {QStringLiteral("cells"), QJsonArray::fromStringList(row.cells)}});
        out << QJsonDocument(rows).toJson(QJsonDocument::Indented);
        return;
    }
    for (const VideoRow &row : list.rows())
        out << row.name << '\t' << row.cells.join(QLatin1Char('\t')) << '\n';
}

} // namespace

int runVideoCommand(const QStringList &arguments)
{
    QString error;
    const std::optional<VideoOptions> options = parseOptions(arguments, error);
    if (!options) {
        QTextStream(stderr) << "quelmoro-cli video: " << error << "\n";
        return 2;
    }
    try {
        const scan::Path folder = scan::nativePath(options->folder);
        std::error_code ignored;
        if (!std::filesystem::is_directory(folder, ignored))
            throw CommandError(QStringLiteral("Не удаётся открыть папку \"%1\"").arg(options->folder));

        RowListModel list(RowListModel::videoColumns(), false);
        TVFVideoInfo info;
        video::addClips(folder, list, info, nullptr);
        writeVideoLists(options->lists, SettingsFile(options->settingsPath), list.rows());
        if (!options->workbookPath.isEmpty())
            excel::exportVideoList(list.rows(), SettingsFile(options->settingsPath), saveWorkbookTo(options->workbookPath));
        printRows(list, options->json);
        return 0;
    } catch (const CommandError &failure) {
        QTextStream(stderr) << "quelmoro-cli video: " << failure.message() << "\n";
        return 1;
    }
}
