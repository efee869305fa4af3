#include "app/MainWindow.h"

#include "app/Ui.h"
#include "core/Errors.h"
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

// What the scan made no row of, after the final status; empty when it left nothing out.
QString leftOutText(const scan::LeftOut &leftOut, int minLimit)
{
    QStringList parts;
    if (leftOut.alreadyListed > 0)
        parts << QStringLiteral("уже были в листе, не добавлены: %1").arg(leftOut.alreadyListed);
    if (leftOut.belowLimit > 0)
        parts << QStringLiteral("не больше %1 МБ, не взяты: %2").arg(minLimit).arg(leftOut.belowLimit);
    if (leftOut.unreadable > 0)
        parts << QStringLiteral("не удалось прочитать папок: %1 (%2: %3)")
                         .arg(leftOut.unreadable)
                         .arg(scan::pathText(leftOut.firstUnreadable), core::systemErrorText(leftOut.firstError));
    return parts.isEmpty() ? QString() : QStringLiteral(". ") + parts.join(QStringLiteral("; "));
}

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
    // The walk stops too (once it has found an album), and on a share it is most of the scan.
    addMusicButton->setEnabled(true);
    addMusicButton->setText(kStopCaption);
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
    // The list view hears of the new rows once per tick, not once per row.
    musicList().holdNewRows(true);
    events.setBeforeEvents([this] { musicList().showHeldRows(); });
    try {
        scan::FolderTagProbe probe(&events);
        outcome = scan::scanCollection(request, probe, musicList(), events);
        events.flush();
        musicList().holdNewRows(false);
    } catch (...) {
        events.flush();
        // Leave the window usable before the error is shown, with every row read.
        musicList().holdNewRows(false);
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
    setStatusText(kDoneStatus + leftOutText(outcome.leftOut, scanSettings.minLimit));
    setMusicButtonsEnabled(true);
}

} // namespace app
