/*
 * Fills and saves the genre and country bases for a run without a window. runAfterScan passes one
 * list through two fills and then two saves, so the saved bases include the values just filled in.
 * An unset mode or an empty save path turns that step into nothing.
 */
#include "base/AfterScan.h"

#include "base/SaveBase.h"
#include "core/Progress.h"
#include "core/RowListModel.h"

namespace base {

namespace {

void fill(core::RowListModel &list, Target target, const std::optional<FillMode> &mode, const QString &chosenBase,
          const QString &separator, const QString &programFolder)
{
    if (!mode)
        return;
    // Nobody can press a stop button here, and there is no window to repaint.
    core::ProgressObserver quiet;
    fillFromBase(list, chosenBase.isEmpty() ? pathIn(programFolder, target) : chosenBase, target, *mode, separator,
                 quiet);
}

void save(const core::RowListModel &list, Target target, const QString &path, const QString &separator,
          QStringList &statuses)
{
    // Without the list check, an empty list would replace an existing base with an empty file.
    if (path.isEmpty() || list.isEmpty())
        return;
    int leftOut = 0;
    const QString written = saveBase(list.rows(), target, separator, path, &leftOut);
    // The status names the path saveBase returns, which may have gained ".txt".
    statuses << savedStatus(written, leftOut);
}

} // namespace

QStringList runAfterScan(core::RowListModel &list, const AfterScanSteps &steps, const QString &separator,
                         const QString &programFolder)
{
    fill(list, Target::Genre, steps.fillGenre, steps.genreBase, separator, programFolder);
    fill(list, Target::Country, steps.fillCountry, steps.countryBase, separator, programFolder);
    QStringList statuses;
    save(list, Target::Genre, steps.saveGenreBase, separator, statuses);
    save(list, Target::Country, steps.saveCountryBase, separator, statuses);
    return statuses;
}

} // namespace base
