// The "База данных" menu of the main window, driven through its menu items with a scripted seam.

#include "app/Ui.h"
#include "app/Unit1.h"
#include "base/Unit4.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using base::FillMode;
using base::Target;

namespace {

// Answers the window's questions from a script and records what it asked.
class ScriptedUi : public Ui {
public:
    QString savePath;       // the answer of the save dialog; empty: cancelled
    bool confirmAnswer = true;
    struct SaveRequest {
        QString startFolder, defaultName, filter;
    };
    // Filled even when the answer is a cancel, so a test can tell a dialog that was never opened
    // (no entry) from one that was cancelled (one entry).
    QList<SaveRequest> saveRequests;
    QStringList questions, errors;
    struct Run {
        Target target;
        FillMode mode;
    };
    // One entry for each time the fill dialog is run, with the target and mode it had just before
    // it was shown.
    QList<Run> runs;

    QString chooseFolder(QWidget *, const QString &, const QString &, QFileDialog::Options) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &startFolder, const QString &defaultName,
                         const QString &filter) override
    {
        saveRequests.append({startFolder, defaultName, filter});
        return savePath;
    }
    void information(QWidget *, const QString &) override {}
    bool confirm(QWidget *, const QString &text) override
    {
        questions << text;
        return confirmAnswer;
    }
    void critical(QWidget *, const QString &text) override { errors << text; }
    void beep() override {}
    bool openFile(const QString &) override { return false; }
    bool hasDefaultApplication(const QString &) override { return false; }
    // The fill dialog is shown for real; when its run returns it is closed as a user would:
    // with its button after a run, with the close box after a failure.
    int exec(QDialog &dialog) override
    {
        // Another kind of dialog is turned down without being shown, so a test does not hang in a
        // modal loop that nobody closes.
        auto *fill = qobject_cast<TForm4 *>(&dialog);
        if (!fill)
            return QDialog::Rejected;
        runs.append({fill->fillTarget(), fill->fillMode()});
        auto *button = fill->findChild<QPushButton *>("Button1");
        // Connected before exec(), which does not return until the dialog is closed. The button's
        // caption tells the two endings apart: "Закрыть" stands there after a finished run, and
        // with another caption the window is closed instead.
        const auto connection = QObject::connect(fill, &TForm4::runEnded, fill, [fill, button] {
            if (button->text() == "Закрыть")
                button->click();
            else
                fill->close();
        });
        const int result = dialog.exec();
        // The window reuses one fill dialog for all its runs. A connection left behind would add
        // one more handler at each exec(), and a later run would be closed several times over.
        QObject::disconnect(connection);
        return result;
    }
};

class MenuTest : public RussianLocale {
protected:
    // The order of these four members matters. The form takes its settings path from dir, and seam
    // refers to ui, so both must exist first; destruction runs backwards, so the form goes while
    // the seam, the script and the folder are still there.
    QTemporaryDir dir;
    ScriptedUi ui;
    Ui::Override seam{ui};
    TForm1 form{dir.filePath("set.ini")};

    void SetUp() override
    {
        RussianLocale::SetUp();
        form.createDialogs();
        ASSERT_TRUE(form.fillDialog());
        // The fill looks for its bases in the temporary folder, the one the tests name through
        // base::pathIn(dir.path(), ...).
        form.fillDialog()->setBaseFolder(dir.path());
    }
    // Finds the item by its object name. A failed ASSERT here leaves this helper but not the test
    // that called it, so the checks after it still run.
    void trigger(const char *item)
    {
        auto *action = form.findChild<QAction *>(item);
        ASSERT_TRUE(action) << item;
        action->trigger();
    }
    void add(const QVector<MusicRow> &rows)
    {
        for (const MusicRow &row : rows)
            form.musicList().addRow(row);
    }
    QStringList column(int cell)
    {
        QStringList result;
        for (const MusicRow &row : form.musicList().rows())
            result << row.cell(cell);
        return result;
    }
};

} // namespace

TEST_F(MenuTest, SaveWritesTheChosenBaseAndShowsItInTheStatusBar)
{
    add({musicRow(caption("The Beatles"), "Rock", "UK"), musicRow(caption("Кино"), "Рок", "СССР")});
    // An artist with a leading article is saved under three keys, "beatles, the", "beatles" and
    // "the beatles", and "Кино" under its lower-case name alone: two rows make four lines in each
    // base.
    const struct {
        const char *item;
        const char *presetName;
        QByteArray content;
    } cases[] = {
        {"N9", "genrebd",
         cp("кино=Рок\r\n") + "beatles, the=Rock\r\nbeatles=Rock\r\nthe beatles=Rock\r\n"},
        {"N11", "countrybd", cp("кино=СССР\r\n") + "beatles, the=UK\r\nbeatles=UK\r\nthe beatles=UK\r\n"},
    };
    for (const auto &c : cases) {
        ui.saveRequests.clear();
        ui.savePath = dir.filePath(c.presetName);
        trigger(c.item);
        ASSERT_EQ(ui.saveRequests.size(), 1) << c.item;
        EXPECT_EQ(ui.saveRequests[0].startFolder, QCoreApplication::applicationDirPath());
        EXPECT_EQ(ui.saveRequests[0].defaultName, c.presetName);
        EXPECT_EQ(ui.saveRequests[0].filter, "*.txt (*.txt)");
        const QString written = ui.savePath + ".txt";
        const QByteArray saved = readBytes(written);
        // The order is the locale's; the lines are those of the list.
        EXPECT_EQ(saved.size(), c.content.size()) << c.item;
        // Splitting at \n leaves the \r on each line, so the line ends are checked too. Finding
        // the lines is not enough: "beatles=Rock" also lies inside "the beatles=Rock". The equal
        // size above rules out a missing or an extra line.
        for (const QByteArray &line : c.content.split('\n'))
            EXPECT_TRUE(saved.contains(line)) << c.item << ": " << line.toStdString();
        EXPECT_EQ(form.statusText(), QStringLiteral("База сохранена в \"%1\"").arg(written));
    }
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(MenuTest, SaveDoesNothingForAnEmptyListOrACancelledDialog)
{
    form.setStatusText("before");
    // A usable answer is ready, so a save that went ahead in spite of the empty list would leave a
    // request and a file behind.
    ui.savePath = dir.filePath("genrebd");
    trigger("N9");
    EXPECT_TRUE(ui.saveRequests.isEmpty());

    add({musicRow(caption("Beatles"), "Rock")});
    ui.savePath.clear();
    trigger("N11");
    // The first trigger left no request, so this one belongs to the cancelled dialog.
    EXPECT_EQ(ui.saveRequests.size(), 1);
    EXPECT_EQ(form.statusText(), "before");
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.txt"}).isEmpty());
}

TEST_F(MenuTest, FailedSaveShowsTheErrorAndKeepsTheStatus)
{
    add({musicRow(caption("Beatles"), "Rock")});
    form.setStatusText("before");
    // The folders on this path do not exist, so the file cannot be created. The error must name
    // the path with the added ".txt", not the one the dialog returned.
    ui.savePath = dir.filePath("missing/folder/genrebd");
    trigger("N9");
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].contains(ui.savePath + ".txt")) << ui.errors[0].toStdString();
    EXPECT_EQ(form.statusText(), "before");
}

TEST_F(MenuTest, FillItemsAskTheirQuestionAndRunTheirFill)
{
    const struct {
        const char *item;
        const char *question;
        Target target;
        FillMode mode;
        QStringList styles, countries;
    } cases[] = {
        {"N10", "Заполнить строчки где не прописан жанр?", Target::Genre, FillMode::UnfilledOnly,
         {"Rock", "Jazz"}, {"-", "FR"}},
        {"N13", "Заполнить все жанры?", Target::Genre, FillMode::AllRows, {"Rock", "Blues"}, {"-", "FR"}},
        {"N12", "Заполнить строчки где не прописана страна?", Target::Country, FillMode::UnfilledOnly,
         {"-", "Jazz"}, {"UK", "FR"}},
        {"N14", "Заполнить все страны?", Target::Country, FillMode::AllRows, {"-", "Jazz"}, {"UK", "US"}},
    };
    // Both bases know both artists, so the mode alone decides about Miles: with UnfilledOnly his
    // "Jazz" stays and only the "-" of Beatles becomes "Rock"; with AllRows "Jazz" becomes
    // "Blues". The column that is not the target must keep its values.
    writeBytes(base::pathIn(dir.path(), Target::Genre), "beatles=Rock\r\nmiles=Blues\r\n");
    writeBytes(base::pathIn(dir.path(), Target::Country), "beatles=UK\r\nmiles=US\r\n");
    for (const auto &c : cases) {
        // The previous case has changed the cells, so each one starts from fresh rows.
        form.musicList().clear();
        add({musicRow(caption("Beatles"), "-", "-"), musicRow(caption("Miles"), "Jazz", "FR")});
        ui.questions.clear();
        ui.runs.clear();

        // A refusal first: the question is asked, but no dialog runs and the genres stay as they
        // were.
        ui.confirmAnswer = false;
        trigger(c.item);
        EXPECT_EQ(ui.questions, QStringList{QString::fromUtf8(c.question)}) << c.item;
        EXPECT_TRUE(ui.runs.isEmpty()) << c.item;
        EXPECT_EQ(column(cells::Style), (QStringList{"-", "Jazz"})) << c.item;

        ui.confirmAnswer = true;
        trigger(c.item);
        ASSERT_EQ(ui.runs.size(), 1) << c.item;
        EXPECT_EQ(ui.runs[0].target, c.target) << c.item;
        EXPECT_EQ(ui.runs[0].mode, c.mode) << c.item;
        EXPECT_EQ(column(cells::Style), c.styles) << c.item;
        EXPECT_EQ(column(cells::Country), c.countries) << c.item;
        EXPECT_FALSE(form.fillDialog()->isVisible()) << c.item;
    }
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(MenuTest, FillWithAMissingBaseShowsTheErrorNamingIt)
{
    add({musicRow(caption("Beatles"), "-", "-")});
    trigger("N12");
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].contains(base::pathIn(dir.path(), Target::Country))) << ui.errors[0].toStdString();
    EXPECT_EQ(column(cells::Country), QStringList{"-"});
    // The label still shows the reading step: the run stopped there, before a row was touched.
    EXPECT_EQ(form.fillDialog()->findChild<QLabel *>("Label1")->text(), "Чтение базы...");
}

TEST_F(MenuTest, SavedBasesFillTheClearedCellsBack)
{
    // Two albums of one artist share a key, so the round trip also covers a repeated artist.
    const QVector<MusicRow> rows{musicRow(caption("The Beatles"), "Rock", "UK"),
                                 musicRow(caption("Кино", "Группа крови"), "Рок", "СССР"),
                                 musicRow(caption("Кино", "Звезда по имени Солнце"), "Рок", "СССР")};
    add(rows);
    for (const auto &[item, target] : {std::pair{"N9", Target::Genre}, std::pair{"N11", Target::Country}}) {
        // Each base is saved under the very name the fill reads it from.
        ui.savePath = base::pathIn(dir.path(), target);
        trigger(item);
    }
    for (int i = 0; i < form.musicList().size(); ++i) {
        // "-" marks a cell as unfilled; N10 and N12 fill no others.
        form.musicList().setCell(i, cells::Style, "-");
        form.musicList().setCell(i, cells::Country, "-");
    }
    trigger("N10");
    trigger("N12");
    EXPECT_EQ(form.musicList().rows(), rows);
    EXPECT_TRUE(ui.errors.isEmpty());
}
