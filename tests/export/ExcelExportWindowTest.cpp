// The two "Создать в EXCEL" buttons of the main window, pressed headless through the seam.

#include "tests/export/SpreadsheetReadBack.h"

#include "tests/app/WindowFixture.h"
#include "export/ExcelExport.h"
#include "export/SpreadsheetFile.h"
#include "settings/Keys.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Runs the window with its outside calls recorded by ui, so a test reads what was opened, shown or
// asked from the lists below instead of from real dialogs. Both lists are filled in SetUp, "Кино"
// before "Aria", although the sorted list has them the other way round.
class ExcelExportWindow : public WindowTest {
protected:
    void SetUp() override
    {
        open();
        form().musicList().addRow({QStringLiteral("Кино  \\  Группа крови"), {"123,4", "192", "Rock", "СССР", "-", "1988"}});
        form().musicList().addRow({QStringLiteral("Aria  \\  Hero"), {"98,0", "wma 128"}});
        form().videoList().addRow({QStringLiteral("Сталкер.avi"), {"700,5", "640x480", "02:41:03", "XviD"}});
    }
    // Removes the whole folder around each workbook, which relies on every workbook having a
    // folder of its own. A failed opening is recorded as well, though its file is already gone,
    // hence the check.
    void TearDown() override
    {
        // the opened workbooks' fresh folders are ours to clear
        for (const QString &path : ui.texts(QStringLiteral("openFile")))
            if (QFileInfo::exists(path))
                QDir(QFileInfo(path).absolutePath()).removeRecursively();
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

    LocaleGuard locale_{QLocale(QLocale::Russian, QLocale::Russia)};
};

TEST_F(ExcelExportWindow, MusicButtonOpensTheWorkbookOfTheList)
{
    QAction *year = control<QAction>("N15");
    ASSERT_NE(year, nullptr);
    year->trigger(); // "Брать ГОД из тегов" on
    // The trigger flips the option, so this makes sure that it ended up on. Otherwise the missing
    // "(1988)" in A4 would look like an error of the export.
    ASSERT_TRUE(form().yearOption());
    press("Button11");

    EXPECT_TRUE(criticals().isEmpty()) << criticals().join(' ').toStdString();
    EXPECT_TRUE(informations().isEmpty());
    EXPECT_TRUE(askedMimeTypes().isEmpty()); // checkexcel is off by default
    ASSERT_EQ(opened().size(), 1);
    EXPECT_TRUE(opened().front().endsWith(QStringLiteral(".xlsx")));
    EXPECT_TRUE(QFileInfo::exists(opened().front())) << "left for the spreadsheet program";
    const SheetReadBack sheet = readOnlySheet(opened().value(0));
    EXPECT_EQ(sheet.name(), QStringLiteral("mp3"));
    // the list is sorted by name: Aria first
    EXPECT_EQ(sheet.text("A3"), QStringLiteral("Aria  \\  Hero"));
    EXPECT_EQ(sheet.text("A4"), QStringLiteral("Кино  \\  Группа крови (1988)"));
    EXPECT_EQ(sheet.text("B3"), QStringLiteral("wma 128"));
    // This row has only a size and a bitrate, so its style stays without a value rather than
    // becoming "-".
    EXPECT_TRUE(sheet.isEmpty("D3"));
    EXPECT_DOUBLE_EQ(sheet.number("C4"), 123.4);
}

TEST_F(ExcelExportWindow, CheckExcelOnWithoutAProgramShowsTheMessageAndStops)
{
    form().settings().write(settings::kCheckExcel, QStringLiteral("1"));
    ui.defaultApplication = false;
    press("Button11");
    // Exactly one question, for the xlsx type, and its answer decides whether the export starts.
    EXPECT_EQ(askedMimeTypes(), QStringList{QString::fromLatin1(kXlsxMimeType)});
    EXPECT_EQ(informations(), QStringList{QStringLiteral("Не могу найти пакет программ Office, в частности Excel")});
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_TRUE(criticals().isEmpty());

    // with a program the same setting lets the command through
    ui.defaultApplication = true;
    // Forgets the message of the first press, which would otherwise be counted again. Nothing has
    // been opened so far, so TearDown loses no path.
    ui.calls.clear();
    press("Button11");
    EXPECT_TRUE(informations().isEmpty());
    EXPECT_EQ(opened().size(), 1);
}

TEST_F(ExcelExportWindow, VideoButtonNeverChecksAndUsesItsOwnSheetName)
{
    form().settings().write(settings::kCheckExcel, QStringLiteral("1"));
    form().settings().write(settings::kVideoSheetName, QStringLiteral("Фильмы"));
    // With the check on and no program, the music button would stop here. The video button must go
    // on without even asking.
    ui.defaultApplication = false;
    press("Button7");
    EXPECT_TRUE(askedMimeTypes().isEmpty());
    EXPECT_TRUE(informations().isEmpty());
    EXPECT_TRUE(criticals().isEmpty()) << criticals().join(' ').toStdString();
    // value(0) gives an empty path if nothing was opened, where front() would be invalid on an
    // empty list.
    const SheetReadBack sheet = readOnlySheet(opened().value(0));
    EXPECT_EQ(sheet.name(), QStringLiteral("Фильмы"));
    EXPECT_EQ(sheet.text("A1"), QStringLiteral("Имя файла"));
    EXPECT_EQ(sheet.text("A3"), QStringLiteral("Сталкер.avi"));
    EXPECT_EQ(sheet.text("E3"), QStringLiteral("XviD"));
}

TEST_F(ExcelExportWindow, FailuresGoToTheErrorBoxAndLeaveNoFile)
{
    // a rejected sheet name: nothing is written or opened
    form().settings().write(settings::kMusicSheetName, QStringLiteral("rock?pop"));
    press("Button11");
    ASSERT_EQ(criticals().size(), 1);
    EXPECT_TRUE(criticals().front().contains(QStringLiteral("rock?pop"))) << criticals().front().toStdString();
    EXPECT_TRUE(opened().isEmpty());

    // no program takes the file: the box names it, and it is gone again
    ui.calls.clear();
    // The attempt is still recorded when it fails, so opened() gives the path of the file that has
    // to be gone.
    ui.openSucceeds = false;
    // The video button is used because the music sheet name is still the rejected one and would
    // stop the export before any file is opened.
    press("Button7");
    ASSERT_EQ(opened().size(), 1);
    ASSERT_EQ(criticals().size(), 1);
    EXPECT_TRUE(criticals().front().contains(QDir::toNativeSeparators(opened().front())));
    // The folder made for the workbook has to go too, not just the file in it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(opened().front()).absolutePath()));
}

} // namespace
