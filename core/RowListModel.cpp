/*
 * Holds the rows of a list for Qt views, as heap objects it owns, either in the order added or
 * sorted by one column. The first shown_ rows are those the views have been told of; rows added
 * silently while holding is on lie after them and are announced later in one insertion. Apart from
 * addRow and clear, the methods that change rows or columns announce the held rows first, so that
 * row numbers mean the same to the caller and the views. Edits of a name end in moveToSortedPlace,
 * which keeps a sorted list in order.
 */
#include "core/RowListModel.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace core {

QString yearSuffix(const MusicRow &row)
{
    // A row too short to have the cell is treated like one whose year is "-"; a year of "1999"
    // gives " (1999)".
    if (row.cells.size() <= cells::Year || row.cells[cells::Year] == QLatin1String("-"))
        return {};
    return QStringLiteral(" (") + row.cells[cells::Year] + u')';
}

QVector<RowListModel::Column> RowListModel::musicColumns()
{
    // A cell of -1 means the column shows the row's name instead of one of its cells; shownText
    // and less both test for it.
    return {
        {QStringLiteral("Папка"), -1, 360, Qt::AlignLeft},
        {QStringLiteral("Размер (mb)"), cells::Size, 50, Qt::AlignHCenter},
        {QStringLiteral("Битрейт"), cells::Bitrate, 50, Qt::AlignHCenter},
        {QStringLiteral("Стиль"), cells::Style, 140, Qt::AlignHCenter},
        {QStringLiteral("Страна"), cells::Country, 100, Qt::AlignHCenter},
    };
}

QVector<RowListModel::Column> RowListModel::videoColumns()
{
    return {
        {QStringLiteral("Имя файла"), -1, 300, Qt::AlignLeft},
        {QStringLiteral("Размер (mb)"), cells::ClipSize, 40, Qt::AlignLeft},
        {QStringLiteral("Размер картинки"), cells::FrameSize, 60, Qt::AlignLeft},
        {QStringLiteral("Длительность"), cells::Duration, 50, Qt::AlignLeft},
        {QStringLiteral("Кодек"), cells::Codec, 100, Qt::AlignLeft},
    };
}

RowListModel::Column RowListModel::yearColumn()
{
    return {QStringLiteral("Год (из тегов)"), cells::Year, 50, Qt::AlignHCenter};
}

RowListModel::RowListModel(QVector<Column> columns, bool sorted, QObject *parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), sorted_(sorted)
{
}

RowListModel::~RowListModel()
{
    for (ListRow *row : rows_)
        delete row;
}

QVector<ListRow> RowListModel::rows() const
{
    // Held rows are copied too, as the loop goes over rows_ and not just the first shown_.
    QVector<ListRow> copy;
    copy.reserve(size());
    for (const ListRow *row : rows_)
        copy.append(*row);
    return copy;
}

QString RowListModel::shownText(const ListRow &row, int column) const
{
    if (column < 0 || column >= columns_.size())
        return {};
    const int cell = columns_[column].cell;
    return cell < 0 ? row.name : row.cell(cell);
}

// Ordinal comparison by character code, letter case significant; numbers compare as text.
// A row lacking the cell compares as an empty text, so it sorts first.
bool RowListModel::less(const ListRow &a, const ListRow &b) const
{
    // The texts themselves, not copies: this runs for every row added to a sorted list.
    static const QString kEmpty;
    // With no valid sort column every row reads as the empty text, so all are equal and a new row
    // goes to the end.
    const bool known = sortColumn_ >= 0 && sortColumn_ < columns_.size();
    const int cell = known ? columns_[sortColumn_].cell : 0;
    // The return type is spelled out because a deduced one would be QString, a copy at each call.
    const auto shown = [&](const ListRow &row) -> const QString & {
        if (!known)
            return kEmpty;
        if (cell < 0)
            return row.name;
        return cell < row.cells.size() ? row.cells[cell] : kEmpty;
    };
    return QString::compare(shown(a), shown(b), Qt::CaseSensitive) < 0;
}

// The place after every row that does not sort after `row`, among the first `end` rows.
int RowListModel::sortedPosition(const ListRow &row, int end) const
{
    // A scan adds its rows mostly in their sorted order: then the place is the end.
    if (end > 0 && !less(row, *rows_[static_cast<std::size_t>(end - 1)]))
        return end;
    // Needs the first `end` rows to be in order already. An equal row goes after its equals: "b"
    // added to a, b, b, c gets place 3.
    const auto it = std::upper_bound(rows_.cbegin(), rows_.cbegin() + end, &row,
                                     [this](const ListRow *a, const ListRow *b) { return less(*a, *b); });
    return static_cast<int>(it - rows_.cbegin());
}

int RowListModel::addRow(ListRow row)
{
    const int position = sorted_ ? sortedPosition(row, size()) : size();
    // The pointer owns the row until the insertion has succeeded, so a throwing insert does not
    // leak it.
    auto owned = std::make_unique<ListRow>(std::move(row));
    // With 5 rows shown and 3 held, place 6 is taken silently, and so is 5, just after the last
    // shown row. Place 2 is among the shown rows, so the views must be told.
    if (holding_ && static_cast<std::size_t>(position) >= shown_) {
        // Among the held rows: the views still see the list as it was.
        rows_.insert(rows_.begin() + position, owned.get());
        owned.release();
        return position;
    }
    showHeldRows(); // they all lie after `position`
    beginInsertRows({}, position, position);
    rows_.insert(rows_.begin() + position, owned.get());
    owned.release();
    // rowCount answers from shown_, so it has to include the new row before endInsertRows lets the
    // views ask.
    shown_ = rows_.size();
    endInsertRows();
    return position;
}

void RowListModel::holdNewRows(bool hold)
{
    if (!hold)
        showHeldRows();
    holding_ = hold;
}

void RowListModel::showHeldRows()
{
    if (shown_ == rows_.size())
        return;
    // The rows are in rows_ already and only the count grows: with 5 shown of 8, rows 5 to 7 are
    // announced.
    beginInsertRows({}, static_cast<int>(shown_), size() - 1);
    shown_ = rows_.size();
    endInsertRows();
}

int RowListModel::moveToSortedPlace(int index)
{
    showHeldRows();
    if (!sorted_)
        return index;
    ListRow *moving = rows_[static_cast<std::size_t>(index)];
    // Find the place among the other rows, as if the row were taken out first.
    rows_.erase(rows_.begin() + index);
    const int target = sortedPosition(*moving, size());
    // Put back for now: the views must find the old order when beginMoveRows is called, and
    // nothing has to be announced if the place is unchanged.
    rows_.insert(rows_.begin() + index, moving);
    if (target == index)
        return index;
    // Qt wants the row to move before, counted in the list as it was. A row going from 1 to 3 is
    // announced with 4, since it still takes up a place above; a row going up needs no such step.
    const int destination = target > index ? target + 1 : target;
    beginMoveRows({}, index, index, {}, destination);
    rows_.erase(rows_.begin() + index);
    rows_.insert(rows_.begin() + target, moving);
    endMoveRows();
    return target;
}

int RowListModel::setName(int index, const QString &name)
{
    // Held rows come first here as `index` may be one of them, and a change cannot be announced
    // for a row the views do not count.
    showHeldRows();
    rows_[static_cast<std::size_t>(index)]->name = name;
    emit dataChanged(this->index(index, 0), this->index(index, 0));
    // The change is announced at the old place before the move; the caller gets the new place
    // back.
    return moveToSortedPlace(index);
}

void RowListModel::setCell(int index, int cell, const QString &text)
{
    showHeldRows();
    auto &cellsOfRow = rows_[static_cast<std::size_t>(index)]->cells;
    // A short row is filled up with empty texts: setting cell 4 of a row with 2 cells appends
    // three.
    while (cellsOfRow.size() <= cell)
        cellsOfRow.append(QString());
    cellsOfRow[cell] = text;
    // The whole row is announced, so the column that shows this cell need not be looked up.
    emit dataChanged(this->index(index, 0), this->index(index, columnCount() - 1));
}

void RowListModel::removeRowAt(int index)
{
    // Checked against size(), which counts held rows, so a held row can be removed as well.
    if (index < 0 || index >= size())
        return;
    showHeldRows();
    beginRemoveRows({}, index, index);
    delete rows_[static_cast<std::size_t>(index)];
    rows_.erase(rows_.begin() + index);
    shown_ = rows_.size();
    endRemoveRows();
}

void RowListModel::clear()
{
    // A reset makes the views forget all rows, so held ones need no announcement before they are
    // deleted.
    beginResetModel();
    for (ListRow *row : rows_)
        delete row;
    rows_.clear();
    shown_ = 0;
    endResetModel();
}

void RowListModel::insertColumnAt(int position, const Column &column)
{
    showHeldRows();
    beginInsertColumns({}, position, position);
    columns_.insert(position, column);
    endInsertColumns();
}

void RowListModel::removeColumnAt(int position)
{
    showHeldRows();
    if (position < 0 || position >= columns_.size())
        return;
    beginRemoveColumns({}, position, position);
    columns_.remove(position);
    endRemoveColumns();
}

void RowListModel::sortBy(int column)
{
    showHeldRows();
    sortColumn_ = column;
    if (!sorted_)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current row are persistent indexes: they follow their rows, so a
    // command on "the selected row" after a re-sort acts on the row the user chose.
    const QModelIndexList persistent = persistentIndexList();
    // Rows are remembered by address, which sorting does not change, while their numbers do
    // change.
    std::vector<const ListRow *> persistentRows;
    persistentRows.reserve(static_cast<std::size_t>(persistent.size()));
    for (const QModelIndex &index : persistent)
        persistentRows.push_back(rows_[static_cast<std::size_t>(index.row())]);
    // Stable, so rows with equal texts keep the order they had before this sort.
    std::stable_sort(rows_.begin(), rows_.end(), [this](const ListRow *a, const ListRow *b) { return less(*a, *b); });
    if (!persistent.isEmpty()) {
        // Built once after the sort, so that a large selection does not search the whole list for
        // each index.
        std::unordered_map<const ListRow *, int> place;
        place.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i)
            place.emplace(rows_[i], static_cast<int>(i));
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (qsizetype i = 0; i < persistent.size(); ++i)
            moved.append(index(place.at(persistentRows[static_cast<std::size_t>(i)]), persistent[i].column()));
        // The two lists are matched pair by pair, so `moved` keeps the order of `persistent`: a
        // selected row that went from 4 to 0 gets index 0 in its old column.
        changePersistentIndexList(persistent, moved);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int RowListModel::rowCount(const QModelIndex &parent) const
{
    // Held rows are left out until they are announced. A valid parent has no children, as the
    // table is flat.
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int RowListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    // The bound is rowCount and not size(), so held rows give no data either.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columns_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return shownText(row(index.row()), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(columns_[index.column()].alignment | Qt::AlignVCenter));
    return {};
}

QVariant RowListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    if (role == Qt::DisplayRole)
        return columns_[section].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(columns_[section].alignment | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags RowListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // Only the first column can be edited; setData refuses the others.
    if (index.isValid() && index.column() == 0)
        result |= Qt::ItemIsEditable;
    return result;
}

bool RowListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0 || index.row() >= rowCount())
        return false;
    // The edit is stored as the row's name, and in a sorted list the row may move, so `index` can
    // point at another row afterwards.
    setName(index.row(), value.toString());
    return true;
}

} // namespace core
