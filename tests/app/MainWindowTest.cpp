/*
 * Drives the main window as a user would, by clicks, key presses and menu triggers on controls
 * found by object name, and checks what the window, its two lists and its settings file hold
 * afterwards. Tests that need stored settings write the file before the window is created, because
 * the window loads it once and writes it back on close. Dialogs and error boxes are not answered
 * by hand: the fixture's ui object records them and the tests read the record. The helpers at the
 * top read a list in its current order and send input to a view, so that order, selection and
 * shown columns can be checked together. Later tests hold a LongCommand guard for the length of a
 * block to see what the window refuses meanwhile.
 */
#include "tests/app/WindowFixture.h"

#include "app/SettingsDialog.h"
#include "app/TestersDialog.h"
#include "base/FillBase.h"
#include "core/Errors.h"
#include "core/Progress.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

#include <QFile>
#include <QTimer>

namespace {

// Collects the names in the model's current row order, so one comparison checks both which rows
// exist and how they are sorted.
QStringList names(const core::RowListModel &model)
{
    QStringList result;
    for (const core::ListRow &row : model.rows())
        result.append(row.name);
    return result;
}

// Reads the captions through the view's own model, so the result reflects the columns as shown,
// including the optional year column.
QStringList headerCaptions(const QTableView &view)
{
    QStringList result;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        result.append(view.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    return result;
}

// Clicks the middle of a header section. A section that starts at x = 360 and is 50 wide is
// clicked at x = 385. The column is the shown one, so the same number can mean another cell once
// the year column appears.
void clickHeader(QTableView &view, int column)
{
    QHeaderView *header = view.horizontalHeader();
    const QPoint point(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                       header->height() / 2);
    // The click goes to the header's viewport, because that is the widget that gets mouse input
    // and the one sectionViewportPosition() measures from.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
}

// Returns -1 when no row is selected. The lists allow a single selection, so taking the first
// entry loses nothing.
int selectedRow(const QTableView &view)
{
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Gives the view the focus before sending the key, the state in which a real key press would reach
// it.
void pressDelete(QTableView &view)
{
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Delete);
}

} // namespace

TEST_F(WindowTest, FirstRunWithoutSettingsFileUsesTheDefaults)
{
    app::MainWindow &window = open();
    EXPECT_EQ(window.windowTitle(), app::MainWindow::startCaption());
    // The line above would follow any change made to startCaption(), so this literal prefix pins
    // the visible text itself.
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Quelmoro 0.981 ")));
    EXPECT_EQ(control<QTabWidget>("pages")->currentWidget(), control<QWidget>("musicPage"));
    EXPECT_FALSE(control<QAction>("testersAction")->isEnabled());
    EXPECT_TRUE(control<QAction>("boldAction")->isChecked());
    EXPECT_FALSE(control<QAction>("upperCaseAction")->isChecked());
    EXPECT_FALSE(control<QAction>("yearColumnAction")->isChecked());
    EXPECT_FALSE(control<QAction>("artistFromTagsAction")->isChecked());
    // Five columns: the year column is absent while its option is off.
    EXPECT_EQ(headerCaptions(*control<QTableView>("musicListView")),
              QStringList({"Папка", "Размер (mb)", "Битрейт", "Стиль", "Страна"}));
    EXPECT_EQ(window.testersFlag(), QStringLiteral("0"));
    EXPECT_TRUE(window.musicRoot().isEmpty());
    // Reading creates nothing; the file appears with the first write.
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(WindowTest, FirstActivationLoadsStoredOptionsAndFolders)
{
    // Section and key names differ in letter case from those the window writes, and one value has
    // spaces and quotes around it. The numbers cover 2 as set, 0 as not set and 0x1 read as
    // hexadecimal.
    writeIni(iniLines({"[Options]", "MP3DIR=/music/", "videodir= \"/clips\" ", "trevik=1", "albumuppercase=2",
                       "albumboldfont=0", "artistFromID3=yes", "yearInColumn=0x1"}));
    app::MainWindow &window = open();
    EXPECT_EQ(window.musicRoot(), QStringLiteral("/music/"));
    // Both the outer spaces and the quotes are gone from the stored value.
    EXPECT_EQ(window.videoFolder(), QStringLiteral("/clips"));
    EXPECT_TRUE(control<QAction>("testersAction")->isEnabled());
    EXPECT_TRUE(window.upperCaseOption());
    EXPECT_FALSE(window.boldOption());
    EXPECT_FALSE(window.artistFromTagsOption()); // "yes" is not a number: the default
    EXPECT_TRUE(window.yearOption());
}

// The flag is compared as text, not as a number: 01 equals one numerically, yet it leaves the item
// disabled.
TEST_F(WindowTest, TestersItemNeedsTheExactTextOne)
{
    for (const char *flag : {"trevik=2", "trevik=01", "trevik=on"}) {
        writeIni(iniLines({"[options]", flag}));
        open();
        EXPECT_FALSE(control<QAction>("testersAction")->isEnabled()) << flag;
    }
}

TEST_F(WindowTest, OnlyTheFirstActivationLoads)
{
    app::MainWindow &window = open();
    // The window has already loaded its state from a missing file. Each value here differs from
    // the defaults, so a second load would show up in the checks below.
    writeIni(iniLines({"[options]", "albumuppercase=1", "yearInColumn=1", "mp3dir=/later/"}));
    // Another window takes the activation, then the main window gets it back.
    QWidget other;
    other.show();
    other.activateWindow();
    // Waiting for each change of activation matters: without it the checks could pass before the
    // main window had lost and regained activation at all.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(window.upperCaseOption());
    EXPECT_FALSE(window.yearOption());
    EXPECT_EQ(window.musicList().columns().size(), 5);
    EXPECT_TRUE(window.musicRoot().isEmpty());
}

TEST_F(WindowTest, ShownWithoutActivationStillLoadsTheRunState)
{
    writeIni(iniLines({"[options]", "albumboldfont=0", "mp3dir=/music/"}));
    // The window is built directly rather than through open(), because the attribute must be set
    // before show().
    app::MainWindow window(iniPath());
    // Tells Qt to show the window without making it active, so the load cannot depend on an
    // activation.
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    // One round of event handling comes before the checks, so a load that is queued while the
    // window is being shown has its chance to run.
    QApplication::processEvents();
    EXPECT_FALSE(window.boldOption());
    EXPECT_EQ(window.musicRoot(), QStringLiteral("/music/"));
}

// The window is never shown, so it still holds defaults when it closes. Writing them would turn
// albumboldfont=0 into 1 and empty mp3dir, hence the byte for byte comparison with the stored
// content.
TEST_F(WindowTest, ClosingBeforeTheRunStateIsLoadedWritesNothing)
{
    const QByteArray stored = iniLines({"[options]", "albumboldfont=0", "mp3dir=/music/"});
    writeIni(stored);
    app::MainWindow window(iniPath());
    window.close();
    EXPECT_EQ(iniContent(), stored);
}

TEST_F(WindowTest, StoredYearOptionShowsTheYearColumnAndItsMenuItemRemovesIt)
{
    writeIni(iniLines({"[options]", "yearInColumn=1"}));
    open();
    auto *list = control<QTableView>("musicListView");
    auto *n15 = control<QAction>("yearColumnAction");
    EXPECT_EQ(headerCaptions(*list),
              QStringList({"Папка", "Год (из тегов)", "Размер (mb)", "Битрейт", "Стиль", "Страна"}));
    // These are positions with the year column shown. Hiding it moves each later column one to the
    // left: size goes from 2 to 1, style from 4 to 3 and country from 5 to 4.
    const int yearWidth = list->columnWidth(1), sizeWidth = list->columnWidth(2), countryWidth = list->columnWidth(5);
    EXPECT_GE(yearWidth, 50);
    // The mask drops vertical flags that may be combined with the horizontal ones.
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_TRUE(n15->isChecked());

    // A width set by hand has to travel with its column. After the year column goes it is expected
    // at 3, and after the column returns it is expected at 4 again.
    list->setColumnWidth(4, 77); // "Стиль", as the user left it
    n15->trigger();
    EXPECT_EQ(headerCaptions(*list), QStringList({"Папка", "Размер (mb)", "Битрейт", "Стиль", "Страна"}));
    EXPECT_FALSE(n15->isChecked());
    EXPECT_EQ(list->columnWidth(1), sizeWidth);
    EXPECT_EQ(list->columnWidth(3), 77);
    EXPECT_EQ(list->columnWidth(4), countryWidth);

    // Showing the column a second time must bring back its earlier width as well as its caption.
    n15->trigger();
    EXPECT_EQ(headerCaptions(*list).value(1), QStringLiteral("Год (из тегов)"));
    EXPECT_EQ(list->columnWidth(1), yearWidth);
    EXPECT_EQ(list->columnWidth(4), 77);
    EXPECT_TRUE(n15->isChecked());
}

// The year is the sixth cell after the name, yet it is shown as column 1. The size, which is the
// first cell, then moves to shown column 2.
TEST_F(WindowTest, YearColumnShowsOnlyYearCellsRowsHave)
{
    app::MainWindow &window = open();
    // This row has five cells and so no year. The view must give an empty text for it instead of
    // reading past the end or showing a neighbouring cell.
    window.musicList().addRow({"A  \\  Old", {"10,0", "192", "Rock", "-", "-"}});
    window.musicList().addRow({"B  \\  New", {"20,0", "256", "Jazz", "-", "-", "1999"}});
    control<QAction>("yearColumnAction")->trigger();
    QAbstractItemModel *model = control<QTableView>("musicListView")->model();
    EXPECT_EQ(model->index(0, 1).data().toString(), QString());
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("1999"));
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("20,0"));
}

TEST_F(WindowTest, ClickingTheSizeHeaderSortsSizesAsText)
{
    app::MainWindow &window = open();
    for (const char *size : {"9,5", "10,0", "100,2", "2,0"})
        window.musicList().addRow({QStringLiteral("Album %1").arg(QLatin1String(size)), {size, "192", "-", "-", "-"}});
    // As text, 10,0 comes before 100,2 because the comma has a lower code than the digit 0, and
    // 9,5 comes last because 9 is the highest first character.
    clickHeader(*control<QTableView>("musicListView"), 1);
    EXPECT_EQ(window.sortColumn(), 1);
    EXPECT_EQ(names(window.musicList()),
              QStringList({"Album 10,0", "Album 100,2", "Album 2,0", "Album 9,5"}));

    // Letter case counts and the comparison is by character code: capitals come first.
    clickHeader(*control<QTableView>("musicListView"), 0);
    // These rows arrive after the click, so they also check that an added row goes straight to its
    // sorted place.
    window.musicList().addRow({"album z", {"1"}});
    window.musicList().addRow({"Zoo", {"1"}});
    EXPECT_EQ(names(window.musicList()).first(), QStringLiteral("Album 10,0"));
    // Positions 0 to 3 hold the four Album rows. Z has a lower character code than a, so Zoo
    // precedes album z.
    EXPECT_EQ(names(window.musicList()).mid(4), QStringList({"Zoo", "album z"}));
}

// The rows have six, six, five and one cells. Sorting has to turn a shown column into the right
// cell and to cope with rows that are too short to have it.
TEST_F(WindowTest, SortingWithTheYearColumnMapsShownColumnsToCells)
{
    writeIni(iniLines({"[options]", "yearInColumn=1"}));
    app::MainWindow &window = open();
    window.musicList().addRow({"A", {"9,5", "192", "-", "-", "-", "2001"}});
    window.musicList().addRow({"B", {"10,0", "192", "-", "-", "-", "1987"}});
    window.musicList().addRow({"C", {"30,0", "192", "-", "-", "-"}}); // made without the year option
    window.musicList().addRow({"D", {"5,0"}});                          // its audio file could not be read

    auto *list = control<QTableView>("musicListView");
    clickHeader(*list, 1);
    // Rows lacking the year cell compare as empty and come first, in their earlier order.
    EXPECT_EQ(names(window.musicList()), QStringList({"C", "D", "B", "A"}));
    // Shown column 2 is the size, so the text order is 10,0, 30,0, 5,0, 9,5.
    clickHeader(*list, 2);
    EXPECT_EQ(names(window.musicList()), QStringList({"B", "C", "D", "A"}));
    // The other three rows all have 192 here, so only the place of the row without a bitrate is
    // checked.
    clickHeader(*list, 3); // bitrate: D has no cell there
    EXPECT_EQ(names(window.musicList()).first(), QStringLiteral("D"));
}

// The sort column is kept as a shown position, so showing the year column changes what the list is
// sorted by while the number stays 1.
TEST_F(WindowTest, NewRowsTakeTheirPlaceInTheSortOrderAfterTheYearColumnChanges)
{
    app::MainWindow &window = open();
    window.musicList().addRow({"A", {"1", "-", "-", "-", "-", "1990"}});
    window.musicList().addRow({"B", {"2", "-", "-", "-", "-", "1970"}});
    clickHeader(*control<QTableView>("musicListView"), 1); // by size
    control<QAction>("yearColumnAction")->trigger();                // column 1 is the year now
    // By size the order was A, B. By year 1970 comes before 1990, so the toggle alone has to sort
    // the list again.
    EXPECT_EQ(names(window.musicList()), QStringList({"B", "A"}));
    // By year 1980 falls between the two rows. By size, 3 would put this row last, so its place
    // shows which cell the insertion compares.
    window.musicList().addRow({"C", {"3", "-", "-", "-", "-", "1980"}});
    EXPECT_EQ(names(window.musicList()), QStringList({"B", "C", "A"}));
}

TEST_F(WindowTest, DeleteKeyRemovesTheSelectedRowAndSelectsTheNext)
{
    struct Case {
        int rows;
        int selected;
        int expectedSelection;
    };
    // In order: deleting the last row selects the new last one, deleting the first or a middle row
    // selects the row that moves into its place, deleting the only row leaves no selection, and
    // with nothing selected nothing is deleted.
    for (const Case &c : {Case{3, 2, 1}, Case{3, 0, 0}, Case{3, 1, 1}, Case{1, 0, -1}, Case{2, -1, -1}}) {
        app::MainWindow &window = open();
        // The names Row 0, Row 1 and so on are already in sorted order, so an index in this loop
        // is also the row's position in the list.
        for (int i = 0; i < c.rows; ++i)
            window.musicList().addRow({QStringLiteral("Row %1").arg(i), {"1"}});
        auto *list = control<QTableView>("musicListView");
        if (c.selected >= 0)
            list->selectRow(c.selected);
        pressDelete(*list);
        QStringList expected;
        // With selected at -1 no index is skipped, so the whole list is expected back.
        for (int i = 0; i < c.rows; ++i)
            if (i != c.selected)
                expected.append(QStringLiteral("Row %1").arg(i));
        EXPECT_EQ(names(window.musicList()), expected) << c.rows << " rows, selected " << c.selected;
        EXPECT_EQ(selectedRow(*list), c.expectedSelection) << c.rows << " rows, selected " << c.selected;
    }
}

TEST_F(WindowTest, DeleteOnTheVideoListNeverTouchesTheMusicList)
{
    app::MainWindow &window = open();
    // The video page is brought to the front first, since a view on a hidden page cannot take the
    // keyboard focus.
    window.selectVideoPage();
    window.musicList().addRow({"Music", {"1"}});
    // The music list gets a selection too, so a Delete that went to the wrong list would have a
    // row to remove.
    control<QTableView>("musicListView")->selectRow(0);
    window.videoList().addRow({"b.avi", {"1", "640x480", "1:00", "DivX"}});
    window.videoList().addRow({"a.avi", {"1", "640x480", "1:00", "DivX"}});
    auto *video = control<QTableView>("videoListView");
    // Row 1 is a.avi, because this list keeps the order of adding. A sorted list would have b.avi
    // here.
    video->selectRow(1);
    pressDelete(*video);
    EXPECT_EQ(names(window.videoList()), QStringList({"b.avi"}));
    EXPECT_EQ(selectedRow(*video), 0);
    EXPECT_EQ(names(window.musicList()), QStringList({"Music"}));

    // Other keys leave both lists alone.
    QTest::keyClick(video, Qt::Key_Backspace);
    EXPECT_EQ(window.videoList().size(), 1);
}

// Neither adding a row nor clicking a header sorts this list, unlike the music list.
TEST_F(WindowTest, VideoListKeepsTheOrderRowsWereAddedIn)
{
    app::MainWindow &window = open();
    for (const char *name : {"c.avi", "a.avi", "b.avi"})
        window.videoList().addRow({name, {"1", "1x1", "0:01", "x"}});
    clickHeader(*control<QTableView>("videoListView"), 0);
    EXPECT_EQ(names(window.videoList()), QStringList({"c.avi", "a.avi", "b.avi"}));
}

TEST_F(WindowTest, ClearMusicRestoresTheScanCaptionAndKeepsTheColumns)
{
    app::MainWindow &window = open();
    auto *scan = control<QPushButton>("addMusicButton");
    window.musicList().addRow({"A", {"1"}});
    window.videoList().addRow({"v.avi", {"1", "1x1", "0:01", "x"}});
    // The button gets another caption first, otherwise the check could not tell a restored text
    // from one that was never touched.
    scan->setText(QStringLiteral("Добавить в коллекцию"));
    control<QAction>("yearColumnAction")->trigger();
    // With the year column shown, column 2 is the size. Both this sort column and the six columns
    // are expected to outlive the clearing.
    clickHeader(*control<QTableView>("musicListView"), 2);

    QTest::mouseClick(control<QPushButton>("clearMusicButton"), Qt::LeftButton);
    EXPECT_TRUE(window.musicList().isEmpty());
    EXPECT_EQ(window.videoList().size(), 1);
    EXPECT_EQ(scan->text(), QStringLiteral("Создать лист с mp3 коллекцией"));
    EXPECT_EQ(window.windowTitle(), app::MainWindow::clearedCaption());
    // The two prefixes differ by a single dot. Accepting the shorter and rejecting the longer pins
    // the exact number of dots in the caption.
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Quelmoro 0.981...........")));
    EXPECT_FALSE(window.windowTitle().startsWith(QStringLiteral("Quelmoro 0.981............")));
    EXPECT_EQ(window.sortColumn(), 2);
    EXPECT_EQ(window.musicList().columns().size(), 6);
}

TEST_F(WindowTest, ClearVideoEmptiesOnlyTheVideoList)
{
    app::MainWindow &window = open();
    window.musicList().addRow({"A", {"1"}});
    window.videoList().addRow({"v.avi", {"1", "1x1", "0:01", "x"}});
    // A caption that counts rows is set beforehand, so its replacement by the cleared caption can
    // be seen.
    window.setCaption(QStringLiteral("В коллекции: 1 позиций"));
    window.selectVideoPage();
    QTest::mouseClick(control<QPushButton>("clearVideoButton"), Qt::LeftButton);
    EXPECT_TRUE(window.videoList().isEmpty());
    EXPECT_EQ(window.musicList().size(), 1);
    EXPECT_EQ(window.windowTitle(), app::MainWindow::clearedCaption());
}

TEST_F(WindowTest, CloseWritesTheOptionsThenTheFoldersInOrder)
{
    // The file holds a comment, a foreign section with a key of the same name, one known key and
    // one unknown key. All of these have to survive the writing.
    writeIni(iniLines({"; kept", "[other]", "mp3dir=elsewhere", "[options]", "videodir=/old/", "custom=x"}));
    app::MainWindow &window = open();
    control<QAction>("upperCaseAction")->trigger();
    control<QAction>("boldAction")->trigger();
    window.setMusicRoot(QStringLiteral("/music/root/"));
    control<QAction>("exitAction")->trigger();
    EXPECT_FALSE(window.isVisible());
    // A key already in the section keeps its place, so videodir stays above custom. Missing keys
    // are added at the end of the section in the order they are written, and the mp3dir of the
    // other section is left alone.
    EXPECT_EQ(iniContent(), iniLines({"; kept", "[other]", "mp3dir=elsewhere", "[options]", "videodir=/old/",
                                      "custom=x", "albumuppercase=1", "albumboldfont=0", "yearInColumn=0",
                                      "artistFromID3=0", "mp3dir=/music/root/"}));
}

TEST_F(WindowTest, CloseWritesKeysInOrderIntoANewFile)
{
    app::MainWindow &window = open();
    control<QAction>("artistFromTagsAction")->trigger();
    control<QAction>("yearColumnAction")->trigger();
    window.setVideoFolder(QStringLiteral("/видео/"));
    window.close();
    // With no file to start from, the section header is written as well. A folder that was never
    // set still gets its key, with nothing after the equals sign.
    EXPECT_EQ(iniContent(), iniLines({"[options]", "albumuppercase=0", "albumboldfont=1", "yearInColumn=1",
                                      "artistFromID3=1", "mp3dir=", "videodir=/видео/"}));
}

TEST_F(WindowTest, RefusedWriteAtCloseIsShownOnceAndTheWindowStillCloses)
{
    makeIniUnwritable();
    app::MainWindow &window = open();
    window.close();
    // Failing to save the settings must not trap the user in the program.
    EXPECT_FALSE(window.isVisible());
    // The first refused write ends the writing: one message, naming the file.
    ASSERT_EQ(ui.texts("critical").size(), 1);
    EXPECT_TRUE(ui.texts("critical").first().contains(iniPath()));
}

TEST_F(WindowTest, ControlsCarryTheirCaptionsHintsAndPlaces)
{
    open();
    struct Expected {
        const char *name;
        const char *caption;
        const char *hint;
        // Position and size relative to the button's parent, given as x, y, width and height.
        // Buttons on the two pages can therefore share the same rectangle.
        QRect geometry;
    };
    const Expected buttons[] = {
            {"addMusicButton",
             "Создать лист с mp3 коллекцией",
             "Выводит на экран вашу коллекцию с музыкой (Стиль музыки берётся из Тегов файла, поддерживается mp3 и wma "
             "формат)",
             {8, 7, 185, 25}},
            {"clearMusicButton", "Очистить music", "Очищает область таблицы", {8, 35, 185, 25}},
            {"musicHtmlButton",
             "Сохранить в HTML",
             "Сохраняет сгенерированную коллекцию в HTML формате",
             {234, 7, 111, 25}},
            {"musicTextButton",
             "Сохранить в TXT",
             "Сохраняет сгенерированную коллекцию в TXT формате",
             {234, 35, 111, 25}},
            {"musicWorkbookButton",
             "Создать в EXCEL",
             "Помещает сгенерированную коллекцию в EXCEL файл",
             {234, 63, 111, 25}},
            {"addClipsButton",
             "Добавить Клипы",
             "Выводит на экран имена файлов котрые вы выбрали и их размер",
             {8, 7, 185, 25}},
            {"clearVideoButton", "Очистить video", "Очищает область таблицы", {8, 35, 185, 25}},
            {"videoHtmlButton",
             "Сохранить в HTML",
             "Сохраняет сгенерированную коллекцию в HTML формате",
             {234, 7, 111, 25}},
            {"videoTextButton",
             "Сохранить в TXT",
             "Сохраняет сгенерированную коллекцию в TXT формате",
             {234, 35, 111, 25}},
            {"videoWorkbookButton",
             "Создать в EXCEL",
             "Помещает сгенерированную коллекцию в EXCEL файл",
             {234, 63, 111, 25}},
    };
    for (const Expected &e : buttons) {
        auto *button = control<QPushButton>(e.name);
        // Stops the test here if the name is unknown, because the next lines use the pointer.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(e.caption)) << e.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(e.hint)) << e.name;
        EXPECT_EQ(button->geometry(), e.geometry) << e.name;
        EXPECT_TRUE(button->isEnabled()) << e.name;
        // The lowest buttons end at 63 + 25 = 88, so the panel leaves 6 pixels below them.
        EXPECT_EQ(button->parentWidget()->height(), 94) << e.name;
    }
    const QStringList musicButtons = {"addMusicButton", "clearMusicButton", "musicHtmlButton", "musicTextButton",
                                      "musicWorkbookButton"};
    // The save and workbook buttons have the same captions and places on both pages, so only the
    // parent tells which list a button belongs to.
    for (const QString &name : musicButtons)
        EXPECT_TRUE(control<QWidget>("musicPage")->isAncestorOf(form().findChild<QWidget *>(name)))
                << name.toStdString();
    EXPECT_EQ(control<QTabWidget>("pages")->tabText(0), QStringLiteral("music"));
    EXPECT_EQ(control<QTabWidget>("pages")->tabText(1), QStringLiteral("video"));
}

TEST_F(WindowTest, ListsHaveTheirColumnsWidthsAndAlignment)
{
    open();
    struct Column {
        const char *caption;
        int width;
        Qt::Alignment alignment;
    };
    // The table order is the shown order with the year column off. In the music list only the name
    // is aligned left, while in the video list every column is.
    const QList<std::pair<const char *, QList<Column>>> lists = {
        {"musicListView",
         {{"Папка", 360, Qt::AlignLeft},
          {"Размер (mb)", 50, Qt::AlignHCenter},
          {"Битрейт", 50, Qt::AlignHCenter},
          {"Стиль", 140, Qt::AlignHCenter},
          {"Страна", 100, Qt::AlignHCenter}}},
        {"videoListView",
         {{"Имя файла", 300, Qt::AlignLeft},
          {"Размер (mb)", 40, Qt::AlignLeft},
          {"Размер картинки", 60, Qt::AlignLeft},
          {"Длительность", 50, Qt::AlignLeft},
          {"Кодек", 100, Qt::AlignLeft}}},
    };
    for (const auto &[name, columns] : lists) {
        auto *view = control<QTableView>(name);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->showGrid());
        EXPECT_FALSE(view->verticalHeader()->isVisible());
        EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
        // The counts must match before the loop, since the index runs over the expected columns
        // and is used on the model too.
        ASSERT_EQ(view->model()->columnCount(), columns.size()) << name;
        for (int i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(view->model()->headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(columns[i].caption));
            // The least: wider where the caption or the usual cells need it, the name wider
            // where the window has room (see ColumnsWindowTest).
            EXPECT_GE(view->columnWidth(i), columns[i].width) << name << " column " << i;
            const auto alignment =
                view->model()->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
            EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, columns[i].alignment) << name << " column " << i;
        }
    }
}

TEST_F(WindowTest, FirstColumnIsEditedInPlaceAndTheRowMovesToItsPlace)
{
    app::MainWindow &window = open();
    window.musicList().addRow({"A", {"1"}});
    window.musicList().addRow({"B", {"2"}});
    auto *list = control<QTableView>("musicListView");
    // Only the name can be edited; the size cell next to it stands for the cells that cannot.
    EXPECT_TRUE(list->model()->flags(list->model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(list->model()->flags(list->model()->index(0, 1)) & Qt::ItemIsEditable);
    list->setFocus();
    // F2 opens the editor on the current cell, so the name cell has to be made current first.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_F2);
    auto *editor = list->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // Selects the old text, so that the typed letter replaces it instead of being added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("C"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits through a queued call
    // The row renamed from A to C now sorts after B, so committing the edit has to move it as well
    // as store the text.
    EXPECT_EQ(names(window.musicList()), QStringList({"B", "C"}));
}

TEST_F(WindowTest, MenusHoldTheirItemsWithCaptionsAndKinds)
{
    open();
    struct Item {
        const char *menu;
        const char *name;
        const char *caption;
        bool checkable;
    };
    // Items of one menu must be listed here in their menu order, because the loop derives the
    // expected position from the order of this table.
    const Item items[] = {
        {"fileMenu", "testersAction", "Для тестеров", false},
        {"fileMenu", "exitAction", "Выход", false},
        {"settingsMenu", "artistFromTagsAction", "Брать Артист / Альбом из тегов", true},
        {"settingsMenu", "yearColumnAction", "Брать ГОД из тегов", true},
        {"settingsMenu", "upperCaseAction", "Названия групп БОЛЬШИМИ буквами", true},
        {"settingsMenu", "boldAction", "Названия групп ЖИРНЫМ шрифтом (только для html)", true},
        {"settingsMenu", "settingsAction", "Настройки", false},
        {"baseMenu", "fillMissingGenresAction", "Заполнить Жанр из базы (только где он не прописан)", false},
        {"baseMenu", "fillAllGenresAction", "Заполнить Жанр из базы (даже если он прописан)", false},
        {"baseMenu", "fillMissingCountriesAction", "Заполнить Страну из базы (только где она не прописана)", false},
        {"baseMenu", "fillAllCountriesAction", "Заполнить Страну из базы (даже если она прописана)", false},
        {"baseMenu", "saveGenreBaseAction", "Сохранить в базу Группы\\Жанры", false},
        {"baseMenu", "saveCountryBaseAction", "Сохранить в базу Группы\\Страны", false},
        {"helpMenu", "aboutAction", "О программе", false},
    };
    // Counts the items met so far for each menu. A name not seen yet starts at 0, so exitAction,
    // the second fileMenu entry, is expected at index 1.
    QMap<QString, int> position;
    for (const Item &item : items) {
        auto *menu = control<QMenu>(item.menu);
        auto *action = control<QAction>(item.name);
        ASSERT_TRUE(menu && action);
        const QList<QAction *> actions = menu->actions();
        // QMenu::actions() also returns separators, so this fails if one stands before or between
        // the listed items.
        EXPECT_EQ(actions.indexOf(action), position[item.menu]++) << item.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption)) << item.name;
        EXPECT_EQ(action->isCheckable(), item.checkable) << item.name;
    }
    EXPECT_EQ(control<QAction>("artistFromTagsAction")->toolTip(), QStringLiteral("Брать Артист / Альбом из тегов"));
    QStringList titles;
    for (QAction *action : form().menuBar()->actions())
        titles.append(action->text());
    // each opens with Alt and its first letter
    EXPECT_EQ(titles, QStringList({"&Файл", "&Настройки", "&База данных", "&Справка"}));
}

TEST_F(WindowTest, CheckItemsOnlyToggleTheirTick)
{
    app::MainWindow &window = open();
    window.musicList().addRow({"A", {"1"}});
    // The year item is left out because, unlike these three, it also changes the columns of the
    // list.
    for (const char *name : {"upperCaseAction", "boldAction", "artistFromTagsAction"}) {
        auto *item = control<QAction>(name);
        const bool before = item->isChecked();
        item->trigger();
        EXPECT_NE(item->isChecked(), before) << name;
    }
    EXPECT_TRUE(window.upperCaseOption());
    // The bold option is on by default, so one trigger turns it off while the other two go on.
    EXPECT_FALSE(window.boldOption());
    EXPECT_TRUE(window.artistFromTagsOption());
    EXPECT_EQ(window.musicList().columns().size(), 5);
    // Nothing was shown to the user: toggling an option asks no question and reports nothing.
    EXPECT_TRUE(ui.calls.isEmpty());
}

TEST_F(WindowTest, MenuCommandsShowTheDialogsModally)
{
    // Without this flag the testers item is disabled, and triggering a disabled QAction does
    // nothing.
    writeIni(iniLines({"[options]", "trevik=1"}));
    app::MainWindow &window = open();
    control<QAction>("settingsAction")->trigger();
    control<QAction>("testersAction")->trigger();
    // The record holds the object names of the dialogs in the order they were run.
    EXPECT_EQ(ui.texts("exec"), QStringList({"settingsDialog", "testersDialog"}));
    EXPECT_FALSE(window.settingsDialog()->isVisible());
    EXPECT_FALSE(window.testersDialog()->isVisible());
    EXPECT_EQ(window.settingsDialog()->windowTitle(), QStringLiteral("Настройки"));
    EXPECT_EQ(window.testersDialog()->windowTitle(), QStringLiteral("Настройки для тестеров"));
}

TEST_F(WindowTest, MusicButtonsSwitchTogether)
{
    app::MainWindow &window = open();
    window.setMusicButtonsEnabled(false);
    for (const char *name : {"clearMusicButton", "musicHtmlButton", "musicTextButton", "musicWorkbookButton"})
        EXPECT_FALSE(control<QPushButton>(name)->isEnabled()) << name;
    // Adding music and the video buttons stay available, so the switch covers exactly the four
    // buttons that work on the finished music list.
    EXPECT_TRUE(control<QPushButton>("addMusicButton")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("videoHtmlButton")->isEnabled());
    window.setMusicButtonsEnabled(true);
    for (const char *name : {"clearMusicButton", "musicHtmlButton", "musicTextButton", "musicWorkbookButton"})
        EXPECT_TRUE(control<QPushButton>(name)->isEnabled()) << name;
}

TEST_F(WindowTest, ProgressBarStaysInsideTheFirstStatusPanel)
{
    app::MainWindow &window = open();
    auto *bar = control<QProgressBar>("progressBar");
    auto *panel = control<QLabel>("progressPanel");
    EXPECT_EQ(panel->width(), 154);
    EXPECT_EQ(bar->size(), QSize(144, 12));
    // A usual size, a larger one and a small one, so the bar must keep its place when the window
    // grows and when it shrinks.
    for (const QSize size : {QSize(680, 495), QSize(900, 700), QSize(360, 200)}) {
        window.resize(size);
        // Lets the layout catch up with the new size before positions are read.
        QApplication::processEvents();
        // Bar and panel may have different parents, so both are mapped to window coordinates
        // before they are compared.
        const QRect panelRect(panel->mapTo(&window, QPoint(0, 0)), panel->size());
        const QRect barRect(bar->mapTo(&window, QPoint(0, 0)), bar->size());
        EXPECT_TRUE(panelRect.contains(barRect)) << size.width() << "x" << size.height();
        EXPECT_EQ(barRect.left(), 7);
        EXPECT_GT(barRect.top(), control<QTabWidget>("pages")->geometry().bottom());
    }
}

TEST_F(WindowTest, StatusTextAndProgressGoToTheirControls)
{
    app::MainWindow &window = open();
    window.progress().setStatus(QStringLiteral("Подождите, идёт поиск файлов..."));
    EXPECT_EQ(control<QLabel>("statusPanel")->text(), QStringLiteral("Подождите, идёт поиск файлов..."));
    EXPECT_EQ(window.statusText(), QStringLiteral("Подождите, идёт поиск файлов..."));
    EXPECT_TRUE(control<QLabel>("progressPanel")->text().isEmpty());

    auto *bar = control<QProgressBar>("progressBar");
    window.setProgressMaximum(40);
    window.setProgressPosition(12);
    EXPECT_EQ(bar->maximum(), 40);
    EXPECT_EQ(bar->value(), 12);
    window.setProgressPosition(41); // past the end: pinned, not ignored
    EXPECT_EQ(bar->value(), 40);
    window.setProgressMaximum(0); // no candidates: an empty bar, not a busy indicator
    window.setProgressPosition(0);
    // Qt draws a bar whose minimum and maximum are both 0 as busy, so the window has to keep a
    // range that is not empty.
    EXPECT_GT(bar->maximum(), bar->minimum());
    EXPECT_EQ(bar->value(), 0);

    bool handled = false;
    // A zero timer fires only when events are handled, so the flag proves that the observer's call
    // really runs the event queue during a long command.
    QTimer::singleShot(0, &window, [&handled] { handled = true; });
    window.progress().processEvents();
    EXPECT_TRUE(handled);
}

TEST_F(WindowTest, CommandFailuresAreShownInTheErrorBox)
{
    app::MainWindow &window = open();
    // Three kinds of failure: the program's own error, a standard exception and a thrown value
    // that is no exception at all. None may escape, and each gets its own box.
    app::runShowingErrors(&window, [] { core::throwCannotWrite(QStringLiteral("/lists/mp3List.txt")); });
    app::runShowingErrors(&window, [] { throw std::runtime_error("disk full"); });
    app::runShowingErrors(&window, [] { throw 42; });
    ASSERT_EQ(ui.texts("critical").size(), 3);
    EXPECT_TRUE(ui.texts("critical")[0].contains(QStringLiteral("/lists/mp3List.txt")));
    EXPECT_EQ(ui.texts("critical")[1], QStringLiteral("disk full"));
    // A thrown int carries no text, so only some message is required, not a particular one.
    EXPECT_FALSE(ui.texts("critical")[2].isEmpty());
}

TEST_F(WindowTest, LongCommandKeepsTheListsFromChangingUnderIt)
{
    app::MainWindow &window = open();
    window.musicList().addRow({"B", {"2"}});
    window.musicList().addRow({"A", {"1"}});
    window.videoList().addRow({"v.avi", {"1", "1x1", "0:01", "x"}});
    auto *music = control<QTableView>("musicListView");
    {
        // The guard marks a command as running from its construction to the end of the block, and
        // the member pointer names the handler that started it. Here neither clear button belongs
        // to that handler, so both must be refused.
        app::MainWindow::LongCommand running(window, &app::MainWindow::addMusicCollection);
        EXPECT_TRUE(window.longCommandRunning());
        QTest::mouseClick(control<QPushButton>("clearMusicButton"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>("clearVideoButton"), Qt::LeftButton);
        // Selecting is still allowed, which gives the Delete below a row it could remove.
        music->selectRow(0);
        pressDelete(*music);
        clickHeader(*music, 1);
        for (const char *name :
             {"yearColumnAction", "saveGenreBaseAction", "fillMissingGenresAction", "saveCountryBaseAction",
              "fillMissingCountriesAction", "fillAllGenresAction", "fillAllCountriesAction"})
            EXPECT_FALSE(control<QAction>(name)->isEnabled()) << name;
        // Editing a name could move its row, so in-place editing is switched off along with the
        // menu items.
        EXPECT_EQ(music->editTriggers(), QAbstractItemView::NoEditTriggers);
        // A comes first although it was added last, because the list is sorted by name. Neither
        // the clear click, the Delete nor the header click changed that.
        EXPECT_EQ(names(window.musicList()), QStringList({"A", "B"}));
        EXPECT_EQ(window.videoList().size(), 1);
        EXPECT_EQ(window.sortColumn(), 0);
    }
    EXPECT_FALSE(window.longCommandRunning());
    for (const char *name :
         {"yearColumnAction", "saveGenreBaseAction", "fillMissingGenresAction", "saveCountryBaseAction",
          "fillMissingCountriesAction", "fillAllGenresAction", "fillAllCountriesAction"})
        EXPECT_TRUE(control<QAction>(name)->isEnabled()) << name;
    // The row selected inside the block is still selected, so the same key press that was refused
    // there now removes it.
    pressDelete(*music);
    EXPECT_EQ(window.musicList().size(), 1);
}

TEST_F(WindowTest, LongCommandLetsItsOwnHandlerThrough)
{
    app::MainWindow &window = open();
    window.musicList().addRow({"A", {"1"}});
    window.videoList().addRow({"v.avi", {"1", "1x1", "0:01", "x"}});
    // The guard names the video clearing handler, so that button works while the clear button of
    // the music list is still refused.
    app::MainWindow::LongCommand running(window, &app::MainWindow::clearVideoList);
    QTest::mouseClick(control<QPushButton>("clearMusicButton"), Qt::LeftButton);
    EXPECT_EQ(window.musicList().size(), 1);
    QTest::mouseClick(control<QPushButton>("clearVideoButton"), Qt::LeftButton);
    EXPECT_TRUE(window.videoList().isEmpty());
    // Commands that only read the lists or the settings still run.
    control<QAction>("settingsAction")->trigger();
    EXPECT_EQ(ui.texts("exec"), QStringList({"settingsDialog"}));
}

// Closing while a command runs is turned into a stop request. The window may close only after the
// guard is gone, so the command does not lose it halfway.
TEST_F(WindowTest, ClosingDuringALongCommandStopsItAndClosesAfterIt)
{
    app::MainWindow &window = open();
    {
        app::MainWindow::LongCommand running(window, &app::MainWindow::addClips);
        EXPECT_FALSE(window.progress().stopRequested());
        control<QAction>("exitAction")->trigger();
        EXPECT_TRUE(window.progress().stopRequested());
        EXPECT_TRUE(window.isVisible());
        // Handles pending events while the guard still exists, so a close that had merely been
        // queued would show itself here.
        QApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        // The settings are not written either until the window really closes.
        EXPECT_FALSE(QFile::exists(iniPath()));
    }
    // The close follows the end of the guard through the event loop, so it is awaited in steps of
    // 10 ms, for about a second at most.
    for (int i = 0; i < 100 && window.isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(window.isVisible());
    // The postponed close still saves the settings like an ordinary one.
    EXPECT_TRUE(iniContent().contains("mp3dir="));

    // A new long command starts without the old stop request.
    app::MainWindow::LongCommand next(window, &app::MainWindow::addClips);
    EXPECT_FALSE(window.progress().stopRequested());
}

namespace {

// Selects a row of the list by a click on its first cell, as the user does.
void clickRow(QTableView &view, int row)
{
    // visualRect() answers in viewport coordinates, which is why the click below goes to the
    // viewport and not to the view.
    const QRect cell = view.visualRect(view.model()->index(row, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

// Each case reorders the rows or changes the columns while a row is selected. Selection and
// current cell must stay with the chosen album, not with its row number, or Delete would remove
// another one.
TEST_F(WindowTest, DeleteRemovesTheRowTheUserChoseAfterTheListChanged)
{
    struct Case {
        const char *change;
        std::function<void(app::MainWindow &, QTableView &)> apply;
    };
    const Case cases[] = {
        {"size header clicked", [](app::MainWindow &, QTableView &view) { clickHeader(view, 1); }},
        {"bitrate header clicked twice", [](app::MainWindow &, QTableView &view) {
             clickHeader(view, 2);
             clickHeader(view, 2);
         }},
        {"year column shown", [](app::MainWindow &window, QTableView &) { window.toggleYearColumn(); }},
        {"year column shown and sorted, then hidden", [](app::MainWindow &window, QTableView &view) {
             // Sorts by the year and then hides it, so column 1 turns into the size while the list
             // is sorted by it.
             window.toggleYearColumn();
             clickHeader(view, 1);
             window.toggleYearColumn();
         }},
        {"style cells filled from a base", [](app::MainWindow &window, QTableView &view) {
             // A fill sorts the list again by the sort column, here the style.
             clickHeader(view, 3);
             QTemporaryDir bases;
             testsupport::writeBytes(bases.filePath("genrebd.txt"), "alpha=Zydeco\r\nbeta=Ambient\r\ngamma=Blues\r\n");
             core::ProgressObserver quiet;
             // The style cells start out equal. The fill makes them Zydeco, Ambient and Blues, so
             // the sorted order becomes Beta, Gamma, Alpha and the selected row has to move from 0
             // to 2.
             base::fillFromBase(window.musicList(), bases.filePath("genrebd.txt"), base::Target::Genre,
                                base::FillMode::AllRows, QStringLiteral("  \\  "), quiet);
             // Checks that the fill really moved the row; otherwise the case would prove nothing.
             // Inside the lambda a failed ASSERT leaves only the lambda.
             ASSERT_EQ(window.musicList().row(2).name, "Alpha  \\  A");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        app::MainWindow &window = open();
        // By name: Alpha, Beta, Gamma; by size (as text), by bitrate and by year: Gamma, Beta, Alpha.
        window.musicList().addRow({"Alpha  \\  A", {"30,0", "320", "-", "-", "-", "2003"}});
        window.musicList().addRow({"Beta  \\  B", {"20,0", "256", "-", "-", "-", "2002"}});
        window.musicList().addRow({"Gamma  \\  C", {"10,0", "128", "-", "-", "-", "2001"}});
        auto *list = control<QTableView>("musicListView");
        clickRow(*list, 0);
        ASSERT_EQ(selectedRow(*list), 0);
        c.apply(window, *list);
        // Stops here if the selection was lost, because -1 would be used as a row index just
        // below.
        ASSERT_GE(selectedRow(*list), 0);
        EXPECT_EQ(window.musicList().row(selectedRow(*list)).name, "Alpha  \\  A");
        // Qt keeps the current index apart from the selection, and a key handler may use either,
        // so both have to point at the chosen album.
        EXPECT_EQ(window.musicList().row(list->currentIndex().row()).name, "Alpha  \\  A");
        pressDelete(*list);
        QStringList left = names(window.musicList());
        // The cases leave the rows in different orders, so the names are sorted before the
        // comparison.
        left.sort();
        EXPECT_EQ(left, QStringList({"Beta  \\  B", "Gamma  \\  C"}));
    }
}

// The caption counts the rows after Delete, and a status about the rows goes with Delete and
// with Clear.
TEST_F(WindowTest, CaptionAndStatusFollowDeleteAndClear)
{
    app::MainWindow &window = open();
    for (const char *name : {"A", "B", "C"})
        window.musicList().addRow({name, {"1", "2", "3", "4", "-"}});
    for (const char *name : {"a.avi", "b.avi"})
        window.videoList().addRow({name, {"1", "1x1", "0:01", "x"}});
    auto *music = control<QTableView>("musicListView");
    auto *video = control<QTableView>("videoListView");
    // The caption is set by hand. Deleting one row must lower only the first number, from 3 to 2,
    // and keep the rest of the text.
    window.setCaption(QStringLiteral("Альбомов: 3 | Из них Неполных альбомов: 0 | Unsorted альбомов: 1"));
    window.setStatusText(QStringLiteral(" Генерация листа закончена"));
    music->selectRow(1);
    pressDelete(*music);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Альбомов: 2 | Из них Неполных альбомов: 0 | Unsorted альбомов: 1"));
    EXPECT_EQ(window.statusText(), QString());

    // The second form of caption, which counts the video rows. Deleting one of the two changes 2
    // to 1.
    window.setCaption(QStringLiteral("В коллекции: 2 позиций"));
    window.selectVideoPage();
    video->selectRow(0);
    pressDelete(*video);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("В коллекции: 1 позиций"));

    window.setStatusText(QStringLiteral(" Генерация листа закончена"));
    window.selectMusicPage();
    QTest::mouseClick(control<QPushButton>("clearMusicButton"), Qt::LeftButton);
    EXPECT_EQ(window.windowTitle(), app::MainWindow::clearedCaption());
    EXPECT_EQ(window.statusText(), QString());
    // This status is about a saved base and not about the rows, and clearing a list is expected to
    // empty it all the same.
    window.setStatusText(QStringLiteral("База сохранена"));
    window.selectVideoPage();
    QTest::mouseClick(control<QPushButton>("clearVideoButton"), Qt::LeftButton);
    EXPECT_EQ(window.statusText(), QString());
}
