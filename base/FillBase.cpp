#include "base/FillBase.h"

#include "core/Codepage.h"
#include "core/FileRead.h"
#include "core/Lines.h"
#include "core/Progress.h"
#include "core/RowListModel.h"

namespace base {

void BaseTable::append(Entry entry)
{
    if (!firstOfKey_.contains(entry.key))
        firstOfKey_.insert(entry.key, entries_.size());
    entries_.append(std::move(entry));
}

const QByteArray *BaseTable::find(const QByteArray &key) const
{
    const auto it = firstOfKey_.constFind(key);
    return it == firstOfKey_.cend() ? nullptr : &entries_[*it].value;
}

namespace {

// False when the observer asked to stop during the pump.
bool pumpAndGoOn(core::ProgressObserver &observer)
{
    observer.processEvents();
    return !observer.stopRequested();
}

} // namespace

FillEnd fillFromBase(core::RowListModel &list, const QString &basePath, Target target, FillMode mode,
                     const QString &separator, core::ProgressObserver &observer, int *filled)
{
    int written = 0;
    if (filled)
        *filled = 0;
    observer.setStatus(QString::fromUtf16(kReadingStatus));
    const QByteArray content = core::readFileWhole(basePath);
    const QList<QByteArrayView> lines = core::splitLines(content);

    BaseTable table;
    bool stopped = false;
    observer.setMaximum(static_cast<int>(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        observer.setPosition(static_cast<int>(i + 1));
        table.append(parseLine(lines[i]));
        if (!pumpAndGoOn(observer)) {
            stopped = true;
            break;
        }
    }
    observer.setPosition(0);
    if (stopped)
        return FillEnd::StoppedWhileReading;

    observer.setStatus(QString::fromUtf16(kFillingStatus));
    observer.setMaximum(list.size());
    const int cell = cellOf(target);
    for (int row = 0; row < list.size(); ++row) {
        observer.setPosition(row + 1);
        const core::MusicRow &current = list.row(row);
        if ((mode == FillMode::AllRows || current.cell(cell) == u"-") && groupKeyIsExact(current.name, separator)) {
            const QByteArray *value = table.find(groupKey(current.name, separator));
            // A base value "-" means "no value" and is never written.
            if (value && *value != "-") {
                list.setCell(row, cell, core::fromCp1251(*value));
                ++written;
            }
        }
        if (!pumpAndGoOn(observer))
            break;
    }
    // When the list is sorted by the column just filled, its order must follow the new texts, or
    // rows added later would be put at wrong places.
    list.sortBy(list.sortColumn());
    if (filled)
        *filled = written;
    observer.setStatus(QString::fromUtf16(kFinishedStatus));
    return FillEnd::Finished;
}

} // namespace base
