// The lists' columns as the user meets them: the name column takes the room a wider window gives
// and never goes below its width, every caption and usual cell shows whole at the start, and the
// widths the user drags are back at the next start, kept in set.ini under keys of their own.

#include "tests/app/WindowFixture.h"

#include "app/ListLook.h"
#include "core/RowListModel.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTabWidget>

#include <numeric>

namespace {

QList<int> widths(const QTableView &view)
{
    QList<int> result;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        result.append(view.columnWidth(column));
    return result;
}

int total(const QList<int> &widths)
{
    return std::accumulate(widths.cbegin(), widths.cend(), 0);
}

// Resizes the window and lets the layouts follow.
void resizeWindow(QWidget &window, int width, int height = 600)
{
    window.resize(width, height);
    QTest::qWait(1);
    QApplication::processEvents();
    QApplication::processEvents();
}

// Drags the right edge of a header section by the mouse, through the points given (offsets from
// where the drag starts), and lets go at the last. While the button is held the edge follows the
// pointer, as it does in any list.
void dragSectionEdge(QTableView &view, int section, std::initializer_list<int> offsets)
{
    QHeaderView *header = view.horizontalHeader();
    const auto edgeAt = [header, section] {
        return header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
    };
    const QPoint edge(edgeAt(), header->height() / 2);
    QTest::mouseMove(header->viewport(), edge);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QPoint at = edge;
    for (const int offset : offsets) {
        at = edge + QPoint(offset, 0);
        QTest::mouseMove(header->viewport(), at);
        EXPECT_EQ(edgeAt(), at.x()) << "the edge under the pointer";
    }
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

// The width a caption has inside its section, the sort arrow's place left out where the header
// shows one: what the header draws the text into.
int captionRoom(const QHeaderView &header, int section)
{
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.rect = QRect(0, 0, header.sectionSize(section), header.height());
    if (header.isSortIndicatorShown())
        option.sortIndicator = QStyleOptionHeader::SortDown;
    return header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header).width();
}

QString caption(const QTableView &view, int column)
{
    return view.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// The list's own width for a column, by its caption.
int ownWidth(const QString &caption)
{
    QVector<core::RowListModel::Column> all = core::RowListModel::musicColumns();
    all += core::RowListModel::videoColumns();
    all.append(core::RowListModel::yearColumn());
    for (const core::RowListModel::Column &column : all)
        if (column.caption == caption)
            return column.width;
    ADD_FAILURE() << caption.toStdString();
    return 0;
}

struct ListCase {
    const char *view;
    int page;
};
const ListCase kLists[] = {{"musicListView", 0}, {"videoListView", 1}};

class ColumnsTest : public WindowTest {
protected:
    QTableView &show(const ListCase &list)
    {
        form().pages->setCurrentIndex(list.page);
        QApplication::processEvents();
        return *control<QTableView>(list.view);
    }

    // The line of the key as set.ini holds it, without the key.
    QString storedLine(const char *key)
    {
        const QString content = core::fromCp1251(iniContent());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("(?:^|\\n)%1=([^\\r\\n]*)").arg(QLatin1String(key))).match(content);
        return match.hasMatch() ? match.captured(1) : QString();
    }
};

} // namespace

TEST_F(ColumnsTest, TheNameColumnTakesTheRoomOfAWiderWindowAndGivesItBackDownToItsWidth)
{
    open();
    for (const ListCase &list : kLists) {
        QTableView &view = show(list);
        resizeWindow(form(), 800);
        const QList<int> start = widths(view);
        EXPECT_EQ(total(start), view.viewport()->width()) << list.view << ": no blank right of the columns";

        resizeWindow(form(), 1300);
        const QList<int> wide = widths(view);
        EXPECT_EQ(wide.mid(1), start.mid(1)) << list.view << ": the others keep their widths";
        EXPECT_EQ(wide[0], start[0] + 500) << list.view;
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << list.view;

        resizeWindow(form(), 400);
        const QList<int> narrow = widths(view);
        EXPECT_EQ(narrow[0], ownWidth(caption(view, 0))) << list.view << ": the name stops at its width";
        EXPECT_EQ(narrow.mid(1), start.mid(1)) << list.view;
        EXPECT_GT(view.horizontalScrollBar()->maximum(), 0) << list.view << ": the rest is scrolled to";

        resizeWindow(form(), 800);
        EXPECT_EQ(widths(view), start) << list.view << ": back as it was";
    }

    // Rows enough for the vertical scroll bar: the name gives it its room, nothing scrolls sideways.
    QTableView &music = show(kLists[0]);
    for (int row = 0; row < 100; ++row)
        form().musicList().addRow({QStringLiteral("Группа  \\  Альбом %1").arg(row), {"100,0", "192"}});
    ASSERT_TRUE(QTest::qWaitFor([&music] { return music.verticalScrollBar()->isVisible(); }, 2000));
    QApplication::processEvents();
    EXPECT_EQ(total(widths(music)), music.viewport()->width());
    EXPECT_EQ(music.horizontalScrollBar()->maximum(), 0);
}

TEST_F(ColumnsTest, AtTheStartEveryCaptionAndUsualCellShowsWhole)
{
    open();
    control<QAction>("yearColumnAction")->trigger();
    form().musicList().addRow(
        {QStringLiteral("Кино  \\  Группа крови"), {"1024,7", "flac 1411", "Рок", "СССР", "-", "1988"}});
    form().videoList().addRow({QStringLiteral("Сталкер.avi"), {"4480,2", "1920x1080", "02:41:03", "XviD"}});
    resizeWindow(form(), 680, 495);
    for (const ListCase &list : kLists) {
        QTableView &view = show(list);
        QHeaderView *header = view.horizontalHeader();
        ASSERT_EQ(view.model()->columnCount(), list.page == 0 ? 6 : 5);
        for (int column = 0; column < view.model()->columnCount(); ++column) {
            const QString text = caption(view, column);
            SCOPED_TRACE(text.toStdString());
            EXPECT_GE(view.columnWidth(column), ownWidth(text));
            EXPECT_LE(QFontMetrics(header->font()).horizontalAdvance(text), captionRoom(*header, column));
            const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                header->height() / 2);
            EXPECT_EQ(tooltipAt(header->viewport(), middle), QString()) << "a cut caption shows a tooltip";

            const QModelIndex cell = view.model()->index(0, column);
            EXPECT_LE(view.fontMetrics().horizontalAdvance(cell.data().toString()) + app::kTextPadding,
                      view.visualRect(cell).width());
        }
    }
}

TEST_F(ColumnsTest, DraggedWidthsAreBackAtTheNextStartAndOtherKeysStayAsTheyWere)
{
    const QByteArray kept = iniLines({"[options]", "mp3dir=/музыка/", "separator=\" ¦ \"", "min_limit=7"});
    writeIni(kept);
    open();
    resizeWindow(form(), 1000);

    QTableView &music = show(kLists[0]);
    const QList<int> before = widths(music);
    dragSectionEdge(music, 3, {20, 45, 60}); // "Стиль", by the mouse
    QList<int> dragged = widths(music);
    EXPECT_EQ(dragged[3], before[3] + 60);
    EXPECT_EQ(dragged[0], before[0] - 60) << "the name makes room";
    EXPECT_EQ(total(dragged), music.viewport()->width());

    QTableView &video = show(kLists[1]);
    video.horizontalHeader()->resizeSection(4, 180); // "Кодек"
    const QList<int> videoDragged = widths(video);
    EXPECT_EQ(videoDragged[4], 180);
    EXPECT_EQ(total(videoDragged), video.viewport()->width());

    // Emptying a list keeps its widths.
    show(kLists[0]);
    form().musicList().addRow({QStringLiteral("Кино  \\  Звезда по имени Солнце"), {"12,0", "192"}});
    QTest::mouseClick(control<QPushButton>("clearMusicButton"), Qt::LeftButton);
    EXPECT_EQ(widths(music), dragged);

    form().close();
    QStringList musicLine;
    for (int column = 0; column < 5; ++column)
        musicLine << QString::number(column == 0 ? 360 : before[column] + (column == 3 ? 60 : 0));
    EXPECT_TRUE(storedLine("music_column_widths").startsWith(musicLine.join(u',') + u','))
        << storedLine("music_column_widths").toStdString() << ": the name's least width, the others, the year's last";
    EXPECT_EQ(storedLine("video_column_widths").split(u',').value(4), QStringLiteral("180"));
    for (const QByteArray &line : kept.split('\n'))
        EXPECT_TRUE(iniContent().contains(line + '\n')) << line.toStdString();

    open();
    resizeWindow(form(), 1000);
    EXPECT_EQ(widths(show(kLists[0])), dragged);
    EXPECT_EQ(widths(show(kLists[1])), videoDragged);
}

TEST_F(ColumnsTest, UntouchedWidthsAreNotWritten)
{
    open();
    resizeWindow(form(), 1200);
    form().close();
    EXPECT_FALSE(iniContent().contains("column_widths")) << iniContent().constData();
}

TEST_F(ColumnsTest, TheNameColumnDraggedWiderThanTheWindowIsKeptNarrowerFillsAgain)
{
    open();
    resizeWindow(form(), 1000);
    QTableView &music = show(kLists[0]);
    const int room = music.viewport()->width() - total(widths(music).mid(1));

    // Narrower than the room, through a width below its own: it fills the room again, and the
    // window narrowed later stops it at its own width, not at the one passed on the way.
    dragSectionEdge(music, 0, {-(room - 200), -(room - 500)});
    EXPECT_EQ(music.columnWidth(0), room);
    resizeWindow(form(), 400);
    EXPECT_EQ(music.columnWidth(0), 360);

    // Left below its own width, that is the least it gets.
    dragSectionEdge(music, 0, {-40});
    EXPECT_EQ(music.columnWidth(0), 320);
    resizeWindow(form(), 1000);
    EXPECT_EQ(music.columnWidth(0), room);

    // Wider than the window: kept, and the list scrolls.
    music.horizontalHeader()->resizeSection(0, room + 300);
    QApplication::processEvents();
    EXPECT_EQ(music.columnWidth(0), room + 300);
    EXPECT_GT(music.horizontalScrollBar()->maximum(), 0);
    form().close();
    EXPECT_EQ(storedLine("music_column_widths").split(u',').value(0), QString::number(room + 300));

    open();
    resizeWindow(form(), 1000);
    EXPECT_EQ(show(kLists[0]).columnWidth(0), room + 300);
}

TEST_F(ColumnsTest, AStoredLineThatDoesNotFitTheListGivesTheStartWidths)
{
    writeIni(iniLines({"[options]", "yearInColumn=1"}));
    open();
    resizeWindow(form(), 1000);
    const QList<int> musicStart = widths(show(kLists[0])), videoStart = widths(show(kLists[1]));
    ASSERT_EQ(musicStart.size(), 6);

    const struct {
        const char *music;
        const char *video;
    } lines[] = {
        {"abc", "x"},
        {"360,50,50,140,100", "300,40,60,50"},                  // a column short
        {"360,50,50,140,100,50,50", "300,40,60,50,100,100"},    // one too many
        {"360,50,50,140,100,50,", "300,40,60,50,100,"},         // a trailing comma
        {"-360,50,50,140,100,50", "300,-40,60,50,100"},         // negative
        {"360,0,50,140,100,50", "300,40,0,50,100"},             // a hidden column
        {"360,50,50,140,100,99999999999", "300,40,60,50,10001"}, // beyond any screen
        {"360;50;50;140;100;50", "300 40 60 50 100"},
        {"360,50,,140,100,50", "300,40,60,,100"},
        {"0x168,50,50,140,100,50", "1e3,40,60,50,100"},
        {"360,50.5,50,140,100,50", "300,40,60,50,100.0"},
    };
    for (const auto &line : lines) {
        SCOPED_TRACE(line.music);
        writeIni(iniLines({"[options]", "yearInColumn=1", QStringLiteral("music_column_widths=") + line.music,
                           QStringLiteral("video_column_widths=") + line.video}));
        open();
        resizeWindow(form(), 1000);
        EXPECT_EQ(widths(show(kLists[0])), musicStart);
        EXPECT_EQ(widths(show(kLists[1])), videoStart);
    }

    // The control: a line that fits is taken, by column, the year from its place at the end.
    writeIni(iniLines({"[options]", "yearInColumn=1", "music_column_widths= 400,61,72,150,111,83",
                       "video_column_widths=320,44,91,66,120"}));
    open();
    resizeWindow(form(), 1000);
    QTableView &music = show(kLists[0]);
    EXPECT_EQ(widths(music).mid(1), QList<int>({83, 61, 72, 150, 111}));
    EXPECT_EQ(music.columnWidth(0), std::max(400, music.viewport()->width() - 83 - 61 - 72 - 150 - 111));
    EXPECT_EQ(widths(show(kLists[1])).mid(1), QList<int>({44, 91, 66, 120}));
}

TEST_F(ColumnsTest, TheYearSwitchKeepsEveryColumnsWidth)
{
    open();
    resizeWindow(form(), 1000);
    QTableView &music = show(kLists[0]);
    auto *yearSwitch = control<QAction>("yearColumnAction");
    music.horizontalHeader()->resizeSection(3, 200); // "Стиль"
    const QList<int> withoutYear = widths(music);

    yearSwitch->trigger();
    ASSERT_EQ(caption(music, 1), QStringLiteral("Год (из тегов)"));
    const QList<int> withYear = widths(music);
    EXPECT_EQ(withYear.mid(2), withoutYear.mid(1)) << "the others keep theirs";
    EXPECT_GE(withYear[1], 50);
    EXPECT_EQ(withYear[0], withoutYear[0] - withYear[1]) << "the name makes room";
    EXPECT_EQ(total(withYear), music.viewport()->width());

    music.horizontalHeader()->resizeSection(1, 90);
    yearSwitch->trigger();
    EXPECT_EQ(widths(music), withoutYear);
    yearSwitch->trigger();
    EXPECT_EQ(music.columnWidth(1), 90);
    EXPECT_EQ(music.columnWidth(5), withoutYear[4]);

    form().close();
    open();
    resizeWindow(form(), 1000);
    QTableView &reopened = show(kLists[0]);
    ASSERT_EQ(caption(reopened, 1), QStringLiteral("Год (из тегов)"));
    EXPECT_EQ(reopened.columnWidth(1), 90);
    EXPECT_EQ(reopened.columnWidth(4), 200);
}

TEST_F(ColumnsTest, ADragNarrowsAColumnBelowItsOwnWidthButNeverToNothing)
{
    open();
    resizeWindow(form(), 1000);
    QTableView &music = show(kLists[0]);
    QHeaderView *header = music.horizontalHeader();
    ASSERT_GT(header->minimumSectionSize(), 0);
    header->resizeSection(4, 1); // "Страна"
    EXPECT_EQ(music.columnWidth(4), header->minimumSectionSize());
    header->resizeSection(4, 60);
    EXPECT_EQ(music.columnWidth(4), 60);
    resizeWindow(form(), 500);
    EXPECT_EQ(music.columnWidth(4), 60) << "the window leaves the user's width alone";
    EXPECT_EQ(total(widths(music).mid(1)) + 360, total(widths(music)));
}
