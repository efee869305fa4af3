#pragma once
// Files read whole: the templates, the bases, set.ini.

#include <QByteArray>
#include <QString>

namespace core {

// Every byte of the file; throws CommandError "Не удаётся прочитать файл "path"" when it is
// missing or cannot be read to its end.
QByteArray readFileWhole(const QString &path);

// The same for a file whose absence means "nothing yet" (set.ini before the first write): what
// could be read, empty when the file cannot be opened. Never fails.
QByteArray readFileIfAny(const QString &path);

// For a file about to be rewritten from what it holds: empty when there is no file (nor a folder
// to hold one, or a folder in its place: the write then fails on the path itself), every byte
// when it can be read to its end; otherwise the system's error number, and nothing must be
// written over a file whose content is not known.
struct FileContent {
    QByteArray bytes;
    int error = 0;
};
FileContent readFileUnlessMissing(const QString &path);

} // namespace core
