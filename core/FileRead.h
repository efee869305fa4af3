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

} // namespace core
