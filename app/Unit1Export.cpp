#include "app/Unit1.h"

#include "app/Ui.h"
#include "export/ExcelExport.h"
#include "export/SpreadsheetFile.h"

void TForm1::Button6Click()
{
    // The music HTML export goes here.
}

void TForm1::Button8Click()
{
    // The music text export goes here.
}

// "Visible" in the window: the workbook opens in the desktop's spreadsheet program.
static Spreadsheet::Presenter openInSpreadsheetProgram()
{
    return openWorkbookWith([](const QString &path) { return Ui::current().openFile(path); });
}

void TForm1::Button11Click()
{
    Ui &ui = Ui::current();
    if (excel::spreadsheetProgramMissing(settings(), [&ui](const QString &mime) { return ui.hasDefaultApplication(mime); })) {
        ui.information(this, excel::kNoExcelMessage);
        return;
    }
    excel::exportMusicList(musicList().rows(), yearOption(), settings(), openInSpreadsheetProgram());
}

void TForm1::Button12Click()
{
    // The video HTML export goes here.
}

void TForm1::Button10Click()
{
    // The video text export goes here.
}

void TForm1::Button7Click()
{
    excel::exportVideoList(videoList().rows(), settings(), openInSpreadsheetProgram());
}
