#pragma once
// The music list and the video list as HTML pages filled into a template: one block of table-row
// lines per row in place of the template's first placeholder.

#include "core/RowListModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>

#include <optional>

namespace settings {
class SettingsFile;
} // namespace settings

namespace exports {

// "##ТАБЛИЦА##" in Windows-1251.
inline constexpr char kPlaceholder[] = "##\xD2\xC0\xC1\xCB\xC8\xD6\xC0##";

inline constexpr char kMusicTemplate[] = "mp3blank.htm";
inline constexpr char kVideoTemplate[] = "videoblank.htm";

struct MusicHtmlOptions {
    bool bold = true;  // the group part in a bold element
    bool year = false; // the year after the album part
    QString groupSeparator = QStringLiteral("  \\  ");
};

// & < > " as character references; nothing else changes.
QString escapeHtml(const QString &text);

// The row blocks in list order, numbered from 0, every line ended by CR LF, in Windows-1251.
QByteArray musicRowLines(const QVector<core::MusicRow> &rows, const MusicHtmlOptions &options);
QByteArray videoRowLines(const QVector<core::VideoRow> &rows, bool bold);

// The page: the template with CR LF line ends and the row lines in place of its first placeholder.
// Empty when the template has no placeholder.
std::optional<QByteArray> fillTemplate(QByteArrayView templateText, const QByteArray &rowLines);

// Where the templates ship: next to the program, or share/quelmoro/ of an installed one.
QString defaultTemplateFolder();

// The commands: read the template and the settings now, write save_dir + file name, return the path
// written. Throw CommandError naming the file when the template cannot be read or lacks the
// placeholder, or when the page cannot be written.
QString saveMusicHtml(const settings::SettingsFile &settings, const QVector<core::MusicRow> &rows, bool boldOption,
                      bool yearOption, const QString &templateFolder = defaultTemplateFolder());
QString saveVideoHtml(const settings::SettingsFile &settings, const QVector<core::VideoRow> &rows, bool boldOption,
                      const QString &templateFolder = defaultTemplateFolder());

// The same, with the options, the template file and the output file given.
void writeMusicHtml(const QVector<core::MusicRow> &rows, const MusicHtmlOptions &options, const QString &templatePath,
                    const QString &outputPath);
void writeVideoHtml(const QVector<core::VideoRow> &rows, bool boldOption, const QString &templatePath,
                    const QString &outputPath);

} // namespace exports
