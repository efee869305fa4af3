// The two "Создать в EXCEL" buttons of the main window, pressed headless through the seam.

#include "tests/export/SpreadsheetReadBack.h"

#include "tests/app/WindowFixture.h"
#include "export/ExcelExport.h"
#include "export/SpreadsheetFile.h"
#include "settings/Keys.h"
#include "tests/support/Locale.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QCursor>

#include <string>

namespace {

const QString kNoProgramQuestion = QStringLiteral(
    "Не могу найти пакет программ Office, в частности Excel.\n\nСохранить книгу в файл, чтобы открыть её потом?");

// The headings and the row under them stay in view; printed across the page, one page wide.
void expectFrozenHeadingsAndPrintedAcross(const SheetReadBack &sheet)
{
    EXPECT_EQ(sheet.freezePanes(), QStringLiteral("A3"));
    EXPECT_EQ(sheet.orientation(), QStringLiteral("landscape"));
    EXPECT_TRUE(sheet.fitToPage());
    EXPECT_EQ(sheet.fitToWidth(), 1);
    EXPECT_EQ(sheet.fitToHeight(), 0);
}

class ExcelExportWindow : public WindowTest {
protected:
    // Workbooks are written to a temporary folder of the test's own, removed with the test.
    void SetUp() override
    {
        previousTemp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp_.path()));
        open();
        form().musicList().addRow({QStringLiteral("Кино  \\  Группа крови"), {"123,4", "192", "Rock", "СССР", "-", "1988"}});
        form().musicList().addRow({QStringLiteral("Aria  \\  Hero"), {"98,0", "wma 128"}});
        form().videoList().addRow({QStringLiteral("Сталкер.avi"), {"700,5", "640x480", "02:41:03", "XviD"}});
    }
    void TearDown() override
    {
        if (previousTemp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTemp_);
    }
    QStringList workbooksWritten() const
    {
        QStringList found;
        for (const QFileInfo &folder : QDir(temp_.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QFileInfo &file : QDir(folder.filePath()).entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files))
                found << file.filePath();
        return found;
    }

    void press(const char *name)
    {
        if (QPushButton *button = control<QPushButton>(name))
            button->click();
    }
    QStringList opened() const { return ui.texts(QStringLiteral("openFile")); }
    QStringList informations() const { return ui.texts(QStringLiteral("information")); }
    QStringList criticals() const { return ui.texts(QStringLiteral("critical")); }
    QStringList askedMimeTypes() const { return ui.texts(QStringLiteral("hasDefaultApplication")); }

    testsupport::LocalePin locale_{testsupport::LocalePin::russian()};

private:
    QTemporaryDir temp_;
    QByteArray previousTemp_;
};

TEST_F(ExcelExportWindow, MusicButtonOpensTheWorkbookOfTheList)
{
    QAction *year = control<QAction>("yearColumnAction");
    ASSERT_NE(year, nullptr);
    year->trigger(); // "Брать ГОД из тегов" on
    ASSERT_TRUE(form().yearOption());
    press("musicWorkbookButton");

    EXPECT_TRUE(criticals().isEmpty()) << criticals().join(' ').toStdString();
    EXPECT_TRUE(informations().isEmpty());
    EXPECT_EQ(askedMimeTypes(), QStringList{QString::fromLatin1(exports::kXlsxMimeType)}); // whatever checkexcel says
    ASSERT_EQ(opened().size(), 1);
    EXPECT_TRUE(opened().front().endsWith(QStringLiteral(".xlsx")));
    EXPECT_TRUE(QFileInfo::exists(opened().front())) << "left for the spreadsheet program";
    const SheetReadBack sheet = readOnlySheet(opened().value(0));
    EXPECT_EQ(sheet.name(), QStringLiteral("mp3"));
    // the list is sorted by name: Aria first
    EXPECT_EQ(sheet.text("A3"), QStringLiteral("Aria  \\  Hero"));
    EXPECT_EQ(sheet.text("A4"), QStringLiteral("Кино  \\  Группа крови (1988)"));
    EXPECT_EQ(sheet.text("B3"), QStringLiteral("wma 128"));
    EXPECT_TRUE(sheet.isEmpty("D3"));
    EXPECT_DOUBLE_EQ(sheet.number("C4"), 123.4);
    expectFrozenHeadingsAndPrintedAcross(sheet);
}

TEST_F(ExcelExportWindow, BothButtonsLookForAProgramFirstAndStopWithoutOne)
{
    for (const char *checkExcel : {"0", "1"}) {
        form().settings().write(settings::kCheckExcel, QString::fromLatin1(checkExcel));
        for (const char *button : {"musicWorkbookButton", "videoWorkbookButton"}) {
            ui.calls.clear();
            ui.defaultApplication = false;
            press(button); // the offer to save is declined
            EXPECT_EQ(askedMimeTypes(), QStringList{QString::fromLatin1(exports::kXlsxMimeType)}) << button;
            EXPECT_EQ(ui.texts("confirm"), QStringList{kNoProgramQuestion}) << button;
            EXPECT_TRUE(ui.texts("saveFileName").isEmpty()) << button;
            EXPECT_TRUE(opened().isEmpty()) << button;
            EXPECT_TRUE(criticals().isEmpty()) << button;

            // with a program the command goes through
            ui.defaultApplication = true;
            ui.calls.clear();
            press(button);
            EXPECT_TRUE(informations().isEmpty()) << button;
            EXPECT_EQ(opened().size(), 1) << button;
        }
    }
}

// Without a program for .xlsx the workbook can still be had: saved where the user picks.
TEST_F(ExcelExportWindow, WithoutAProgramTheWorkbookCanBeSavedWhereTheUserPicks)
{
    QTemporaryDir chosenDir;
    ui.defaultApplication = false;
    const struct {
        const char *button;
        QString typed;   // the name given in the save dialog
        QString written; // the file that appears
        const char *sheet;
    } cases[] = {
        {"musicWorkbookButton", chosenDir.filePath("музыка"), chosenDir.filePath("музыка.xlsx"), "mp3"},
        {"videoWorkbookButton", chosenDir.filePath("clips.xlsx"), chosenDir.filePath("clips.xlsx"), "Video"},
    };
    for (const auto &c : cases) {
        ui.calls.clear();
        ui.confirmations = {true};
        ui.saveNames = {c.typed};
        press(c.button);
        EXPECT_TRUE(criticals().isEmpty()) << criticals().join(' ').toStdString();
        EXPECT_EQ(ui.texts("confirm"), QStringList{kNoProgramQuestion}) << c.button;
        ASSERT_EQ(ui.texts("saveFileName").size(), 1) << c.button;
        EXPECT_TRUE(ui.calls[2].detail.endsWith(QStringLiteral("|") + c.sheet + ".xlsx")) << ui.calls[2].detail.toStdString();
        EXPECT_TRUE(opened().isEmpty());
        EXPECT_EQ(informations(), QStringList{"Книга сохранена в \"" + c.written + "\""}) << c.button;
        EXPECT_EQ(readOnlySheet(c.written).name(), QString::fromLatin1(c.sheet)) << c.button;
    }
    // Cancelling the save dialog writes nothing.
    ui.calls.clear();
    ui.confirmations = {true};
    press("musicWorkbookButton");
    EXPECT_TRUE(informations().isEmpty());
    EXPECT_EQ(QDir(chosenDir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(ExcelExportWindow, VideoButtonUsesItsOwnSheetName)
{
    form().settings().write(settings::kVideoSheetName, QStringLiteral("Фильмы"));
    press("videoWorkbookButton");
    EXPECT_TRUE(informations().isEmpty());
    EXPECT_TRUE(criticals().isEmpty()) << criticals().join(' ').toStdString();
    const SheetReadBack sheet = readOnlySheet(opened().value(0));
    EXPECT_EQ(sheet.name(), QStringLiteral("Фильмы"));
    EXPECT_EQ(sheet.text("A1"), QStringLiteral("Имя файла"));
    EXPECT_EQ(sheet.text("A3"), QStringLiteral("Сталкер.avi"));
    EXPECT_EQ(sheet.text("E3"), QStringLiteral("XviD"));
    expectFrozenHeadingsAndPrintedAcross(sheet);
}

TEST_F(ExcelExportWindow, FailuresGoToTheErrorBox)
{
    // a rejected sheet name: nothing is written or opened
    form().settings().write(settings::kMusicSheetName, QStringLiteral("rock?pop"));
    press("musicWorkbookButton");
    ASSERT_EQ(criticals().size(), 1);
    EXPECT_TRUE(criticals().front().contains(QStringLiteral("rock?pop"))) << criticals().front().toStdString();
    EXPECT_TRUE(opened().isEmpty());

    // no program takes the file: the box names it, and it is kept for the user
    ui.calls.clear();
    ui.openSucceeds = false;
    press("videoWorkbookButton");
    ASSERT_EQ(opened().size(), 1);
    ASSERT_EQ(criticals().size(), 1);
    EXPECT_TRUE(criticals().front().contains(QDir::toNativeSeparators(opened().front())));
    EXPECT_TRUE(QFileInfo::exists(opened().front()));
}

// The desktop's own tools replaced by stand-ins on PATH: xdg-mime names a desktop entry or none,
// xdg-open notes the file and the permissions it was given, then succeeds or fails.
class StandInOpener : public ExcelExportWindow {
protected:
    void SetUp() override
    {
        ExcelExportWindow::SetUp();
        ui.realDesktop = true;
        previousPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tools_.path()) + ':' + previousPath_);
    }
    void TearDown() override
    {
        qputenv("PATH", previousPath_);
        ExcelExportWindow::TearDown();
    }
    void standIns(bool program, int openerStatus)
    {
        writeTool(QStringLiteral("xdg-mime"),
                  program ? QByteArray("echo standin-office.desktop\n") : QByteArray("exit 0\n"));
        writeTool(QStringLiteral("xdg-open"), "stat -c '%a %n' \"$1\" >> '" + QFile::encodeName(log()) + "'\nexit "
                                                  + QByteArray::number(openerStatus) + "\n");
        QFile::remove(log());
    }
    QString log() const { return tools_.filePath(QStringLiteral("opened.log")); }
    // xdg-open as it is where it runs the program in the foreground: it returns only later.
    void standInOpenerSleeping(int seconds)
    {
        writeTool(QStringLiteral("xdg-open"), "sleep " + QByteArray::number(seconds) + "\nexit 0\n");
    }

private:
    void writeTool(const QString &name, const QByteArray &body)
    {
        const QString path = tools_.filePath(name);
        testsupport::writeBytes(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir tools_;
    QByteArray previousPath_;
};

TEST_F(StandInOpener, NoProgramFailingProgramAndWorkingProgramOnBothPages)
{
    for (const char *button : {"musicWorkbookButton", "videoWorkbookButton"}) {
        // no program for .xlsx: the message, and nothing is written
        standIns(false, 0);
        ui.calls.clear();
        const QStringList before = workbooksWritten();
        press(button);
        EXPECT_EQ(ui.texts("confirm"), QStringList{kNoProgramQuestion}) << button;
        EXPECT_TRUE(opened().isEmpty()) << button;
        EXPECT_EQ(workbooksWritten(), before) << button;
        EXPECT_FALSE(QFileInfo::exists(log())) << button;

        // a program that fails: the error box names the workbook, which is still there
        standIns(true, 1);
        ui.calls.clear();
        press(button);
        ASSERT_EQ(opened().size(), 1) << button;
        const QString failed = opened().front();
        ASSERT_EQ(criticals().size(), 1) << button;
        EXPECT_TRUE(criticals().front().contains(QDir::toNativeSeparators(failed))) << criticals().front().toStdString();
        EXPECT_TRUE(QFileInfo::exists(failed)) << button;
        EXPECT_EQ(testsupport::readBytes(log()), "444 " + QFile::encodeName(failed) + "\n") << button;

        // a program that takes it: a read-only workbook of the list, and no message
        standIns(true, 0);
        ui.calls.clear();
        press(button);
        EXPECT_TRUE(criticals().isEmpty()) << criticals().join(' ').toStdString();
        EXPECT_TRUE(informations().isEmpty()) << button;
        ASSERT_EQ(opened().size(), 1) << button;
        const QString shown = opened().front();
        EXPECT_EQ(testsupport::readBytes(log()), "444 " + QFile::encodeName(shown) + "\n") << button;
        EXPECT_FALSE(QFileInfo(shown).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
        const SheetReadBack sheet = readOnlySheet(shown);
        EXPECT_EQ(sheet.name(), QString::fromLatin1(button == std::string("musicWorkbookButton") ? "mp3" : "Video"));
    }
}

// An opener that runs the office program in the foreground is waited for without stopping the
// window: its events are handled meanwhile, under a busy cursor.
TEST_F(StandInOpener, TheWindowGoesOnWhileTheOpenerRuns)
{
    standIns(true, 0);
    standInOpenerSleeping(1);
    bool handledMeanwhile = false;
    bool busyMeanwhile = false;
    QTimer::singleShot(200, &form(), [&] {
        handledMeanwhile = true;
        busyMeanwhile = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    });
    press("musicWorkbookButton");
    EXPECT_TRUE(handledMeanwhile);
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(criticals().isEmpty()) << criticals().join(' ').toStdString();
    EXPECT_EQ(opened().size(), 1);
}

} // namespace
