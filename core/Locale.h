#pragma once
// The user's locale (QLocale()) as the lists and exports use it.

#include <QCollator>
#include <QDate>
#include <QString>

namespace locale {

QChar decimalSeparator();
QString upper(const QString &text);
QString lower(const QString &text);
// The short date form, "22.12.2026" in a Russian locale.
QString shortDate(const QDate &date);
// Case-insensitive comparison by the locale's collation: <0, 0 or >0.
int compareIgnoringCase(const QString &a, const QString &b);
// A collator that orders as compareIgnoringCase, for sort keys of texts compared many times.
QCollator collatorIgnoringCase();

} // namespace locale
