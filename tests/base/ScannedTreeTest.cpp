// The bases on a real scanned tree: the round trip through the album scan.

#include "base/AfterScan.h"
#include "base/FillBase.h"
#include "base/SaveBase.h"
#include "core/Progress.h"
#include "scan/AlbumScan.h"
#include "scan/FolderProbe.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/ScanTree.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using base::FillMode;
using base::Target;
using testsupport::Tree;

namespace {

const QString kSeparator = QStringLiteral("  \\  ");

// The collection and the bases lie in separate folders, so saving adds nothing to the tree that is
// scanned.
class ScannedTreeTest : public RussianLocale {
protected:
    Tree tree;
    QTemporaryDir bases;
};

} // namespace

TEST_F(ScannedTreeTest, SavedBasesBringTheClearedCellsBack)
{
    ASSERT_TRUE(makeCollection(tree));
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    scan::ScanRequest request;
    request.root = tree.root();
    scan::FolderTagProbe probe;
    // The plain observer does for a run nobody watches.
    core::ProgressObserver quiet;
    scan::scanCollection(request, probe, list, quiet);
    // Stops the test on a wrong count: with an empty list the loops below would check nothing and
    // pass.
    ASSERT_EQ(list.size(), 5);
    // A copy of the rows, taken before the cells are cleared, to compare with at the end.
    const QVector<core::MusicRow> scanned = list.rows();

    // The fills ask pathIn for the same names, so these have to end in ".txt" already; saveBase
    // would otherwise write to a longer name.
    base::saveBase(list.rows(), Target::Genre, kSeparator, base::pathIn(bases.path(), Target::Genre));
    base::saveBase(list.rows(), Target::Country, kSeparator, base::pathIn(bases.path(), Target::Country));
    for (int i = 0; i < list.size(); ++i) {
        // Exactly "-", since the fills below run in unfilled only mode and would pass by an empty
        // cell.
        list.setCell(i, core::cells::Style, "-");
        list.setCell(i, core::cells::Country, "-");
    }
    base::fillFromBase(list, base::pathIn(bases.path(), Target::Genre), Target::Genre, FillMode::UnfilledOnly,
                       kSeparator, quiet);
    base::fillFromBase(list, base::pathIn(bases.path(), Target::Country), Target::Country, FillMode::UnfilledOnly,
                       kSeparator, quiet);

    for (int i = 0; i < list.size(); ++i) {
        const core::MusicRow &row = list.row(i);
        const QString &name = row.name;
        if (name.startsWith("The Beatles")) {
            // One group with two genres: filling takes the one that sorts first.
            EXPECT_EQ(row.cell(core::cells::Style), "Pop") << name.toStdString();
            EXPECT_EQ(row.cell(core::cells::Country), "UK") << name.toStdString();
        } else if (name.startsWith("VA")) {
            EXPECT_EQ(row.cell(core::cells::Style), "-"); // compilations are never saved
            EXPECT_EQ(row.cell(core::cells::Country), "-");
        } else {
            // Compares the whole row, so a change to the size or bitrate would show as well. The
            // index pairs the two lists, which needs the rows to keep their order through clearing
            // and filling.
            EXPECT_EQ(row, scanned[i]) << name.toStdString();
        }
    }
}
