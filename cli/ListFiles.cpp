#include "cli/ListFiles.h"

#include "export/HtmlExport.h"
#include "export/TextExport.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <QDate>
#include <QDir>

namespace {

QString templatePath(const char *name)
{
    return QDir(listexport::defaultTemplateFolder()).filePath(QString::fromLatin1(name));
}

} // namespace

void writeMusicLists(const ListFiles &files, const SettingsFile &settings, const QVector<MusicRow> &rows,
                     bool yearOption, const QString &groupSeparator)
{
    if (!files.text.isEmpty())
        listexport::writeMusicText(settings, rows, yearOption, QDate::currentDate(), files.text);
    if (!files.html.isEmpty()) {
        listexport::MusicHtmlOptions options;
        options.bold = settings.readBool(settings::kBoldFont);
        options.year = yearOption;
        options.groupSeparator = groupSeparator;
        listexport::writeMusicHtml(rows, options, templatePath(listexport::kMusicTemplate), files.html);
    }
}

void writeVideoLists(const ListFiles &files, const SettingsFile &settings, const QVector<VideoRow> &rows)
{
    if (!files.text.isEmpty())
        listexport::writeVideoText(rows, QDate::currentDate(), files.text);
    if (!files.html.isEmpty())
        listexport::writeVideoHtml(rows, settings.readBool(settings::kBoldFont), templatePath(listexport::kVideoTemplate),
                                   files.html);
}
