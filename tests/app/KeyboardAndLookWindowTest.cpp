// The window as a desktop user meets it: keyboard access, the sort arrow, a minimum size that
// keeps every button in view, dialogs standing in one place, and texts too long for their place.

#include "tests/app/WindowFixture.h"

#include "app/SettingsDialog.h"
#include "app/TestersDialog.h"
#include "settings/Keys.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QToolTip>

TEST_F(WindowTest, EnterInAFieldOfTheSettingsDialogApplies)
{
    open();
    // The script is queued before the action is triggered, because it runs while the dialog is
    // open and trigger() returns only afterwards.
    ui.dialogs.append([](QDialog &dialog) {
        auto &settings = static_cast<app::SettingsDialog &>(dialog);
        // modal in the program, so the active window
        QApplication::setActiveWindow(&settings);
        EXPECT_TRUE(settings.closeButton->hasFocus()) << "the dialog opens on Закрыть";
        settings.minSizeEdit->setFocus();
        settings.minSizeEdit->setText(QStringLiteral("33"));
        // Return is pressed in the edit field although Закрыть had the focus at first: it must
        // apply the value, not close the dialog. A disabled Apply button shows that nothing is
        // left to apply.
        QTest::keyClick(settings.minSizeEdit, Qt::Key_Return);
        EXPECT_FALSE(settings.applyButton->isEnabled()) << "applied";
        EXPECT_TRUE(settings.isVisible()) << "Apply keeps the dialog open";
    });
    control<QAction>("settingsAction")->trigger();
    EXPECT_EQ(form().settings().read(settings::kMinLimitScan), QStringLiteral("33"));
}

TEST_F(WindowTest, EnterInTheTestersDialogAppliesAndCloses)
{
    // Every test here that triggers testersAction writes trevik=1 before open().
    writeIni(iniLines({"[options]", "trevik=1"}));
    open();
    ui.dialogs.append([](QDialog &dialog) {
        auto &testers = static_cast<app::TestersDialog &>(dialog);
        QApplication::setActiveWindow(&testers);
        testers.limitEdit->setFocus();
        testers.limitEdit->setText(QStringLiteral("25"));
        // Key_Enter is the key of the number pad, while the settings test sends Key_Return, the
        // main one. Here the value is applied and the dialog closes as well.
        QTest::keyClick(testers.limitEdit, Qt::Key_Enter);
        EXPECT_FALSE(testers.isVisible());
    });
    control<QAction>("testersAction")->trigger();
    EXPECT_EQ(form().settings().read(settings::kTestersLimitDialog), QStringLiteral("25"));
}

TEST_F(WindowTest, F10AndAltLettersOpenTheMenus)
{
    open();
    QTest::keyClick(&form(), Qt::Key_F10);
    EXPECT_EQ(form().menuBar()->activeAction(), control<QMenu>("fileMenu")->menuAction());
    // Closed by hand so that the popup does not stay open and hold the keyboard.
    control<QMenu>("fileMenu")->close();

    // The letters are checked through the titles: "&" at index 0 makes the character at index 1
    // the Alt letter, so "&Справка" answers to Alt+С.
    const struct {
        const char *menu;
        QChar letter;
    } menus[] = {{"fileMenu", u'Ф'}, {"settingsMenu", u'Н'}, {"baseMenu", u'Б'}, {"helpMenu", u'С'}};
    for (const auto &m : menus) {
        const QString title = control<QMenu>(m.menu)->title();
        EXPECT_EQ(title.indexOf(u'&'), 0) << m.menu;
        EXPECT_EQ(title.at(1), m.letter) << m.menu;
    }
}

TEST_F(WindowTest, TheSortArrowShowsTheSortColumnAscending)
{
    open();
    QHeaderView *header = form().musicListView->horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Column 2 is clicked twice because a Qt header turns its arrow round on a repeated click by
    // default. The last click checks the way back to column 0.
    for (int column : {2, 2, 0}) { // a second click does not turn the arrow round: the list stays ascending
        // The event goes to the viewport, which is the part of a header that receives the mouse.
        // The point lies 5 pixels inside the left edge of the section, at half height.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        EXPECT_EQ(header->sortIndicatorSection(), column);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder) << column;
        EXPECT_EQ(form().sortColumn(), column);
    }
    EXPECT_FALSE(form().videoListView->horizontalHeader()->isSortIndicatorShown()) << "the video list is never sorted";
}

TEST_F(WindowTest, AtItsMinimumSizeEveryButtonIsInView)
{
    open();
    // These are lower bounds only; the real minimum may be larger where fonts or captions need
    // more room.
    EXPECT_GE(form().minimumWidth(), 351);
    EXPECT_GE(form().minimumHeight(), 196);
    form().resize(form().minimumSize());
    QCoreApplication::processEvents();
    for (int page = 0; page < 2; ++page) {
        form().pages->setCurrentIndex(page);
        // Events are handled again after each page change, so the page just shown has its final
        // layout before the buttons are measured.
        QCoreApplication::processEvents();
        for (QPushButton *button : form().pages->currentWidget()->findChildren<QPushButton *>()) {
            // Button positions are relative to their parent, so they are mapped to the window
            // before the comparison with its rectangle.
            const QRect shown(button->mapTo(&form(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(form().rect().contains(shown)) << button->objectName().toStdString();
            // Lying inside the window is not enough: a parent may clip the button or a sibling may
            // cover it. Its visible region must reach as far as its full rectangle.
            EXPECT_TRUE(button->visibleRegion().boundingRect() == button->rect()) << button->objectName().toStdString();
        }
    }
}

TEST_F(WindowTest, DialogsOpenInTheSamePlaceEveryTime)
{
    writeIni(iniLines({"[options]", "trevik=1"}));
    open();
    for (const char *item : {"settingsAction", "testersAction"}) {
        QList<QPoint> places;
        for (int opening = 0; opening < 2; ++opening) {
            // The position is read while the dialog is open. The list outlives both openings, so
            // capturing it by reference is sound.
            ui.dialogs.append([&places](QDialog &dialog) { places << dialog.pos(); });
            control<QAction>(item)->trigger();
        }
        ASSERT_EQ(places.size(), 2);
        EXPECT_EQ(places[0], places[1]) << item;
    }
}

TEST_F(WindowTest, CutCaptionsAndCellsShowTheirWholeTextAsATooltip)
{
    open();
    const QString longStyle = QStringLiteral("Прогрессивный рок и всё что рядом с ним");
    form().musicList().addRow({QStringLiteral("Кино  \\  Группа крови"), {"123,4", "192", longStyle, "СССР", "-"}});
    QTableView *view = form().musicListView;
    QHeaderView *header = view->horizontalHeader();
    // Gives the middle of a section in viewport coordinates, which take scrolling into account: a
    // section 30 pixels wide that starts at x is probed at x + 15.
    auto sectionMiddle = [header](int section) {
        return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    };
    header->resizeSection(1, 30); // the user narrows "Размер (mb)"
    EXPECT_EQ(tooltipAt(header->viewport(), sectionMiddle(1)), QStringLiteral("Размер (mb)")) << "30 pixels: cut";
    // An empty string means that no tooltip appeared, as expected for a caption that is not cut.
    EXPECT_EQ(tooltipAt(header->viewport(), sectionMiddle(0)), QString()) << "Папка fits";

    // Column 0 is the name and the cells follow from column 1, so the third cell, the long style,
    // is column 3.
    const QModelIndex style = form().musicList().index(0, 3), name = form().musicList().index(0, 0);
    EXPECT_EQ(tooltipAt(view->viewport(), view->visualRect(style).center()), longStyle);
    EXPECT_EQ(tooltipAt(view->viewport(), view->visualRect(name).center()), QString());
}

TEST_F(WindowTest, TheTestersLabelFitsItsPlace)
{
    writeIni(iniLines({"[options]", "trevik=1"}));
    open();
    ui.dialogs.append([](QDialog &dialog) {
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("limitLabel"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QStringLiteral("Минимальный лимит для неполных и unsorted альбомом"));
        // Measured with the label's own font, so a wider font or a longer text fails here rather
        // than being cut on screen. The room is 294 pixels.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        EXPECT_EQ(label->geometry(), QRect(6, 28, 294, 16));
    });
    control<QAction>("testersAction")->trigger();
}

TEST(WindowIcon, TheDesktopEntrysPictureIsBuiltIntoTheWindows)
{
    const QIcon icon(QStringLiteral(":/quelmoro/quelmoro.png"));
    ASSERT_FALSE(icon.isNull());
    // An icon that has only a file name is not null even if the picture cannot be loaded, so the
    // list of sizes is what proves that the resource is there and readable.
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
}

// Tab and Shift+Tab leave a list that has rows, so the buttons under it can be reached from the
// keyboard; inside the list the arrow keys move the selection.
TEST_F(WindowTest, TabLeavesTheListsAndArrowsMoveInside)
{
    open();
    // Rows are needed because a table view by default uses Tab to go from cell to cell; in an
    // empty list there would be nothing to keep the focus. They also give the Down key a row to
    // move to.
    for (int i = 0; i < 3; ++i) {
        form().musicList().addRow({QStringLiteral("g%1  \\  a").arg(i), {"1", "2", "3", "4", "-"}});
        form().videoList().addRow({QStringLiteral("v%1.avi").arg(i), {"1", "1x1", "0:01", "x"}});
    }
    for (int page = 0; page < 2; ++page) {
        form().pages->setCurrentIndex(page);
        QTableView *view = page == 0 ? form().musicListView : form().videoListView;
        for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            view->setFocus();
            // The current cell is set again for each key, so every pass starts from row 0 with the
            // focus in the list.
            view->setCurrentIndex(view->model()->index(0, 0));
            ASSERT_TRUE(view->hasFocus());
            // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so sending Key_Tab with
            // Shift would not match a real key press.
            QTest::keyClick(view, modifiers ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
            EXPECT_FALSE(view->hasFocus()) << "page " << page << (modifiers ? ", Shift+Tab" : ", Tab");
        }
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(view->currentIndex().row(), 1) << page;
        EXPECT_TRUE(view->hasFocus());
    }
    // Forward from the music list, the next stop is one of its page's buttons.
    form().pages->setCurrentIndex(0);
    form().musicListView->setFocus();
    QTest::keyClick(form().musicListView, Qt::Key_Tab);
    // The cast gives null both for a widget of another class and when nothing has the focus; the
    // message tells the two apart.
    EXPECT_TRUE(qobject_cast<QPushButton *>(QApplication::focusWidget()))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

// Ctrl+Q quits as in every desktop program; "Справка → О программе" names the version and the
// licence.
TEST_F(WindowTest, CtrlQQuitsAndAboutNamesVersionAndLicence)
{
    open();
    QAction *about = control<QAction>("aboutAction");
    ASSERT_TRUE(about);
    EXPECT_EQ(control<QMenu>("helpMenu")->title(), QStringLiteral("&Справка"));
    EXPECT_EQ(about->text(), QStringLiteral("О программе"));
    about->trigger();
    ASSERT_EQ(ui.texts("information").size(), 1);
    const QString text = ui.texts("information").first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Quelmoro 0.981"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("GPL-3.0-or-later"))) << text.toStdString();

    // Checked first, so that the hidden window afterwards can only come from the shortcut.
    ASSERT_TRUE(form().isVisible());
    // The key goes to the list, not to the window itself, so the shortcut must also work while a
    // child widget has the keyboard.
    QTest::keyClick(form().musicListView, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form().isVisible());
}
