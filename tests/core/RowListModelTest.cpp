#include "core/RowListModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

QStringList names(const core::RowListModel &model)
{
    QStringList result;
    for (const core::ListRow &row : model.rows())
        result << row.name;
    return result;
}

core::RowListModel music()
{
    return core::RowListModel(core::RowListModel::musicColumns(), true);
}

} // namespace

TEST(RowListModel, NewRowsGoToTheirSortedPlaceByName)
{
    core::RowListModel model = music();
    model.addRow({"b", {"1"}});
    model.addRow({"a", {"2"}});
    model.addRow({"B", {"3"}});
    model.addRow({"c", {"4"}});
    // Ordinal: capitals before small letters.
    EXPECT_EQ(names(model), (QStringList{"B", "a", "b", "c"}));
}

TEST(RowListModel, RowsAddedInOrderOrEqualToOthersGoAfterThem)
{
    core::RowListModel model = music();
    const QList<core::ListRow> added{{"a", {"1"}}, {"a", {"2"}}, {"b", {"3"}}, {"a", {"4"}}, {"b", {"5"}},
                                     {"c", {"6"}}, {"A", {"7"}}, {"c", {"8"}}};
    for (const core::ListRow &row : added)
        model.addRow(row);
    QStringList sizes;
    for (const core::ListRow &row : model.rows())
        sizes << row.name + row.cell(0);
    EXPECT_EQ(sizes, (QStringList{"A7", "a1", "a2", "a4", "b3", "b5", "c6", "c8"}));
    // By a cell some rows lack: those compare as empty and go first, in the order they came.
    model.sortBy(2);
    model.addRow({"d", {"9"}});
    model.addRow({"e", {"10", "128"}});
    model.addRow({"f", {"11"}});
    EXPECT_EQ(model.rows().front().name, "A");
    EXPECT_EQ(model.rows().back().name, "e");
    EXPECT_EQ(model.rows()[model.size() - 2].name, "f");
}

TEST(RowListModel, SizesSortAsTextAndShortRowsSortFirst)
{
    core::RowListModel model = music();
    model.addRow({"x", {"9,5", "192"}});
    model.addRow({"y", {"10,0", "128"}});
    model.addRow({"z", {"100"}});
    model.sortBy(1);
    EXPECT_EQ(names(model), (QStringList{"y", "z", "x"}));
    model.sortBy(2); // bitrate: "z" has no bitrate cell
    EXPECT_EQ(names(model), (QStringList{"z", "y", "x"}));
    // Further rows follow the current sort column.
    model.addRow({"w", {"1", "150"}});
    EXPECT_EQ(names(model), (QStringList{"z", "y", "w", "x"}));
}

TEST(RowListModel, YearColumnShiftsTheShownCells)
{
    core::RowListModel model = music();
    model.insertColumnAt(1, core::RowListModel::yearColumn());
    model.addRow({"old", {"20", "192", "Rock", "UK", "-", "1999"}});
    model.addRow({"new", {"30", "128", "Pop", "US", "-", "2005"}});
    model.addRow({"noyear", {"25", "128", "Pop", "US", "-"}});
    model.sortBy(1);
    EXPECT_EQ(names(model), (QStringList{"noyear", "old", "new"}));
    model.sortBy(2); // size
    EXPECT_EQ(names(model), (QStringList{"old", "noyear", "new"}));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "1999");
    EXPECT_EQ(model.data(model.index(1, 1), Qt::DisplayRole).toString(), "");
}

TEST(RowListModel, RenamedRowMovesToItsPlace)
{
    core::RowListModel model = music();
    for (const char *name : {"a", "c", "e", "g"})
        model.addRow({name, {"1"}});
    EXPECT_EQ(model.setName(0, "f"), 2);
    EXPECT_EQ(names(model), (QStringList{"c", "e", "f", "g"}));
    EXPECT_TRUE(model.setData(model.index(3, 0), "b", Qt::EditRole));
    EXPECT_EQ(names(model), (QStringList{"b", "c", "e", "f"}));
    EXPECT_EQ(model.setName(1, "d"), 1);
    EXPECT_EQ(names(model), (QStringList{"b", "d", "e", "f"}));
}

TEST(RowListModel, VideoListKeepsTheOrderOfAdding)
{
    core::RowListModel model(core::RowListModel::videoColumns(), false);
    model.addRow({"z.avi", {"1", "0x0", "", ""}});
    model.addRow({"a.avi", {"1", "0x0", "", ""}});
    model.sortBy(1);
    EXPECT_EQ(names(model), (QStringList{"z.avi", "a.avi"}));
    model.removeRowAt(0);
    model.removeRowAt(5); // out of range: nothing
    EXPECT_EQ(names(model), (QStringList{"a.avi"}));
}

namespace {

// What the views are told: every insertion with the row count they see before and after it.
class InsertionLog {
public:
    explicit InsertionLog(core::RowListModel &model) : model_(model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, &model,
                         [this](const QModelIndex &, int first, int last) {
                             before_ = QStringLiteral("%1 [%2-%3]").arg(model_.rowCount()).arg(first).arg(last);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this](const QModelIndex &, int, int) {
            // Each shown row as the views read it: none of the held ones slips in.
            QString shown;
            for (int r = 0; r < model_.rowCount(); ++r)
                shown += model_.data(model_.index(r, 0), Qt::DisplayRole).toString();
            seen << before_ + QStringLiteral(" %1 ").arg(model_.rowCount()) + shown;
        });
    }
    QStringList seen;

private:
    core::RowListModel &model_;
    QString before_;
};

} // namespace

// Held rows reach the list at once and the views in one insertion; the order is the one rows
// added one by one get, whether a row sorts after the shown ones, among them, or equal to one.
TEST(RowListModel, HeldRowsAreAnnouncedTogetherInTheOrderOfOneByOne)
{
    struct Case {
        const char *what;
        QStringList shownFirst; // added before holding
        QStringList held;       // added while holding, then shown
        QStringList told;       // the insertions the views hear of while holding
    };
    const Case cases[] = {
        {"all after the shown rows", {"a", "b"}, {"c", "d", "e"}, {"2 [2-4] 5 abcde"}},
        {"out of order among themselves", {"a"}, {"d", "b", "c"}, {"1 [1-3] 4 abcd"}},
        {"equal to the last shown row", {"a", "b"}, {"b", "c"}, {"2 [2-3] 4 abbc"}},
        // "a" goes among the shown rows: the held "d" is announced first, then "a" alone.
        {"one among the shown rows", {"b", "c"}, {"d", "a", "e"}, {"2 [2-2] 3 bcd", "3 [0-0] 4 abcd", "4 [4-4] 5 abcde"}},
        {"into an empty list", {}, {"b", "a"}, {"0 [0-1] 2 ab"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        core::RowListModel oneByOne = music();
        core::RowListModel held = music();
        for (const QString &name : c.shownFirst) {
            oneByOne.addRow({name, {"1"}});
            held.addRow({name, {"1"}});
        }
        InsertionLog log(held);
        held.holdNewRows(true);
        int size = held.size();
        for (int i = 0; i < c.held.size(); ++i) {
            const QString &name = c.held[i];
            const core::ListRow row{name, {QString::number(i + 2)}};
            EXPECT_EQ(held.addRow(row), oneByOne.addRow(row)) << name.toStdString();
            EXPECT_EQ(held.size(), ++size); // the list counts the row at once
            EXPECT_EQ(held.rows().size(), size);
        }
        EXPECT_EQ(names(held), names(oneByOne));
        held.showHeldRows();
        held.showHeldRows(); // nothing more to tell
        EXPECT_EQ(log.seen, c.told);
        EXPECT_EQ(held.rowCount(), held.size());
        for (int r = 0; r < held.size(); ++r)
            EXPECT_EQ(held.row(r).cells, oneByOne.row(r).cells) << r; // equal names kept apart
    }
}

// Any other change of the list, and the end of holding, tells the views of the held rows first,
// so that what they are told next fits what they know.
TEST(RowListModel, ChangesAndTheEndOfHoldingShowTheHeldRowsFirst)
{
    using Change = std::function<void(core::RowListModel &)>;
    const std::pair<const char *, Change> changes[] = {
        {"rename", [](core::RowListModel &m) { m.setName(0, "z"); }},
        {"cell", [](core::RowListModel &m) { m.setCell(2, 1, "320"); }},
        {"remove", [](core::RowListModel &m) { m.removeRowAt(2); }},
        {"sort", [](core::RowListModel &m) { m.sortBy(1); }},
        {"year column", [](core::RowListModel &m) { m.insertColumnAt(1, core::RowListModel::yearColumn()); }},
        {"remove some", [](core::RowListModel &m) { m.removeRowsIf([](const core::ListRow &r) { return r.name == "b"; }); }},
        {"end of holding", [](core::RowListModel &m) { m.holdNewRows(false); }},
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        core::RowListModel model = music();
        model.addRow({"a", {"1"}});
        model.holdNewRows(true);
        model.addRow({"b", {"2"}});
        model.addRow({"c", {"3"}});
        InsertionLog log(model);
        EXPECT_EQ(model.rowCount(), 1);
        EXPECT_FALSE(model.data(model.index(1, 0), Qt::DisplayRole).isValid()); // not for the views yet
        change(model);
        EXPECT_EQ(log.seen, QStringList{"1 [1-2] 3 abc"});
        EXPECT_EQ(model.rowCount(), model.size());
    }
    // Once holding has ended, rows are told of one by one again.
    core::RowListModel model = music();
    model.holdNewRows(true);
    model.holdNewRows(false);
    InsertionLog log(model);
    model.addRow({"a", {"1"}});
    EXPECT_EQ(log.seen, QStringList{"0 [0-0] 1 a"});
}
