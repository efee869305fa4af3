// The "База данных" menu of the main window, driven through its menu items with the scripted seam.

#include "tests/app/WindowFixture.h"

#include "app/BaseFillDialog.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/Locale.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using base::FillMode;
using base::Target;

namespace {

// The seam, also keeping the filter the save dialog was given.
class BaseUi : public ScriptedUi {
public:
    // One entry for each call, in call order. The detail recorded in calls holds the start folder
    // and the preset name, so the filter needs a place of its own.
    QStringList filters;
    QString saveFileName(QWidget *parent, const QString &title, const QString &startFolder, const QString &defaultName,
                         const QString &filter) override
    {
        filters << filter;
        return ScriptedUi::saveFileName(parent, title, startFolder, defaultName, filter);
    }
};

// Each test gets a window whose fill dialog reads bases from a new temporary folder. Answers are
// put into baseUi before an item is triggered, and what the item did is read afterwards from the
// recorded calls, the list and the files.
class MenuTest : public WindowTest {
protected:
    QTemporaryDir bases;
    // As a member it is in force before SetUp opens the window. The order of lines expected in a
    // saved base depends on it.
    testsupport::LocalePin locale_{testsupport::LocalePin::russian()};
    // Replaces the fixture's seam for the length of the test.
    BaseUi baseUi;

    void SetUp() override
    {
        open();
        // The dialog is there only once the window is open. A fatal failure here ends SetUp before
        // the null pointer is used, and the test body is then not run.
        ASSERT_TRUE(form().fillDialog());
        form().fillDialog()->setBaseFolder(bases.path());
    }

    void trigger(const char *item)
    {
        if (QAction *action = control<QAction>(item))
            action->trigger();
    }
    void add(const QVector<core::MusicRow> &rows)
    {
        for (const core::MusicRow &row : rows)
            form().musicList().addRow(row);
    }
    QStringList column(int cell)
    {
        QStringList result;
        for (const core::MusicRow &row : form().musicList().rows())
            result << row.cell(cell);
        return result;
    }
    // The user's part of one fill: wait for the run, then close the dialog with its button after
    // a run, or with the close box after a failure. Records what the dialog was set to.
    void answerFill(QList<std::pair<Target, FillMode>> *runs = nullptr)
    {
        // This only queues the answer, so it has to be called before the trigger that opens the
        // dialog, once for each fill. The list behind runs must live until that trigger returns.
        baseUi.dialogs.append([runs](QDialog &dialog) {
            auto *fill = qobject_cast<app::BaseFillDialog *>(&dialog);
            ASSERT_TRUE(fill);
            if (runs)
                runs->append({fill->fillTarget(), fill->fillMode()});
            QEventLoop loop;
            // A signal sent before this connection would be missed, and the wait would end by the
            // timer.
            QObject::connect(fill, &app::BaseFillDialog::runEnded, &loop, &QEventLoop::quit);
            // With the loop as its context the timer is dropped when the run ends first and the
            // loop goes out of scope. On a timeout the failure is not fatal, so the dialog is
            // still closed below.
            QTimer::singleShot(10000, &loop, [&loop] {
                ADD_FAILURE() << "the run did not end";
                loop.quit();
            });
            loop.exec();
            auto *button = fill->findChild<QPushButton *>("stopButton");
            if (button->text() == "Закрыть")
                QTest::mouseClick(button, Qt::LeftButton);
            else
                fill->close();
            EXPECT_FALSE(fill->isVisible());
        });
    }
};

} // namespace

TEST_F(MenuTest, SaveWritesTheChosenBaseAndShowsItInTheStatusBar)
{
    add({musicRow(caption("The Beatles"), "Rock", "UK"), musicRow(caption("Кино"), "Рок", "СССР")});
    // A leading "The" gives three lines: for "The Beatles" the name in lower case, the name
    // without the article and the name with the article moved to the end. "Кино" has no article
    // and gives one line. The list has The Beatles first, so the expected content also checks the
    // sorting.
    const struct {
        const char *item;
        const char *presetName;
        QByteArray content;
    } cases[] = {
            // The Russian collation puts Cyrillic first.
            {"saveGenreBaseAction", "genrebd",
             cp("кино=Рок\r\n") + "beatles, the=Rock\r\nbeatles=Rock\r\nthe beatles=Rock\r\n"},
            {"saveCountryBaseAction", "countrybd",
             cp("кино=СССР\r\n") + "beatles, the=UK\r\nbeatles=UK\r\nthe beatles=UK\r\n"},
    };
    for (const auto &c : cases) {
        // The cases share one window and one seam. Without clearing, calls[0] and the filters
        // would still be those of the first case.
        baseUi.calls.clear();
        baseUi.filters.clear();
        // The name is chosen without an extension; the file and the status text are expected with
        // ".txt" added, as in "genrebd.txt".
        const QString chosen = bases.filePath(c.presetName);
        baseUi.saveNames = {chosen};
        trigger(c.item);
        ASSERT_EQ(baseUi.texts("saveFileName").size(), 1) << c.item;
        EXPECT_EQ(baseUi.calls[0].detail, QCoreApplication::applicationDirPath() + '|' + c.presetName);
        EXPECT_EQ(baseUi.filters, QStringList{"*.txt (*.txt)"});
        EXPECT_EQ(testsupport::readBytes(chosen + ".txt"), c.content) << c.item;
        EXPECT_EQ(form().statusText(), QStringLiteral("База сохранена в \"%1\"").arg(chosen + ".txt"));
    }
    EXPECT_TRUE(baseUi.texts("critical").isEmpty());
}

TEST_F(MenuTest, SaveDoesNothingForAnEmptyListOrACancelledDialog)
{
    form().setStatusText("before");
    // A name is ready although the list is empty, so it is the empty list and not a cancelled
    // dialog that ends this save.
    baseUi.saveNames = {bases.filePath("genrebd")};
    trigger("saveGenreBaseAction");
    EXPECT_TRUE(baseUi.texts("saveFileName").isEmpty());

    add({musicRow(caption("Beatles"), "Rock")});
    baseUi.saveNames.clear(); // cancelled
    trigger("saveCountryBaseAction");
    // Calls are not cleared since the start of the test, so the one counted here belongs to the
    // second item alone.
    EXPECT_EQ(baseUi.texts("saveFileName").size(), 1);
    EXPECT_EQ(form().statusText(), "before");
    EXPECT_TRUE(QDir(bases.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(MenuTest, FailedSaveShowsTheErrorAndKeepsTheStatus)
{
    add({musicRow(caption("Beatles"), "Rock")});
    form().setStatusText("before");
    // Neither "missing" nor "folder" exists in the temporary folder, so the file cannot be created
    // there.
    const QString chosen = bases.filePath("missing/folder/genrebd");
    baseUi.saveNames = {chosen};
    trigger("saveGenreBaseAction");
    const QStringList errors = baseUi.texts("critical");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(chosen + ".txt")) << errors[0].toStdString();
    EXPECT_EQ(form().statusText(), "before");
}

TEST_F(MenuTest, FillItemsAskTheirQuestionAndRunTheirFill)
{
    // The styles and countries are the columns expected after the fill, Beatles first. The genre
    // base has miles=Blues while the row starts with "Jazz": filling only the unfilled rows leaves
    // "Jazz", filling all rows gives "Blues". The column that is not the target keeps its starting
    // values, "-" and "FR" for the countries.
    const struct {
        const char *item;
        const char *question;
        Target target;
        FillMode mode;
        QStringList styles, countries;
    } cases[] = {
            {"fillMissingGenresAction",
             "Заполнить строчки где не прописан жанр?",
             Target::Genre,
             FillMode::UnfilledOnly,
             {"Rock", "Jazz"},
             {"-", "FR"}},
            {"fillAllGenresAction",
             "Заполнить все жанры?",
             Target::Genre,
             FillMode::AllRows,
             {"Rock", "Blues"},
             {"-", "FR"}},
            {"fillMissingCountriesAction",
             "Заполнить строчки где не прописана страна?",
             Target::Country,
             FillMode::UnfilledOnly,
             {"-", "Jazz"},
             {"UK", "FR"}},
            {"fillAllCountriesAction",
             "Заполнить все страны?",
             Target::Country,
             FillMode::AllRows,
             {"-", "Jazz"},
             {"UK", "US"}},
    };
    // Both bases are there for every case, so a fill that took the wrong target would find values
    // and show up in the other column.
    testsupport::writeBytes(base::pathIn(bases.path(), Target::Genre), "beatles=Rock\r\nmiles=Blues\r\n");
    testsupport::writeBytes(base::pathIn(bases.path(), Target::Country), "beatles=UK\r\nmiles=US\r\n");
    for (const auto &c : cases) {
        // A fill changes the rows, so each case starts again from the same two.
        form().musicList().clear();
        add({musicRow(caption("Beatles"), "-", "-"), musicRow(caption("Miles"), "Jazz", "FR")});
        baseUi.calls.clear();

        // The refusal comes first: the question is asked, but no dialog opens and the styles stay.
        // The calls are kept for the second half, where the single "exec" therefore counts both
        // triggers.
        baseUi.confirmations = {false};
        trigger(c.item);
        EXPECT_EQ(baseUi.texts("confirm"), QStringList{QString::fromUtf8(c.question)}) << c.item;
        EXPECT_TRUE(baseUi.texts("exec").isEmpty()) << c.item;
        EXPECT_EQ(column(core::cells::Style), (QStringList{"-", "Jazz"})) << c.item;

        QList<std::pair<Target, FillMode>> runs;
        baseUi.confirmations = {true};
        answerFill(&runs);
        trigger(c.item);
        EXPECT_EQ(baseUi.texts("exec"), QStringList{"baseFillDialog"}) << c.item;
        ASSERT_EQ(runs.size(), 1) << c.item;
        EXPECT_EQ(runs[0], std::pair(c.target, c.mode)) << c.item;
        EXPECT_EQ(column(core::cells::Style), c.styles) << c.item;
        EXPECT_EQ(column(core::cells::Country), c.countries) << c.item;
    }
    EXPECT_TRUE(baseUi.texts("critical").isEmpty());
}

TEST_F(MenuTest, FillWithAMissingBaseShowsTheErrorNamingIt)
{
    add({musicRow(caption("Beatles"), "-", "-")});
    baseUi.confirmations = {true};
    // No base file has been written in this test, so the run fails at reading and the queued
    // answer closes the dialog by its close box.
    answerFill();
    trigger("fillMissingCountriesAction");
    const QStringList errors = baseUi.texts("critical");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(base::pathIn(bases.path(), Target::Country))) << errors[0].toStdString();
    EXPECT_EQ(column(core::cells::Country), QStringList{"-"});
    // The label stays at the reading step, where the run stopped.
    EXPECT_EQ(form().fillDialog()->findChild<QLabel *>("statusLabel")->text(), "Чтение базы...");
}

TEST_F(MenuTest, SavedBasesFillTheClearedCellsBack)
{
    const QVector<core::MusicRow> rows{musicRow(caption("The Beatles"), "Rock", "UK"),
                                       musicRow(caption("Кино", "Группа крови"), "Рок", "СССР"),
                                       musicRow(caption("Кино", "Звезда по имени Солнце"), "Рок", "СССР")};
    add(rows);
    // The names are used in order, so the genre path must come first, like its trigger below. They
    // are the paths at which the fill dialog looks for its bases.
    baseUi.saveNames = {base::pathIn(bases.path(), Target::Genre), base::pathIn(bases.path(), Target::Country)};
    trigger("saveGenreBaseAction");
    trigger("saveCountryBaseAction");
    // "-" counts as unfilled, so the two fills, which leave filled cells alone, have to restore
    // every cleared cell for the rows to compare equal at the end.
    for (int i = 0; i < form().musicList().size(); ++i) {
        form().musicList().setCell(i, core::cells::Style, "-");
        form().musicList().setCell(i, core::cells::Country, "-");
    }
    // Each of the two triggers uses up one confirmation and one queued answer.
    baseUi.confirmations = {true, true};
    answerFill();
    answerFill();
    trigger("fillMissingGenresAction");
    trigger("fillMissingCountriesAction");
    EXPECT_EQ(form().musicList().rows(), rows);
    EXPECT_TRUE(baseUi.texts("critical").isEmpty());
}
