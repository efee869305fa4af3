#pragma once
// What a headless scan does with the bases once the list is made, in this order: fill the genres,
// fill the countries, save the genre base, save the country base. Same code as the window's commands.

#include "base/FillBase.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace core {
class RowListModel;
} // namespace core

namespace base {

struct AfterScanSteps {
    std::optional<FillMode> fillGenre;
    std::optional<FillMode> fillCountry;
    QString genreBase;   // the base to fill genres from; empty: genrebd.txt in `programFolder`
    QString countryBase; // likewise, countrybd.txt
    QString saveGenreBase;   // where to save the genre base (the ".txt" rule applies); empty: not saved
    QString saveCountryBase; // likewise for the country base

    bool any() const { return fillGenre || fillCountry || !saveGenreBase.isEmpty() || !saveCountryBase.isEmpty(); }
};

// Runs the steps on the list; `programFolder` holds the bases of the steps that name none (the
// command line names them all, from base::readPath, as the window's filling reads). Returns the status texts of
// the saves. An empty list is not saved, as in the window. Throws CommandError naming the file
// when a base cannot be read or written; the steps before it stay done.
QStringList runAfterScan(core::RowListModel &list, const AfterScanSteps &steps, const QString &separator,
                         const QString &programFolder);

} // namespace base
