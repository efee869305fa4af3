#pragma once
// The column widths of a list. Every column starts as wide as its own width, or wider where its
// caption or its usual cells need more, so nothing is cut at the start; the first column (the
// album or file name) takes whatever the window has beside the others and gives it back when the
// window narrows, down to its own width, after which the list scrolls sideways. Widths the user
// sets by dragging a header section are kept by column, also for a column the list does not
// show at the moment (the music list's year), and are stored as one line of numbers.

#include "core/RowListModel.h"

#include <QObject>
#include <QString>
#include <QVector>

class QTableView;

namespace app {

// A column the list can show, and a cell text it should show whole from the start (none: the
// column's own width serves).
struct ColumnSample {
    core::RowListModel::Column column;
    QString sample;
};

class ColumnLayout : public QObject {
public:
    // `columns` lists every column the list can show, in the order the stored line gives them.
    // The layout belongs to the view.
    ColumnLayout(QTableView &view, const core::RowListModel &model, QVector<ColumnSample> columns);
    // The music list's: its five columns, then the year's.
    static ColumnLayout *forMusicList(QTableView &view, const core::RowListModel &model);
    static ColumnLayout *forVideoList(QTableView &view, const core::RowListModel &model);

    // The widths as the stored line holds them: "360,50,50,140,100".
    QString storedWidths() const;
    // Takes the widths of a stored line. A line that is not one whole number per column, each
    // from 1 to kMaxWidth, is ignored and the defaults stay; true when it was taken.
    bool restoreWidths(const QString &line);
    // Whether any width differs from the start's, so that there is anything to store.
    bool changedFromDefaults() const;

    // By position in `columns`.
    int defaultWidth(int column) const { return defaults_.value(column); }
    int width(int column) const { return widths_.value(column); }

    static constexpr int kMaxWidth = 10000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int defaultFor(const ColumnSample &column) const;
    // The position in columns_ of a section of the header; -1 for one not listed.
    int slotOf(int section) const;
    int nameSlot() const;
    // What the view has beside the other shown columns.
    int roomForName() const;
    void sectionResized(int section, int newSize);
    void layOut();

    QTableView &view_;
    const core::RowListModel &model_;
    QVector<ColumnSample> columns_;
    QVector<int> defaults_;
    QVector<int> widths_;
    bool layingOut_ = false;
    // A drag of a section edge is laid out when the button is let go: while it lasts the edge
    // follows the pointer, and the name column makes room afterwards.
    bool dragging_ = false;
    int nameBeforeDrag_ = 0;
};

} // namespace app
