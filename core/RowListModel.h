#pragma once
// The music list and the video list: one row model each, shown by the window, written by the
// scan and the clip list, read by every export and base command.

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <vector>

namespace core {

// One row: its caption (album name or clip file name) and its cells.
// A music row has 1 to 6 cells (size, bitrate, style, country, reserved "-", year);
// a video row has 4 (size, frame size, duration, codec).
struct ListRow {
    QString name;
    QStringList cells;
    // The album folder a scanned row was read from, so that a later scan knows it again; empty
    // for rows the scan did not make. It is not part of what the row shows or what the exports
    // write, so two rows showing the same are equal whatever it holds.
    QByteArray origin = {};

    // The text of a cell, empty when the row is shorter.
    QString cell(int index) const { return index >= 0 && index < cells.size() ? cells[index] : QString(); }
    friend bool operator==(const ListRow &a, const ListRow &b) { return a.name == b.name && a.cells == b.cells; }
};
using MusicRow = ListRow;
using VideoRow = ListRow;

namespace cells {
enum MusicCell { Size = 0, Bitrate = 1, Style = 2, Country = 3, Reserved = 4, Year = 5 };
enum VideoCell { ClipSize = 0, FrameSize = 1, Duration = 2, Codec = 3 };
} // namespace cells

// The year as the exports put it after an album name, " (1999)"; empty when the row has no year
// cell or holds the no-value mark there.
QString yearSuffix(const MusicRow &row);

class RowListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        int cell = -1; // -1: the row's name
        int width = 50;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    static QVector<Column> musicColumns();
    static QVector<Column> videoColumns();
    static Column yearColumn();

    // A sorted list keeps its rows in ascending order of the sort column: a new or renamed
    // row is put at its place. An unsorted list keeps the order rows were added in.
    RowListModel(QVector<Column> columns, bool sorted, QObject *parent = nullptr);

    ~RowListModel() override;
    RowListModel(const RowListModel &) = delete;
    RowListModel &operator=(const RowListModel &) = delete;

    int size() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    const ListRow &row(int index) const { return *rows_[static_cast<std::size_t>(index)]; }
    // A copy of the rows in the list's order (the texts are shared, so it is cheap), for the
    // commands that read the whole list.
    QVector<ListRow> rows() const;

    // Returns the index the row now has.
    int addRow(ListRow row);
    // While new rows are held, a row added after every row the views know of is not announced
    // to them yet (they would lay out the list for each); showHeldRows() announces all such rows
    // in one insertion. Everything but the views sees every row at once: size(), row() and
    // rows() count the held ones. Any other change shows the held rows first, and so does the
    // end of holding.
    void holdNewRows(bool hold);
    void showHeldRows();
    int setName(int index, const QString &name);
    // Sets an existing cell; a row shorter than that is extended with empty cells.
    void setCell(int index, int cell, const QString &text);
    void removeRowAt(int index);
    // Removes every row for which the predicate holds, in one update; returns how many.
    template <class Predicate>
    int removeRowsIf(Predicate predicate)
    {
        showHeldRows();
        beginResetModel();
        const auto kept = std::stable_partition(rows_.begin(), rows_.end(),
                                                [&predicate](const ListRow *row) { return !predicate(*row); });
        const auto removed = static_cast<int>(rows_.end() - kept);
        for (auto it = kept; it != rows_.end(); ++it)
            delete *it;
        rows_.erase(kept, rows_.end());
        shown_ = rows_.size();
        endResetModel();
        return removed;
    }
    void clear();

    const QVector<Column> &columns() const { return columns_; }
    void insertColumnAt(int position, const Column &column);
    void removeColumnAt(int position);

    bool isSorted() const { return sorted_; }
    int sortColumn() const { return sortColumn_; }
    // Makes `column` (counted as shown) the sort column and sorts the list.
    void sortBy(int column);
    // The text a row shows in a column; empty where the row lacks the cell.
    QString shownText(const ListRow &row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    int sortedPosition(const ListRow &row, int end) const;
    bool less(const ListRow &a, const ListRow &b) const;
    int moveToSortedPlace(int index);

    QVector<Column> columns_;
    // Rows are held by pointer so that putting one in the middle of a long list moves only
    // pointers: a second scan into 20,000 rows stays as quick per row as the first.
    std::vector<ListRow *> rows_;
    // The rows the views know of: the first shown_ of rows_; the rest are held.
    std::size_t shown_ = 0;
    bool holding_ = false;
    bool sorted_;
    int sortColumn_ = 0;
};

} // namespace core

// Rows are plain values that Qt's containers may move as bytes (the copies the commands read).
Q_DECLARE_TYPEINFO(core::ListRow, Q_RELOCATABLE_TYPE);
