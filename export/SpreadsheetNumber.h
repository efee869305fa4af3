#pragma once
// Which cell texts a workbook stores as numbers. Both the library and the workbook module use it.

#include <QChar>
#include <QString>

#include <optional>

namespace exports {

// A text that is a plain number in the lists' own form: digits without a leading zero (or a
// single 0), optionally the decimal separator and more digits, at most 15 digits in all so that
// the number keeps every one of them. `decimals` is the number of digits after the separator,
// kept so that "12,0" still shows as 12,0.
struct PlainNumber {
    double value = 0;
    int decimals = 0;
};
std::optional<PlainNumber> plainNumber(const QString &text, QChar decimalSeparator);

} // namespace exports
