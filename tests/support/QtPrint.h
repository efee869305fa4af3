#pragma once
// Readable failure messages for Qt texts: GoogleTest finds this PrintTo by the argument's type.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
