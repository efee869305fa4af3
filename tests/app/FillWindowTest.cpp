/*
 * Runs the modal dialog that fills the genre or country cells of a music list from a base file of
 * name=value lines, and watches it through its label, progress bar and single button. A test adds
 * rows, writes the base into a temporary folder, chooses target and mode with setFill, then calls
 * showModal, whose callback runs when a run returns and has to close the dialog. onProgress places
 * a click, a key or a close request in the middle of reading or filling. The button stops a run
 * while one is going on and closes the dialog after the fill has ended, so tests check both the
 * cells and the state in which the controls are left.
 */
#include "app/BaseFillDialog.h"
#include "core/Errors.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using base::FillMode;
using base::Target;

namespace {

// Member order matters: the folder must exist before the settings path is built from it, the list
// and settings before the dialog that uses them, and the dialog before its controls are looked up.
// Destruction goes the other way, so the dialog goes first.
class BaseFillDialogTest : public RussianLocale {
protected:
    QTemporaryDir dir;
    settings::SettingsFile settingsFile{dir.filePath("set.ini")};
    core::RowListModel list{core::RowListModel::musicColumns(), true};
    app::BaseFillDialog form{list, settingsFile};
    QLabel *label = form.findChild<QLabel *>("statusLabel");
    QProgressBar *bar = form.findChild<QProgressBar *>("progressBar");
    QPushButton *button = form.findChild<QPushButton *>("stopButton");
    QStringList errors;

    void SetUp() override
    {
        RussianLocale::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // three pointers without checking them.
        ASSERT_TRUE(label && bar && button);
        form.setBaseFolder(dir.path());
        // Error messages are collected as text, so a failing run needs nobody to answer a box.
        form.setErrorBox([this](QWidget *, const core::CommandError &error) { errors << error.message(); });
    }

    // Rows "g1" to "gN" with unfilled cells, and a genre base giving each group its number.
    void rowsAndBase(int count)
    {
        // rowsAndBase(3) gives rows g1, g2, g3 and the base lines g1=1, g2=2, g3=3. A result such
        // as 1, 2, "-" therefore shows how many rows a run reached.
        QByteArray content;
        for (int i = 1; i <= count; ++i) {
            list.addRow(musicRow(caption(QStringLiteral("g%1").arg(i)), "-"));
            content += "g" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
        }
        testsupport::writeBytes(base::pathIn(dir.path(), Target::Genre), content);
    }
    QStringList styles() const
    {
        QStringList result;
        for (const core::MusicRow &row : list.rows())
            result << row.cell(core::cells::Style);
        return result;
    }
    void click() { QTest::mouseClick(button, Qt::LeftButton); }

    // Shows the dialog modally as the menu command does; `atEnd` runs when the run returns and
    // must close the dialog, which a watchdog does otherwise.
    void showModal(const std::function<void()> &atEnd)
    {
        // The connection is cut after exec() because the callback refers to locals of the calling
        // test, and a second showModal would otherwise run the old callback too.
        const auto connection = QObject::connect(&form, &app::BaseFillDialog::runEnded, &form, atEnd);
        bool watchdogFired = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Started before exec(), which blocks until the dialog closes. It uses done() since a
        // close request is dropped during a run; after ten seconds the test fails instead of
        // hanging.
        QObject::connect(&watchdog, &QTimer::timeout, &form, [&] {
            watchdogFired = true;
            form.done(QDialog::Rejected);
        });
        watchdog.start(10000);
        form.exec();
        QObject::disconnect(connection);
        EXPECT_FALSE(watchdogFired) << "the dialog was left open";
    }
    // Runs `action` once, at the pump after the bar reached `position` under `status`.
    void onProgress(const QString &status, int position, const std::function<void()> &action)
    {
        // The flag is shared because the slot outlives this call and must remember that it has
        // fired, even when a later run passes the same position.
        auto done = std::make_shared<bool>(false);
        // The status is compared as well as the value, since the bar passes through the same
        // numbers while reading and while filling.
        QObject::connect(bar, &QProgressBar::valueChanged, &form, [=, this](int value) {
            if (*done || value != position || label->text() != status)
                return;
            *done = true;
            // Queued rather than called from within valueChanged, so the action arrives like user
            // input when the run next handles events.
            QTimer::singleShot(0, &form, action);
        });
    }
};

const QString kReading = QStringLiteral("Чтение базы...");
const QString kFilling = QStringLiteral("Заполнение жанров...");

} // namespace

TEST_F(BaseFillDialogTest, FixedModalPanelWithLabelBarAndStopButtonBeforeAnyRun)
{
    EXPECT_EQ(form.windowTitle(), "Quelmoro");
    EXPECT_TRUE(form.isModal());
    EXPECT_EQ(form.size(), QSize(330, 60));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    auto *panel = form.findChild<QFrame *>("panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 330, 60));
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
    EXPECT_EQ(panel->lineWidth(), 2);
    EXPECT_EQ(label->width(), 221);
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(bar->size(), QSize(229, 17));
    EXPECT_LT(label->y(), bar->y());
    EXPECT_EQ(button->size(), QSize(77, 45));
    EXPECT_GT(button->x(), bar->x() + bar->width());
    EXPECT_EQ(button->text(), "Прекратить");
}

TEST_F(BaseFillDialogTest, RunToItsEndThenTheButtonCloses)
{
    rowsAndBase(3);
    // The base would give this row "2", so "Jazz" surviving proves that UnfilledOnly skips cells
    // that already have a value.
    list.setCell(1, core::cells::Style, "Jazz");
    form.setFill(Target::Genre, FillMode::UnfilledOnly);
    bool endState = false;
    int offCentre = -1;
    showModal([&] {
        // The state is sampled before the click, because that click closes the dialog. The bar
        // ends at 3, the number of rows.
        endState = label->text() == "ОК" && button->text() == "Закрыть" && bar->value() == 3 && form.isVisible();
        // The distance is the sum of the horizontal and vertical offsets, so a limit of 2 leaves
        // one pixel of rounding on each axis.
        offCentre = (form.frameGeometry().center() - form.screen()->availableGeometry().center()).manhattanLength();
        click();
    });
    EXPECT_TRUE(endState);
    EXPECT_LE(offCentre, 2);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(styles(), (QStringList{"1", "Jazz", "3"}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BaseFillDialogTest, StopWhileFillingKeepsTheWrittenCells)
{
    rowsAndBase(5);
    form.setFill(Target::Genre, FillMode::AllRows);
    // The click comes after the second row is written and before the third, which gives 1, 2 and
    // three untouched cells. A stopped fill still ends with the closing button.
    onProgress(kFilling, 2, [&] { click(); });
    QString labelAtEnd, buttonAtEnd;
    showModal([&] {
        labelAtEnd = label->text();
        buttonAtEnd = button->text();
        click();
    });
    EXPECT_EQ(styles(), (QStringList{"1", "2", "-", "-", "-"}));
    EXPECT_EQ(labelAtEnd, "ОК");
    EXPECT_EQ(buttonAtEnd, "Закрыть");
}

TEST_F(BaseFillDialogTest, StopWhileReadingChangesNothingAndOnlyTheCloseBoxCloses)
{
    rowsAndBase(4);
    form.setFill(Target::Genre, FillMode::AllRows);
    // Stopping during reading means that no cell has been touched yet. The run returns without
    // reaching the finished state, so the button is still the stop button and the bar is back at
    // 0.
    onProgress(kReading, 2, [&] { click(); });
    bool stillOpenAfterClick = false;
    showModal([&] {
        EXPECT_EQ(label->text(), kReading);
        EXPECT_EQ(button->text(), "Прекратить");
        EXPECT_EQ(bar->value(), 0);
        click(); // only sets the stop flag again
        stillOpenAfterClick = form.isVisible();
        form.close();
    });
    EXPECT_TRUE(stillOpenAfterClick);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(styles(), (QStringList{"-", "-", "-", "-"}));
}

TEST_F(BaseFillDialogTest, SecondRunStartsAgainWithTheStopButton)
{
    rowsAndBase(3);
    form.setFill(Target::Genre, FillMode::UnfilledOnly);
    showModal([&] { click(); });
    ASSERT_EQ(styles(), (QStringList{"1", "2", "3"}));

    // The closing click of the first run set the stop flag; the second run clears it.
    for (int i = 0; i < 3; ++i)
        list.setCell(i, core::cells::Style, "-");
    QString captionWhileReading;
    onProgress(kReading, 1, [&] { captionWhileReading = button->text(); });
    bool finished = false;
    showModal([&] {
        finished = label->text() == "ОК";
        click();
    });
    EXPECT_EQ(captionWhileReading, "Прекратить");
    EXPECT_TRUE(finished);
    EXPECT_EQ(styles(), (QStringList{"1", "2", "3"}));
}

TEST_F(BaseFillDialogTest, CloseRequestsDuringARunAreDropped)
{
    rowsAndBase(4);
    form.setFill(Target::Genre, FillMode::AllRows);
    // Starts as true so that the test also fails if the hook never runs. The two hooks try both
    // ways out: close() while reading and Escape while filling.
    bool closeAccepted = true;
    onProgress(kReading, 1, [&] { closeAccepted = form.close(); });
    onProgress(kFilling, 1, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    bool openAtEnd = false;
    showModal([&] {
        openAtEnd = form.isVisible();
        form.close();
    });
    EXPECT_FALSE(closeAccepted);
    EXPECT_TRUE(openAtEnd);
    EXPECT_EQ(styles(), (QStringList{"1", "2", "3", "4"}));
}

TEST_F(BaseFillDialogTest, CountriesFillTheCountryCellAndShowTheGenreText)
{
    // The row has "Кино" and the base "кино", so the lookup must ignore case. The status speaks of
    // genres for this target too; with any other text the hook would not fire and the captured
    // label would stay empty.
    list.addRow(musicRow(caption("Кино"), "-", "-"));
    testsupport::writeBytes(base::pathIn(dir.path(), Target::Country), cp("кино=СССР\r\n"));
    form.setFill(Target::Country, FillMode::UnfilledOnly);
    QString labelWhileFilling;
    onProgress(kFilling, 1, [&] { labelWhileFilling = label->text(); });
    showModal([&] { click(); });
    EXPECT_EQ(labelWhileFilling, kFilling);
    EXPECT_EQ(list.row(0).cell(core::cells::Country), "СССР");
    EXPECT_EQ(list.row(0).cell(core::cells::Style), "-");
}

TEST_F(BaseFillDialogTest, SeparatorIsReadFromTheSettingsForEachRun)
{
    list.addRow(musicRow("Beatles - Help", "-"));
    testsupport::writeBytes(base::pathIn(dir.path(), Target::Genre), "beatles=Rock\r\n");
    form.setFill(Target::Genre, FillMode::UnfilledOnly);
    // With the separator in force at first, "Beatles - Help" is not split into a group that the
    // base knows, so the cell stays unfilled. After " - " is written, the same dialog finds
    // "beatles" without another setFill.
    showModal([&] { click(); });
    EXPECT_EQ(list.row(0).cell(core::cells::Style), "-");
    settingsFile.write(settings::kSeparatorGroupAlbum, " - ");
    showModal([&] { click(); });
    EXPECT_EQ(list.row(0).cell(core::cells::Style), "Rock");
}

TEST_F(BaseFillDialogTest, MissingBaseShowsTheErrorAndLeavesTheReadingState)
{
    list.addRow(musicRow(caption("a"), "-"));
    form.setFill(Target::Country, FillMode::AllRows);
    // runEnded comes after a failed run as well, or this callback would not run. The controls stay
    // in the reading state, where the button does not close, hence close().
    showModal([&] {
        EXPECT_EQ(label->text(), kReading);
        EXPECT_EQ(button->text(), "Прекратить");
        form.close();
    });
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(base::pathIn(dir.path(), Target::Country))) << errors.front().toStdString();
    EXPECT_EQ(list.row(0).cell(core::cells::Country), "-");
}

TEST_F(BaseFillDialogTest, EmptyListAndEmptyBaseEndAtOnce)
{
    // The empty file has to be there, since a missing base is an error. With no lines and no rows
    // the bar never leaves 0, yet the run counts as finished.
    testsupport::writeBytes(base::pathIn(dir.path(), Target::Genre), "");
    form.setFill(Target::Genre, FillMode::AllRows);
    QString labelAtEnd;
    showModal([&] {
        labelAtEnd = label->text();
        click();
    });
    EXPECT_EQ(labelAtEnd, "ОК");
    EXPECT_EQ(bar->value(), 0);
}
