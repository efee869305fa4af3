// Pictures of the windows as a desktop draws them, to look at: run under a real display server
// (xvfb-run), it shows the main window with some rows (also wider and at its least size), the
// settings dialog, the testers' dialog and the fill dialog, and saves each as a PNG into the
// folder given.
//   xvfb-run -s '-screen 0 1280x800x24' build/tests/app/window_screenshots OUTPUT_FOLDER

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Placement.h"
#include "app/SettingsDialog.h"
#include "app/TestersDialog.h"
#include "app/BaseFillDialog.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

bool save(QWidget &window, const QString &folder, const QString &name)
{
    window.show();
    window.raise();
    window.activateWindow();
    QTest::qWait(300);
    // The whole frame as the screen shows it, where a window manager draws one.
    const QRect frame = window.frameGeometry();
    const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    std::printf("%s %dx%d at %d,%d, inside %d,%d\n", qPrintable(path), frame.width(), frame.height(), frame.x(), frame.y(),
                window.geometry().x(), window.geometry().y());
    return shot.save(path);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app::setUpWindowApplication();
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir state;

    app::MainWindow form(QDir(state.path()).filePath(QStringLiteral("set.ini")));
    form.createDialogs();
    form.musicList().addRow({QStringLiteral("Кино  \\  Группа крови"), {"123,4", "192", "Рок", "СССР", "-"}});
    form.musicList().addRow({QStringLiteral("Аквариум  \\  Радио Африка"), {"98,0", "wma 128", "Рок-н-ролл и прочее", "СССР", "-"}});
    form.musicList().addRow({QStringLiteral("The Beatles  \\  Abbey Road"), {"1024,7", "ogg 256", "Rock", "UK", "-"}});
    form.videoList().addRow({QStringLiteral("Сталкер.avi"), {"700,5", "640x480", "02:41:03", "XviD"}});
    bool ok = save(form, folder, QStringLiteral("main"));
    // Wider: the album names take the room, the other columns keep their widths.
    form.resize(1000, 495);
    app::centreOnScreen(form);
    ok = save(form, folder, QStringLiteral("main-wide")) && ok;
    form.musicListView->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    form.musicListView->sortByColumn(1, Qt::AscendingOrder);
    form.resize(form.minimumSize());
    ok = save(form, folder, QStringLiteral("main-minimum")) && ok;
    form.resize(680, 495);

    ok = save(*form.settingsDialog(), folder, QStringLiteral("settings")) && ok;
    form.settingsDialog()->hide();
    // A second opening stands where the first did.
    ok = save(*form.settingsDialog(), folder, QStringLiteral("settings-again")) && ok;
    form.settingsDialog()->hide();
    ok = save(*form.testersDialog(), folder, QStringLiteral("testers")) && ok;
    form.testersDialog()->hide();

    // The fill dialog at the end of a run, without a base: the state it shows longest.
    app::BaseFillDialog &fill = *form.fillDialog();
    fill.setErrorBox([](QWidget *, const core::CommandError &) {});
    fill.setBaseFolder(state.path());
    ok = save(fill, folder, QStringLiteral("fill")) && ok;
    fill.findChild<QLabel *>(QStringLiteral("statusLabel"))->setText(QStringLiteral("Заполнение жанров..."));
    ok = save(fill, folder, QStringLiteral("fill-running")) && ok;
    return ok ? 0 : 1;
}
