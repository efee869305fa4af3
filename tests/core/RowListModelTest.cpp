#include "core/RowListModel.h"

#include <gtest/gtest.h>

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
