/*
 * Splits a cell's text at the decimal separator, checks both parts as strings and converts only
 * what passes, so a refusal costs no conversion.
 */
#include "export/SpreadsheetNumber.h"

#include <algorithm>

namespace exports {

std::optional<PlainNumber> plainNumber(const QString &text, QChar decimalSeparator)
{
    constexpr int kMaxDigits = 15; // what a double holds exactly
    // Only the first separator splits: in "1,2,3" the second lands in the fraction and fails the
    // digit check.
    const qsizetype separatorAt = text.indexOf(decimalSeparator);
    const QStringView whole = QStringView(text).left(separatorAt < 0 ? text.size() : separatorAt);
    const QStringView fraction = separatorAt < 0 ? QStringView() : QStringView(text).mid(separatorAt + 1);
    auto allDigits = [](QStringView part) {
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    // An empty part fails too, so "", ",5" and "5," are refused, as is a sign or space.
    if (!allDigits(whole) || (separatorAt >= 0 && !allDigits(fraction)))
        return std::nullopt;
    if (whole.size() > 1 && whole.front() == u'0')
        return std::nullopt; // "007" is a name, not seven
    if (whole.size() + fraction.size() > kMaxDigits)
        return std::nullopt;
    // With a comma as separator, "12,50" becomes "12.50" here and returns value 12.5 with decimals
    // 2.
    const QString canonical = whole.toString() + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction.toString());
    bool ok = false;
    const double value = canonical.toDouble(&ok); // QString::toDouble always reads the C locale
    if (!ok)
        return std::nullopt;
    return PlainNumber{value, static_cast<int>(fraction.size())};
}

} // namespace exports
