#include "app/MainWindow.h"

#include "app/Ui.h"
#include "export/ExcelExport.h"
#include "export/HtmlExport.h"
#include "export/ListFile.h"
#include "export/SpreadsheetFile.h"
#include "export/TextExport.h"
#include "settings/Keys.h"

#include <QDate>

namespace app {

namespace {

const QString kNoExcelMessage = QStringLiteral("Не могу найти пакет программ Office, в частности Excel");

// A written list is confirmed by the beep and a message naming the file and the folder, both
// read again from the settings.
void confirmWritten(MainWindow &form, const settings::Setting &fileName)
{
    Ui::current().beep();
    Ui::current().information(&form, exports::confirmationMessage(form.settings(), fileName));
}

} // namespace

void MainWindow::saveMusicHtml()
{
    exports::saveMusicHtml(settings(), musicList().rows(), boldOption(), yearOption());
    confirmWritten(*this, settings::kMusicHtmlName);
}

void MainWindow::saveMusicText()
{
    exports::saveMusicText(settings(), musicList().rows(), yearOption(), QDate::currentDate());
    confirmWritten(*this, settings::kMusicTextName);
}

// "Visible" in the window: the workbook opens in the desktop's spreadsheet program.
static exports::Spreadsheet::Presenter openInSpreadsheetProgram()
{
    return exports::openWorkbookWith([](const QString &path) { return Ui::current().openFile(path); });
}

// A workbook nobody can show is of no use on a desktop: both commands look for a program for
// .xlsx before anything is written, whatever checkexcel says.
static bool spreadsheetProgramFound(MainWindow &form)
{
    Ui &ui = Ui::current();
    if (exports::ProgIdRegistered(QStringLiteral("Excel.Application"),
                                  [&ui](const QString &mime) { return ui.hasDefaultApplication(mime); }))
        return true;
    ui.information(&form, kNoExcelMessage);
    return false;
}

void MainWindow::exportMusicWorkbook()
{
    if (!spreadsheetProgramFound(*this))
        return;
    exports::exportMusicList(musicList().rows(), yearOption(), settings(), openInSpreadsheetProgram());
}

void MainWindow::saveVideoHtml()
{
    exports::saveVideoHtml(settings(), videoList().rows(), boldOption());
    confirmWritten(*this, settings::kVideoHtmlName);
}

void MainWindow::saveVideoText()
{
    exports::saveVideoText(settings(), videoList().rows(), QDate::currentDate());
    confirmWritten(*this, settings::kVideoTextName);
}

void MainWindow::exportVideoWorkbook()
{
    if (!spreadsheetProgramFound(*this))
        return;
    exports::exportVideoList(videoList().rows(), settings(), openInSpreadsheetProgram());
}

} // namespace app
