/*
 * Writes the text and HTML lists of a finished scan or clip listing by passing the rows to the
 * export functions. An empty name in ListFiles means that format wasn't asked for. For a stopped
 * run, keepFilesAfterStop takes the place of the writers and only prints a notice.
 */
#include "cli/ListFiles.h"

#include "cli/CommandLine.h"
#include "cli/Output.h"

#include "export/HtmlExport.h"
#include "export/TextExport.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <QDate>
#include <QDir>

namespace cli {

namespace {

QString templatePath(const char *name)
{
    return QDir(exports::defaultTemplateFolder()).filePath(QString::fromLatin1(name));
}

} // namespace

void keepFilesAfterStop(const ParsedArguments &arguments)
{
    // An option the command's table lacks simply has no value, so one list can serve different
    // commands. A new option that writes a file belongs here too, or its file would be skipped
    // without a word.
    for (const char *option : {"--txt", "--html", "--xlsx", "--save-genre-base", "--save-country-base"}) {
        if (arguments.value(option)) {
            printErrorLine(QStringLiteral("quelmoro-cli: чтение остановлено, файлы не записаны"));
            return;
        }
    }
}

// The text list is written first: if it throws, no HTML is attempted, while a failure in the HTML
// leaves the finished text file in place.
void writeMusicLists(const ListFiles &files, const settings::SettingsFile &settings,
                     const QVector<core::MusicRow> &rows, bool yearOption, const QString &groupSeparator)
{
    if (!files.text.isEmpty())
        exports::writeMusicText(settings, rows, yearOption, QDate::currentDate(), files.text);
    if (!files.html.isEmpty()) {
        exports::MusicHtmlOptions options;
        options.bold = settings.readBool(settings::kBoldFont);
        options.year = yearOption;
        options.groupSeparator = groupSeparator;
        exports::writeMusicHtml(rows, options, templatePath(exports::kMusicTemplate), files.html);
    }
}

void writeVideoLists(const ListFiles &files, const settings::SettingsFile &settings,
                     const QVector<core::VideoRow> &rows)
{
    if (!files.text.isEmpty())
        exports::writeVideoText(rows, QDate::currentDate(), files.text);
    if (!files.html.isEmpty())
        exports::writeVideoHtml(rows, settings.readBool(settings::kBoldFont), templatePath(exports::kVideoTemplate),
                                   files.html);
}

} // namespace cli
