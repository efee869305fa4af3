// The window's music scan, driven offscreen through its controls as a user would: the scan button,
// a folder chosen in the (scripted) chooser, the scan to its end. Prints the rows as
// `quelmoro-cli scan` prints them (name and cells separated by tabs) and, on standard error, how
// long the scan took inside the window, from the click to the final status text.
//
// Run: scan_window ROOT SETTINGS

#include "app/Application.h"
#include "app/MainWindow.h"
#include "core/RowListModel.h"
#include "tests/support/ScriptedUi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scan_window ROOT SETTINGS\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::setUpWindowApplication();

    ScriptedUi ui;
    app::Ui::Override installed(ui);
    app::MainWindow form(QString::fromLocal8Bit(argv[2]));
    form.createDialogs();
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        return 1;

    ui.folders << QString::fromLocal8Bit(argv[1]);
    auto *button = form.findChild<QPushButton *>(QStringLiteral("addMusicButton"));
    QElapsedTimer timer;
    timer.start();
    button->click(); // the scan runs inside the click's handler
    const double seconds = timer.nsecsElapsed() / 1e9;

    const core::RowListModel &list = form.musicList();
    QByteArray out;
    for (int i = 0; i < list.size(); ++i) {
        const core::ListRow &row = list.row(i);
        out += row.name.toUtf8();
        for (const QString &cell : row.cells)
            out += '\t' + cell.toUtf8();
        out += '\n';
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fprintf(stderr, "window scan %.3f s, %d rows\n", seconds, list.size());
    return 0;
}
