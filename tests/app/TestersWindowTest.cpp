#include "tests/app/WindowFixture.h"

#include "app/TestersDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
