// The two "Создать в EXCEL" buttons of the main window, pressed headless through the seam.

#include "tests/export/SpreadsheetReadBack.h"

#include "app/Ui.h"
#include "app/Unit1.h"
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

// Records what the commands ask of the desktop and answers as a test sets it up.
class RecordingUi : public Ui {
public:
    bool defaultApplication = true;
    bool openSucceeds = true;
    QStringList askedMimeTypes;
    QStringList informations;
    QStringList criticals;
    QStringList opened;
    QVector<SheetReadBack> sheetsAtOpen; // what the spreadsheet program would have found

    QString chooseFolder(QWidget *, const QString &, const QString &, QFileDialog::Options) override
    {
        ADD_FAILURE() << "no folder chooser expected";
        return {};
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        ADD_FAILURE() << "no file dialog expected";
        return {};
    }
    void information(QWidget *, const QString &text) override { informations << text; }
    bool confirm(QWidget *, const QString &) override
    {
        ADD_FAILURE() << "no question expected";
        return false;
    }
    void critical(QWidget *, const QString &text) override { criticals << text; }
    void beep() override {}
    bool openFile(const QString &path) override
    {
        opened << path;
        if (openSucceeds)
            sheetsAtOpen << readOnlySheet(path);
        return openSucceeds;
    }
    bool hasDefaultApplication(const QString &mimeType) override
    {
        askedMimeTypes << mimeType;
        return defaultApplication;
    }
    int exec(QDialog &) override
    {
        ADD_FAILURE() << "no dialog expected";
        return 0;
    }
};

class ExcelExportWindow : public testing::Test {
protected:
    void SetUp() override
    {
        form_ = std::make_unique<TForm1>(dir_.filePath(QStringLiteral("set.ini")));
        form_->createDialogs();
        form_->FormActivate();
        form_->musicList().addRow({QStringLiteral("Кино  \\  Группа крови"), {"123,4", "192", "Rock", "СССР", "-", "1988"}});
        form_->musicList().addRow({QStringLiteral("Aria  \\  Hero"), {"98,0", "wma 128"}});
        form_->videoList().addRow({QStringLiteral("Сталкер.avi"), {"700,5", "640x480", "02:41:03", "XviD"}});
    }
    void TearDown() override
    {
        // the opened workbooks' fresh folders are ours to clear
        for (const QString &path : ui_.opened)
            if (QFileInfo::exists(path))
                QDir(QFileInfo(path).absolutePath()).removeRecursively();
    }

    QPushButton *button(const char *name) const { return form_->findChild<QPushButton *>(QLatin1String(name)); }
    void press(const char *name) const
    {
        QPushButton *found = button(name);
        ASSERT_NE(found, nullptr) << name;
        found->click();
    }

    QTemporaryDir dir_;
    RecordingUi ui_;
    Ui::Override override_{ui_};
    LocaleGuard locale_{QLocale(QLocale::Russian, QLocale::Russia)};
    std::unique_ptr<TForm1> form_;
};

TEST_F(ExcelExportWindow, MusicButtonOpensTheWorkbookOfTheList)
{
    QAction *year = form_->findChild<QAction *>(QStringLiteral("N15"));
    ASSERT_NE(year, nullptr);
    year->trigger(); // "Брать ГОД из тегов" on
    ASSERT_TRUE(form_->yearOption());
    press("Button11");

    EXPECT_TRUE(ui_.criticals.isEmpty()) << ui_.criticals.join(' ').toStdString();
    EXPECT_TRUE(ui_.informations.isEmpty());
    EXPECT_TRUE(ui_.askedMimeTypes.isEmpty()); // checkexcel is off by default
    ASSERT_EQ(ui_.opened.size(), 1);
    EXPECT_TRUE(ui_.opened.front().endsWith(QStringLiteral(".xlsx")));
    EXPECT_TRUE(QFileInfo::exists(ui_.opened.front())) << "left for the spreadsheet program";
    ASSERT_EQ(ui_.sheetsAtOpen.size(), 1);
    const SheetReadBack &sheet = ui_.sheetsAtOpen.front();
    EXPECT_EQ(sheet.name(), QStringLiteral("mp3"));
    // the list is sorted by name: Aria first
    EXPECT_EQ(sheet.text("A3"), QStringLiteral("Aria  \\  Hero"));
    EXPECT_EQ(sheet.text("A4"), QStringLiteral("Кино  \\  Группа крови (1988)"));
    EXPECT_EQ(sheet.text("B3"), QStringLiteral("wma 128"));
    EXPECT_TRUE(sheet.isEmpty("D3"));
    EXPECT_DOUBLE_EQ(sheet.number("C4"), 123.4);
}

TEST_F(ExcelExportWindow, CheckExcelOnWithoutAProgramShowsTheMessageAndStops)
{
    form_->settings().write(settings::kCheckExcel, QStringLiteral("1"));
    ui_.defaultApplication = false;
    press("Button11");
    EXPECT_EQ(ui_.askedMimeTypes, QStringList{QString::fromLatin1(kXlsxMimeType)});
    EXPECT_EQ(ui_.informations, QStringList{QStringLiteral("Не могу найти пакет программ Office, в частности Excel")});
    EXPECT_TRUE(ui_.opened.isEmpty());
    EXPECT_TRUE(ui_.criticals.isEmpty());

    // with a program the same setting lets the command through
    ui_.defaultApplication = true;
    ui_.informations.clear();
    press("Button11");
    EXPECT_TRUE(ui_.informations.isEmpty());
    EXPECT_EQ(ui_.opened.size(), 1);
}

TEST_F(ExcelExportWindow, VideoButtonNeverChecksAndUsesItsOwnSheetName)
{
    form_->settings().write(settings::kCheckExcel, QStringLiteral("1"));
    form_->settings().write(settings::kVideoSheetName, QStringLiteral("Фильмы"));
    ui_.defaultApplication = false;
    press("Button7");
    EXPECT_TRUE(ui_.askedMimeTypes.isEmpty());
    EXPECT_TRUE(ui_.informations.isEmpty());
    EXPECT_TRUE(ui_.criticals.isEmpty()) << ui_.criticals.join(' ').toStdString();
    ASSERT_EQ(ui_.sheetsAtOpen.size(), 1);
    const SheetReadBack &sheet = ui_.sheetsAtOpen.front();
    EXPECT_EQ(sheet.name(), QStringLiteral("Фильмы"));
    EXPECT_EQ(sheet.text("A1"), QStringLiteral("Имя файла"));
    EXPECT_EQ(sheet.text("A3"), QStringLiteral("Сталкер.avi"));
    EXPECT_EQ(sheet.text("E3"), QStringLiteral("XviD"));
}

TEST_F(ExcelExportWindow, FailuresGoToTheErrorBoxAndLeaveNoFile)
{
    // a rejected sheet name: nothing is written or opened
    form_->settings().write(settings::kMusicSheetName, QStringLiteral("rock?pop"));
    press("Button11");
    ASSERT_EQ(ui_.criticals.size(), 1);
    EXPECT_TRUE(ui_.criticals.front().contains(QStringLiteral("rock?pop"))) << ui_.criticals.front().toStdString();
    EXPECT_TRUE(ui_.opened.isEmpty());

    // no program takes the file: the box names it, and it is gone again
    ui_.criticals.clear();
    ui_.openSucceeds = false;
    press("Button7");
    ASSERT_EQ(ui_.opened.size(), 1);
    ASSERT_EQ(ui_.criticals.size(), 1);
    EXPECT_TRUE(ui_.criticals.front().contains(QDir::toNativeSeparators(ui_.opened.front())));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(ui_.opened.front()).absolutePath()));
}

} // namespace
