#include "core/Locale.h"

#include <QLocale>

#include <clocale>
#include <optional>

namespace core::locale {

void useCNumbersInTheCLibrary()
{
    std::setlocale(LC_NUMERIC, "C");
}

QChar decimalSeparator()
{
    // Asked once per folder's size: the system locale answers through a lock and a query each
    // time, so the answer is kept until the locale changes, as for the collator below.
    thread_local std::optional<QLocale> keptLocale;
    thread_local QChar kept;
    const QLocale locale;
    if (!keptLocale || *keptLocale != locale) {
        const QString separator = locale.decimalPoint();
        kept = separator.isEmpty() ? QChar('.') : separator.front();
        keptLocale = locale;
    }
    return kept;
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

namespace {

bool hasCollation(const QLocale &locale)
{
    // Qt's collator in the C locale compares code units and builds sort keys that keep case.
    return locale.language() != QLocale::C;
}

int compareFolded(const QString &a, const QString &b)
{
    return a.toCaseFolded().compare(b.toCaseFolded(), Qt::CaseSensitive);
}

} // namespace

int compareIgnoringCase(const QString &a, const QString &b)
{
    // A collator is cheap to keep but not to build; rebuild only when the locale changes.
    thread_local std::optional<CollatorIgnoringCase> collator;
    thread_local QLocale collatorLocale;
    if (!collator || collatorLocale != QLocale()) {
        collatorLocale = QLocale();
        collator.emplace();
    }
    return collator->compare(a, b);
}

int SortKeyIgnoringCase::compare(const SortKeyIgnoringCase &other) const
{
    if (collated_ && other.collated_)
        return collated_->compare(*other.collated_);
    return folded_.compare(other.folded_, Qt::CaseSensitive);
}

CollatorIgnoringCase::CollatorIgnoringCase()
{
    const QLocale current;
    if (!hasCollation(current))
        return;
    collator_.emplace(current);
    collator_->setCaseSensitivity(Qt::CaseInsensitive);
}

int CollatorIgnoringCase::compare(const QString &a, const QString &b) const
{
    return collator_ ? collator_->compare(a, b) : compareFolded(a, b);
}

SortKeyIgnoringCase CollatorIgnoringCase::sortKey(const QString &text) const
{
    return collator_ ? SortKeyIgnoringCase(collator_->sortKey(text)) : SortKeyIgnoringCase(text.toCaseFolded());
}

} // namespace core::locale
