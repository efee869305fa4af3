#pragma once
// The list files a scan or a clip listing may write when it is done: --txt FILE and --html FILE,
// written by the same code as the window's buttons, to the files given instead of save_dir.

#include "core/RowListModel.h"

#include <QString>
#include <QVector>

namespace settings {
class SettingsFile;
} // namespace settings

namespace cli {

class ParsedArguments;

struct ListFiles {
    QString text;
    QString html;
};

// Throw CommandError naming the file that cannot be written or the template that cannot be read.
// The bold option is taken as the window starts with it, from the settings; the year option and the
// group/album separator are the ones the rows were scanned with.
void writeMusicLists(const ListFiles &files, const settings::SettingsFile &settings,
                     const QVector<core::MusicRow> &rows, bool yearOption, const QString &groupSeparator);
void writeVideoLists(const ListFiles &files, const settings::SettingsFile &settings,
                     const QVector<core::VideoRow> &rows);

// After a stop the rows read are only part of the list, and no file the user named is replaced by
// them: the files are left as they are, and standard error says so when the command had any.
void keepFilesAfterStop(const ParsedArguments &arguments);

} // namespace cli
