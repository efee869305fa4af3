#include "app/MainWindow.h"

#include "app/Ui.h"
#include "scan/AlbumScan.h"
#include "scan/FolderProbe.h"
#include "settings/Keys.h"

#include <QPushButton>
#include <QTableView>

namespace app {

namespace {

const QString kStopCaption = QStringLiteral("Остановить");
const QString kAddCaption = QStringLiteral("Добавить в коллекцию");
const QString kChooserTitle = QStringLiteral("Выберите папку с mp3 коллекцией");
const QString kWaitCaption = QStringLiteral("Подождите, идёт поиск файлов...");
const QString kWaitStatus = QStringLiteral(" Подождите, идёт поиск файлов...");
const QString kDoneStatus = QStringLiteral(" Генерация листа закончена, выберите способ сохранения (HTML, TXT, EXCEL)");

} // namespace

// The music scan, or while it runs, the request to stop it.
void MainWindow::addMusicCollection()
{
    selectMusicPage();
    if (addMusicButton->text() == kStopCaption) {
        // The running scan sees the request when this returns to it.
        progress().requestStop();
        setProgressPosition(0);
        return;
    }
    const QString chosen = Ui::current().chooseFolder(this, kChooserTitle, musicRoot());
    if (chosen.isEmpty())
        return;
    setMusicRoot(chosen);

    LongCommand running(*this, &MainWindow::addMusicCollection); // clears the stop request
    setMusicButtonsEnabled(false);
    addMusicButton->setEnabled(false);
    const scan::ScanSettings scanSettings = scan::ScanSettings::read(settings());
    setCaption(kWaitCaption);
    setStatusText(kWaitStatus);
    if (!musicRoot().endsWith(u'/'))
        setMusicRoot(musicRoot() + u'/');

    // The new rows show when the scan is over.
    musicListView->setUpdatesEnabled(false);
    scan::ScanRequest request;
    request.root = scan::nativePath(musicRoot());
    request.settings = scanSettings;
    // The menu's options may change while the scan runs; the settings dialog's only before it.
    const bool moreFormats = settings().readBool(settings::kReadMoreFormats);
    request.options = [this, moreFormats] {
        return scan::AlbumOptions{upperCaseOption(), yearOption(), artistFromTagsOption(), moreFormats};
    };
    request.testersMode = testersFlag() == QLatin1String("1");
    request.testersLimit = [this] { return settings().readInteger(settings::kTestersLimitScan); };
    request.loopStarts = [this](int) {
        addMusicButton->setEnabled(true);
        addMusicButton->setText(kStopCaption);
    };
    scan::ScanOutcome outcome;
    ThrottledProgress events(progress());
    try {
        scan::FolderTagProbe probe(&events);
        outcome = scan::scanCollection(request, probe, musicList(), events);
        events.flush();
    } catch (...) {
        events.flush();
        // Leave the window usable before the error is shown.
        musicListView->setUpdatesEnabled(true);
        addMusicButton->setEnabled(true);
        addMusicButton->setText(kAddCaption);
        setMusicButtonsEnabled(true);
        throw;
    }
    musicListView->setUpdatesEnabled(true);

    addMusicButton->setText(kAddCaption);
    setCaption(scan::albumsCaption(musicList().size(), outcome.counts));
    Ui::current().beep();
    setStatusText(kDoneStatus);
    setMusicButtonsEnabled(true);
}

} // namespace app
