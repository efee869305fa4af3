#include "app/MainWindow.h"

#include "app/Ui.h"
#include "export/ExcelExport.h"
#include "export/HtmlExport.h"
#include "export/ListFile.h"
#include "export/SpreadsheetFile.h"
#include "export/TextExport.h"
#include "settings/Defaults.h"
#include "settings/Keys.h"

#include <QDate>
#include <QDir>

#include <optional>

namespace app {

namespace {

const QString kNoExcelMessage = QStringLiteral("Не могу найти пакет программ Office, в частности Excel");
const QString kOfferToSave = QStringLiteral(".\n\nСохранить книгу в файл, чтобы открыть её потом?");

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

// Both commands look for a program for .xlsx before anything is written, whatever checkexcel
// says. Without one the workbook cannot be shown, but it can still be had: the message offers to
// save it where the user picks. Returns how to hand the workbook on, or none to write nothing.
static std::optional<exports::Spreadsheet::Presenter> workbookPresenter(MainWindow &form, const QString &sheetName)
{
    Ui &ui = Ui::current();
    if (exports::ProgIdRegistered(QStringLiteral("Excel.Application"),
                                  [&ui](const QString &mime) { return ui.hasDefaultApplication(mime); }))
        return openInSpreadsheetProgram();
    if (!ui.confirm(&form, kNoExcelMessage + kOfferToSave))
        return std::nullopt;
    QString chosen = ui.saveFileName(&form, QStringLiteral("Сохранить книгу"), settings::saveDir(form.settings()),
                                     sheetName + QStringLiteral(".xlsx"), QStringLiteral("Книга Excel (*.xlsx)"));
    if (chosen.isEmpty())
        return std::nullopt;
    if (!chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".xlsx");
    return [&form, chosen](const exports::Workbook &book) {
        exports::saveWorkbookTo(chosen)(book);
        Ui::current().beep();
        Ui::current().information(&form, QStringLiteral("Книга сохранена в \"%1\"").arg(QDir::toNativeSeparators(chosen)));
    };
}

void MainWindow::exportMusicWorkbook()
{
    const auto presenter = workbookPresenter(*this, settings().read(settings::kMusicSheetName));
    if (!presenter)
        return;
    exports::exportMusicList(musicList().rows(), yearOption(), settings(), *presenter);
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
    const auto presenter = workbookPresenter(*this, settings().read(settings::kVideoSheetName));
    if (!presenter)
        return;
    exports::exportVideoList(videoList().rows(), settings(), *presenter);
}

} // namespace app
