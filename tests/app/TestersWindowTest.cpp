#include "tests/app/WindowFixture.h"

#include "app/TestersDialog.h"
#include "tests/support/ScanTree.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Opens the testers' dialog through testersAction (enabled because trevik was "1" at start).
class TestersDialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        writeIni(iniLines({"[options]", "trevik=1"}));
        open();
    }
    void withDialog(const std::function<void(app::TestersDialog &)> &script)
    {
        ui.dialogs.append([script](QDialog &dialog) { script(static_cast<app::TestersDialog &>(dialog)); });
        form().findChild<QAction *>(QStringLiteral("testersAction"))->trigger();
    }
};

} // namespace

TEST_F(TestersDialogTest, OpeningShowsTheStoredFlagAndLimit)
{
    struct Case {
        const char *flag;
        bool ticked;
    };
    for (const Case &c : {Case{"trevik=1", true}, Case{"trevik=0", false}, Case{"trevik=2", false},
                          Case{"trevik=\"1\"", true}, Case{"other=1", false}}) {
        writeIni(iniLines({"[options]", c.flag}));
        withDialog([&](app::TestersDialog &dialog) {
            EXPECT_EQ(dialog.testersModeCheck->isChecked(), c.ticked) << c.flag;
            EXPECT_EQ(dialog.limitEdit->text(), QStringLiteral("20")) << c.flag;
        });
    }
    writeIni(iniLines({"[options]", "trevik_min_limit=15 MB"}));
    withDialog([](app::TestersDialog &dialog) { EXPECT_EQ(dialog.limitEdit->text(), QStringLiteral("15 MB")); });
}

TEST_F(TestersDialogTest, TickThenCancelLeavesTheFlagUnchanged)
{
    writeIni(iniLines({"[options]", "trevik=0"}));
    const QByteArray stored = iniContent();
    withDialog([](app::TestersDialog &dialog) {
        QTest::mouseClick(dialog.testersModeCheck, Qt::LeftButton);
        EXPECT_TRUE(dialog.testersModeCheck->isChecked());
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(iniContent(), stored);
    withDialog([](app::TestersDialog &dialog) {
        EXPECT_FALSE(dialog.testersModeCheck->isChecked());
        dialog.testersModeCheck->setChecked(true);
        dialog.close(); // the close box
    });
    EXPECT_EQ(iniContent(), stored);
}

TEST_F(TestersDialogTest, ApplyWritesTheFlagAndTheTypedLimitThenCloses)
{
    withDialog([](app::TestersDialog &dialog) {
        QTest::mouseClick(dialog.testersModeCheck, Qt::LeftButton); // ticked at opening: now off
        dialog.limitEdit->selectAll();
        QTest::keyClicks(dialog.limitEdit, QStringLiteral("abc"));
        QTest::mouseClick(dialog.applyButton, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    });
    EXPECT_EQ(iniContent(), iniLines({"[options]", "trevik=0", "trevik_min_limit=abc"}));
    // The flag takes effect at the next start: the running window keeps its menu item.
    EXPECT_TRUE(form().findChild<QAction *>(QStringLiteral("testersAction"))->isEnabled());
    EXPECT_EQ(form().testersFlag(), QStringLiteral("1"));
}

TEST_F(TestersDialogTest, HasItsCaptionsAndSize)
{
    withDialog([](app::TestersDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Настройки для тестеров"));
        EXPECT_EQ(dialog.size(), QSize(300, 86));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_EQ(dialog.testersModeCheck->text(), QStringLiteral("Вкл / Выкл этот режим"));
        EXPECT_EQ(dialog.applyButton->text(), QStringLiteral("Применить"));
        EXPECT_EQ(dialog.cancelButton->text(), QStringLiteral("Отмена"));
        EXPECT_NE(dialog.findChild<QLabel *>(QStringLiteral("limitLabel")), nullptr);
        EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("limitLabel"))->text(),
                  QStringLiteral("Минимальный лимит для неполных и unsorted альбомом"));
    });
}

namespace {

// The scan in testers' mode over marked and plain albums; the list is then worked from the keyboard.
class TestersCaptionTest : public WindowTest {
protected:
    void SetUp() override
    {
        for (const char *album : {"G/Big [--]", "G/Other [--]", "G/xxxx - Unsorted"})
            tree.file(std::string(album) + "/a.bin", 30 * testsupport::kMB);
        tree.file("G/plain/a.bin", 12 * testsupport::kMB);
        writeIni(iniLines({"[options]", "trevik=1"}));
        open();
    }
    void scan()
    {
        ui.folders << QString::fromStdString(tree.root().native());
        control<QPushButton>("addMusicButton")->click();
    }
    // The keys on the music list, which has the focus as after a click into it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        auto *view = control<QTableView>("musicListView");
        view->setFocus();
        QTest::keyClick(view, key, modifiers);
    }
    QStringList names() const
    {
        QStringList result;
        for (const core::MusicRow &row : const_cast<TestersCaptionTest *>(this)->form().musicList().rows())
            result << row.name;
        return result;
    }

    testsupport::Tree tree;
};

} // namespace

// The counters in the caption count the rows left after Delete, as the scan would count them, and
// go with Clear; a scan after Clear counts afresh.
TEST_F(TestersCaptionTest, DeleteAndClearRecountTheMarkedAlbums)
{
    const QString start = QStringLiteral("Альбомов: 4 | Из них Неполных альбомов: 2 | Unsorted альбомов: 1");
    scan();
    ASSERT_EQ(form().windowTitle(), start);
    const struct {
        Qt::Key key;
        QString gone;    // the row Delete takes away
        QString caption; // after it
    } steps[] = {
        {Qt::Key_End, QStringLiteral("G  \\  xxxx - Unsorted"),
         QStringLiteral("Альбомов: 3 | Из них Неполных альбомов: 2 | Unsorted альбомов: 0")},
        {Qt::Key_Home, QStringLiteral("G  \\  Big [--]"),
         QStringLiteral("Альбомов: 2 | Из них Неполных альбомов: 1 | Unsorted альбомов: 0")},
        // Delete moves the selection to the next row: the other incomplete album.
        {Qt::Key_unknown, QStringLiteral("G  \\  Other [--]"), QStringLiteral("Альбомов: 1")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.gone.toStdString());
        if (step.key != Qt::Key_unknown)
            press(step.key, Qt::ControlModifier);
        ASSERT_TRUE(names().contains(step.gone));
        press(Qt::Key_Delete);
        EXPECT_FALSE(names().contains(step.gone)) << names().join(u',').toStdString();
        EXPECT_EQ(form().windowTitle(), step.caption);
    }
    EXPECT_EQ(names(), QStringList{QStringLiteral("G  \\  plain")});

    scan(); // adds only what is not in the list
    EXPECT_EQ(form().windowTitle(), start);
    QTest::mouseClick(control<QPushButton>("clearMusicButton"), Qt::LeftButton);
    EXPECT_EQ(form().windowTitle(), app::MainWindow::clearedCaption());
    scan();
    EXPECT_EQ(form().windowTitle(), start);
}
