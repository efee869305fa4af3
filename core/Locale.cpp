#include "core/Locale.h"

#include <QCollator>
#include <QLocale>

namespace locale {

QChar decimalSeparator()
{
    const QString separator = QLocale().decimalPoint();
    return separator.isEmpty() ? QChar('.') : separator.front();
}

QString upper(const QString &text)
{
    return QLocale().toUpper(text);
}

QString lower(const QString &text)
{
    return QLocale().toLower(text);
}

QString shortDate(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

int compareIgnoringCase(const QString &a, const QString &b)
{
    // A collator is cheap to keep but not to build; rebuild only when the locale changes.
    thread_local QCollator collator;
    thread_local QLocale collatorLocale = collator.locale();
    if (collatorLocale != QLocale()) {
        collator = QCollator(QLocale());
        collatorLocale = QLocale();
    }
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(a, b);
}

QCollator collatorIgnoringCase()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace locale
