#pragma once
// What the text and HTML lists share: where a list file goes, how it is written, how its
// success is confirmed.

#include <QByteArray>
#include <QString>

namespace settings {
class SettingsFile;
struct Setting;
} // namespace settings

namespace exports {

// The output folder (save_dir) and the file name, read from the settings as the exports read them.
struct OutputPlace {
    QString folder;
    QString name;
    // The folder is joined to the name directly: a folder without a final separator runs into the name.
    QString path() const { return folder + name; }
};

OutputPlace outputPlace(const settings::SettingsFile &settings, const settings::Setting &fileName);

// Writes the whole file or nothing: an existing file is replaced only once the new one is complete.
// Throws CommandError naming the file when it cannot be written.
void writeListFile(const QString &path, const QByteArray &bytes);

// The confirmation of a written list: file "name" created on disk "folder", both read again
// from the settings.
QString confirmationMessage(const settings::SettingsFile &settings, const settings::Setting &fileName);

} // namespace exports
