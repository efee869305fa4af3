#pragma once
// Qt face of the Windows-1251 code page.

#include <QByteArray>
#include <QList>
#include <QString>

// A character the code page lacks becomes '?'.
QByteArray toCp1251(QStringView text);
QString fromCp1251(QByteArrayView bytes);
