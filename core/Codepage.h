#pragma once
// Qt face of the Windows-1251 code page.
//
// Text is brought to composed form (NFC) before it is converted: a name copied from a system
// that stores decomposed letters ("й" as и and a combining breve) gives the same bytes as the
// composed one, since the code page has the letter but not the combining mark.

#include <QByteArray>
#include <QList>
#include <QString>

namespace core {

// A character the code page lacks becomes '?'.
QByteArray toCp1251(QStringView text);
// A character the code page lacks becomes an HTML numeric character reference ("&#246;"),
// which a browser shows as the character in a page of any code page.
QByteArray toCp1251WithReferences(QStringView text);
// True when the code page holds every character of the text (in composed form).
bool fitsCp1251(QStringView text);
QString fromCp1251(QByteArrayView bytes);

} // namespace core
