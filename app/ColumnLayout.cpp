/*
 * Keeps a wanted width for each listed column and applies those widths to the sections the view
 * shows now. widths_ and defaults_ are indexed like columns_ (a slot), not like the header, so a
 * hidden column keeps its width. A user's resize goes through sectionResized into widths_; column
 * changes, a model reset, a viewport resize and the end of a drag go to layOut, which writes
 * widths_ back to the view. layingOut_ separates the layout's own resizes from the user's.
 */
#include "app/ColumnLayout.h"

#include "app/ListLook.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>

namespace app {

namespace {

using Column = core::RowListModel::Column;

// The grid line a table draws at a cell's right edge comes out of the cell's width.
constexpr int kGridLine = 1;

} // namespace

ColumnLayout::ColumnLayout(QTableView &view, const core::RowListModel &model, QVector<ColumnSample> columns)
    : QObject(&view), view_(view), model_(model), columns_(std::move(columns))
{
    for (const ColumnSample &column : columns_)
        defaults_.append(defaultFor(column));
    widths_ = defaults_;

    QHeaderView *header = view_.horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) { sectionResized(section, newSize); });
    // Set the model on the view before creating the layout: the header then hears of a column
    // change first, and its sections are up to date when layOut runs.
    for (auto signal : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(&model_, signal, this, &ColumnLayout::layOut);
    connect(&model_, &QAbstractItemModel::modelReset, this, &ColumnLayout::layOut);
    view_.viewport()->installEventFilter(this);
    header->viewport()->installEventFilter(this);
    layOut();
}

int ColumnLayout::defaultFor(const ColumnSample &column) const
{
    // The caption as the header measures a section for it: margins and the sort arrow included.
    const QHeaderView *header = view_.horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.fontMetrics = QFontMetrics(header->font());
    option.text = column.column.caption;
    // The defaults are measured once, in the constructor, so a list with a sort arrow must show it
    // before the layout is created.
    if (header->isSortIndicatorShown())
        option.sortIndicator = QStyleOptionHeader::SortDown;
    // A cut caption shows a tooltip by the rule of app/ListLook; no caption should get one at the start.
    const int caption =
        std::max(header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width(),
                 option.fontMetrics.horizontalAdvance(option.text) + kTextPadding);
    // A sample 45 pixels wide needs 45 + 8 + 1 = 54, which wins over a column width of 50 and a
    // caption of 48. Without a sample the 0 never wins.
    const int cells = column.sample.isEmpty()
                          ? 0
                          : view_.fontMetrics().horizontalAdvance(column.sample) + kTextPadding + kGridLine;
    return std::max({column.column.width, caption, cells});
}

// Matched by cell, because sections shift: with the year inserted at section 1 of the music list,
// section 1 is slot 5 and section 2 is slot 1.
int ColumnLayout::slotOf(int section) const
{
    const QVector<Column> &shown = model_.columns();
    if (section < 0 || section >= shown.size())
        return -1;
    for (int slot = 0; slot < columns_.size(); ++slot)
        if (columns_[slot].column.cell == shown[section].cell)
            return slot;
    return -1;
}

QString ColumnLayout::storedWidths() const
{
    QStringList numbers;
    for (const int width : widths_)
        numbers.append(QString::number(width));
    return numbers.join(u',');
}

// The numbers are collected aside, so a bad one late in the line leaves widths_ untouched. An
// empty line is refused too. Widths below the header's minimum section size are raised to it.
bool ColumnLayout::restoreWidths(const QString &line)
{
    const QStringList numbers = line.split(u',');
    if (numbers.size() != columns_.size())
        return false;
    QVector<int> widths;
    for (const QString &number : numbers) {
        bool ok = false;
        const int width = number.trimmed().toInt(&ok, 10);
        if (!ok || width < 1 || width > kMaxWidth)
            return false;
        widths.append(std::max(width, view_.horizontalHeader()->minimumSectionSize()));
    }
    widths_ = widths;
    layOut();
    return true;
}

bool ColumnLayout::changedFromDefaults() const
{
    return widths_ != defaults_;
}

int ColumnLayout::nameSlot() const
{
    for (int slot = 0; slot < columns_.size(); ++slot)
        if (columns_[slot].column.cell < 0)
            return slot;
    return -1;
}

int ColumnLayout::roomForName() const
{
    int others = 0;
    for (int section = 0; section < model_.columns().size(); ++section)
        if (const int slot = slotOf(section); slot >= 0 && columns_[slot].column.cell >= 0)
            others += widths_[slot];
    return view_.viewport()->width() - others;
}

void ColumnLayout::sectionResized(int section, int newSize)
{
    // setColumnWidth in layOut comes back here; taken as the user's, the name's filled width would
    // become its least width and the column could no longer shrink with the window.
    if (layingOut_)
        return;
    const int slot = slotOf(section);
    if (slot < 0)
        return;
    const int size = std::clamp(newSize, view_.horizontalHeader()->minimumSectionSize(), kMaxWidth);
    if (columns_[slot].column.cell >= 0) {
        widths_[slot] = size;
    } else {
        // The name fills the room the others leave, so its width is the least it may get: made
        // wider than the room it is kept (the list scrolls); made narrower, it lowers that least
        // width only below the one it had, and otherwise fills the room again.
        const int before = dragging_ ? nameBeforeDrag_ : widths_[slot];
        // With a least width of 360 and room for 460, a resize to 500 is kept, one to 420 gives
        // 360 and one to 300 gives 300; the last two fill 460 again. During a drag each step
        // overwrites widths_, so the comparison uses the width from before it: passing 200 on the
        // way to 420 still ends at 360.
        widths_[slot] = size > roomForName() ? size : std::min(before, size);
    }
    if (!dragging_)
        layOut();
}

// The filter sits on two viewports, so the mouse branches concern the header's. It sees the press
// before the header does, in time to note the name's width.
bool ColumnLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_.viewport()) {
        if (event->type() == QEvent::Resize)
            layOut();
    } else if (event->type() == QEvent::MouseButtonPress) {
        dragging_ = true;
        const int slot = nameSlot();
        nameBeforeDrag_ = slot >= 0 ? widths_[slot] : 0;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        dragging_ = false;
        layOut();
    }
    return QObject::eventFilter(watched, event);
}

void ColumnLayout::layOut()
{
    if (layingOut_)
        return;
    layingOut_ = true;
    int nameSection = -1;
    for (int section = 0; section < model_.columns().size(); ++section) {
        const int slot = slotOf(section);
        if (slot < 0)
            continue;
        if (columns_[slot].column.cell < 0)
            nameSection = section;
        else if (view_.columnWidth(section) != widths_[slot])
            view_.setColumnWidth(section, widths_[slot]);
    }
    // With the others taking 340, a viewport of 800 gives the name 460; one of 600 leaves 260, so
    // a least width of 360 stands and the list scrolls.
    if (nameSection >= 0)
        view_.setColumnWidth(nameSection, std::max(widths_[nameSlot()], roomForName()));
    layingOut_ = false;
}

ColumnLayout *ColumnLayout::forMusicList(QTableView &view, const core::RowListModel &model)
{
    // The cells as wide as they usually come: a large album, the longest bitrate word, a year.
    QVector<ColumnSample> columns;
    const QHash<int, QString> samples = {{core::cells::Size, QStringLiteral("9999,9")},
                                         {core::cells::Bitrate, QStringLiteral("flac 1411")},
                                         {core::cells::Year, QStringLiteral("2000")}};
    // A cell missing from the samples gets an empty text, which adds no demand of its own.
    for (const Column &column : core::RowListModel::musicColumns())
        columns.append({column, samples.value(column.cell)});
    columns.append({core::RowListModel::yearColumn(), samples.value(core::cells::Year)});
    return new ColumnLayout(view, model, columns);
}

ColumnLayout *ColumnLayout::forVideoList(QTableView &view, const core::RowListModel &model)
{
    QVector<ColumnSample> columns;
    const QHash<int, QString> samples = {{core::cells::ClipSize, QStringLiteral("9999,9")},
                                         {core::cells::FrameSize, QStringLiteral("1920x1080")},
                                         {core::cells::Duration, QStringLiteral("00:00:00")}};
    for (const Column &column : core::RowListModel::videoColumns())
        columns.append({column, samples.value(column.cell)});
    return new ColumnLayout(view, model, columns);
}

} // namespace app
