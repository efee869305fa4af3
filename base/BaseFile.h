#pragma once
// The genre base and the country base: one format, one group key, shared by saving and filling.
//
// A base is Windows-1251 text, one entry per line, CR LF after every line written: the key (a group
// name in lower case), "=", the value. Nothing is trimmed. Keys and values stay 8-bit text here, so
// that matching compares exactly the bytes the file holds.

#include <QByteArray>
#include <QList>
#include <QString>

namespace settings {
class SettingsFile;
} // namespace settings

namespace base {

enum class Target { Genre, Country };

// "genrebd.txt" or "countrybd.txt".
QString fileName(Target target);
// The name the save dialog proposes: "genrebd" or "countrybd".
QString presetName(Target target);
// The music row cell the base is made from and filled into: the style or the country cell.
int cellOf(Target target);
// The base file in `folder`.
QString pathIn(const QString &folder, Target target);
// The base that filling reads: the user's own, else the one shipped with the program.
QString readPath(Target target);
// The folder the save dialog proposes, where filling looks first; made when missing.
QString saveFolder();

struct Entry {
    QByteArray key;
    QByteArray value;
    friend bool operator==(const Entry &, const Entry &) = default;
};

// Split at the first "="; the key is lower-cased, the value kept as it is. A line without "="
// has an empty key and the whole line as value.
Entry parseLine(QByteArrayView line);

// Lower case by the user's locale, Cyrillic letters included, on code page text.
QByteArray lowerCp1251(QByteArrayView text);

// The group/album separator, read afresh from set.ini.
QString readSeparator(const settings::SettingsFile &settings);
// The part of a row caption before the first separator, lower-cased, in the code page;
// empty when the caption holds no separator.
QByteArray groupKey(const QString &caption, const QString &separator);
// False when the group part of the caption holds a character the code page lacks: its key
// would stand for other groups too ("東京事変" and "少女時代" both give "????"), so such a row
// is neither saved into a base nor filled from one.
bool groupKeyIsExact(const QString &caption, const QString &separator);

} // namespace base
