#include "app/MainWindow.h"

#include "app/Ui.h"
#include "core/Errors.h"
#include "scan/AlbumScan.h"
#include "scan/FolderListers.h"
#include "settings/Keys.h"
#include "video/ClipList.h"
#include "video/VideoProperties.h"

#include <QFileInfo>

namespace app {

void MainWindow::addClips()
{
    // A press while the listing runs: the listing has no stop of its own, so nothing happens.
    if (longCommandRunning())
        return;
    selectVideoPage();

    if (!QFileInfo(videoFolder_).isDir())
        videoFolder_.clear();
    // ReadOnly leaves out the chooser's button for making a new folder.
    const QString chosen = Ui::current().chooseFolder(this, QStringLiteral("Выберите папку с клипами"), videoFolder_,
                                                      QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    if (chosen.isEmpty())
        return;
    videoFolder_ = chosen;

    LongCommand running(*this, &MainWindow::addClips);
    video::VideoProperties info;
    const int jobs = scan::clampedReadAheadJobs(settings().readInteger(settings::kReadAheadJobs));
    scan::UnreadFolders unread;
    const scan::Path firstFolder =
        video::addClips(scan::nativePath(chosen), videoList(), info, &progress(), jobs, {}, &unread);
    videoFolder_ = scan::pathText(firstFolder);
    setCaption(QStringLiteral("В коллекции: ") + QString::number(videoList().size()) + QStringLiteral(" позиций"));
    // The walk's last folder is no news once it is over; a folder left unread is, as in the scan.
    setStatusText(unread.count == 0 ? QString()
                                    : QStringLiteral(" Не удалось прочитать папок: %1 (%2: %3)")
                                          .arg(unread.count)
                                          .arg(scan::pathText(unread.first), core::systemErrorText(unread.firstError)));
}

} // namespace app
