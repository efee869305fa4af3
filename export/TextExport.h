#pragma once
// The music list and the video list as aligned plain text: Windows-1251, CR LF after every line.

#include "core/RowListModel.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVector>

namespace settings {
class SettingsFile;
} // namespace settings

namespace exports {

struct MusicTextOptions {
    bool year = false;                   // the year option: widens the names and appends the year
    QString separator = QStringLiteral(" | "); // between the fields of the details
    QDate date;                          // shown in the header in the locale's short form
};

// The whole file, built in memory.
QByteArray musicText(const QVector<core::MusicRow> &rows, const MusicTextOptions &options);
QByteArray videoText(const QVector<core::VideoRow> &rows, const QDate &date);

// The commands: read the settings now, write save_dir + file name, return the path written.
// Throw CommandError naming the file when it cannot be written.
QString saveMusicText(const settings::SettingsFile &settings, const QVector<core::MusicRow> &rows, bool yearOption,
                      const QDate &date);
QString saveVideoText(const settings::SettingsFile &settings, const QVector<core::VideoRow> &rows, const QDate &date);

// The same, to a file given; the separator still comes from `settings`.
void writeMusicText(const settings::SettingsFile &settings, const QVector<core::MusicRow> &rows, bool yearOption,
                    const QDate &date, const QString &outputPath);
void writeVideoText(const QVector<core::VideoRow> &rows, const QDate &date, const QString &outputPath);

} // namespace exports
