#pragma once
// The user's locale (QLocale()) as the lists and exports use it, and how the process treats the
// C library's locale.

#include <QCollator>
#include <QCollatorSortKey>
#include <QDate>
#include <QString>

#include <optional>

namespace core::locale {

// Texts, case, dates and collation come from QLocale, which reads the user's environment itself.
// The C library's locale is used only by code that formats numbers into files (libxlsxwriter's
// XML, printf-style formatting), and a file's format must not depend on the user's language: a
// Russian locale would write "11,5" into a workbook's XML. Qt's application object sets the C
// library's whole locale from the environment; core::setUpApplication calls this right after,
// so that the C library keeps the environment's character set but formats numbers the C way.
void useCNumbersInTheCLibrary();

QChar decimalSeparator();
QString upper(const QString &text);
QString lower(const QString &text);
// The short date form, "22.12.2026" in a Russian locale.
QString shortDate(const QDate &date);

// Case-insensitive comparison by the locale's collation: <0, 0 or >0. The C locale has no
// collation: there the texts compare by their case-folded characters, so that texts equal but
// for case are equal in every locale.
int compareIgnoringCase(const QString &a, const QString &b);

// A sort key in the order of compareIgnoringCase, for texts compared many times.
class SortKeyIgnoringCase {
public:
    int compare(const SortKeyIgnoringCase &other) const;

private:
    friend class CollatorIgnoringCase;
    explicit SortKeyIgnoringCase(QCollatorSortKey collated) : collated_(std::move(collated)) {}
    explicit SortKeyIgnoringCase(QString folded) : folded_(std::move(folded)) {}
    std::optional<QCollatorSortKey> collated_;
    QString folded_;
};

// The collation of compareIgnoringCase for the locale current when it is made.
class CollatorIgnoringCase {
public:
    CollatorIgnoringCase();
    int compare(const QString &a, const QString &b) const;
    SortKeyIgnoringCase sortKey(const QString &text) const;

private:
    std::optional<QCollator> collator_; // none in the C locale
};

} // namespace core::locale
