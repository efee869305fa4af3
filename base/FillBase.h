#pragma once
// Filling the style or country cells of the music list from a base.

#include "base/BaseFile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace core {
class ProgressObserver;
class RowListModel;
} // namespace core

namespace base {

enum class FillMode { UnfilledOnly, AllRows };

// What a run leaves behind: it ran to its end (also after a stop while filling), or it was
// stopped while the base was read and changed nothing.
enum class FillEnd { Finished, StoppedWhileReading };

inline constexpr char16_t kReadingStatus[] = u"Чтение базы...";
// Both targets show the same text.
inline constexpr char16_t kFillingStatus[] = u"Заполнение жанров...";
inline constexpr char16_t kFinishedStatus[] = u"ОК";

// The entries of a base in file order. The first entry of a key is the one a lookup finds;
// the index of first values gives that answer without scanning the entries for every row.
class BaseTable {
public:
    void append(Entry entry);
    qsizetype size() const { return entries_.size(); }
    const QList<Entry> &entries() const { return entries_; }
    // The value of the first entry whose key equals `key` exactly, or nullptr.
    const QByteArray *find(const QByteArray &key) const;

private:
    QList<Entry> entries_;
    QHash<QByteArray, qsizetype> firstOfKey_;
};

// One run: reads the base at `basePath` line by line into a table, then fills the target cell of
// the rows top to bottom, pumping the observer's events after every line and every row and
// stopping when it asks. Throws CommandError naming the file when the base cannot be read;
// no cell is changed then.
// `filled`, when given, is set to how many rows had their cell written.
FillEnd fillFromBase(core::RowListModel &list, const QString &basePath, Target target, FillMode mode,
                     const QString &separator, core::ProgressObserver &observer, int *filled = nullptr);

} // namespace base
