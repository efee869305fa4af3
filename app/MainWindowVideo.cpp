#include "app/MainWindow.h"

#include "app/Ui.h"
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
    const scan::Path firstFolder = video::addClips(scan::nativePath(chosen), videoList(), info, &progress(), jobs);
    videoFolder_ = scan::pathText(firstFolder);
    setCaption(QStringLiteral("В коллекции: ") + QString::number(videoList().size()) + QStringLiteral(" позиций"));
}

} // namespace app
