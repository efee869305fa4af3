// The scan button of the main window, driven headless through its controls.

#include "tests/app/WindowFixture.h"

#include "core/Errors.h"
#include "settings/SettingsFile.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/MoreFormatFiles.h"
#include "tests/support/ScanTree.h"
#include "tests/support/Locale.h"
#include "tests/support/Unprivileged.h"
#include "core/Errors.h"

#include <QFileInfo>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using testsupport::kMB;
using testsupport::Tree;

namespace {

// What the window shows at one moment.
struct WindowState {
    QString scanCaption;
    bool scanEnabled;
    bool musicButtonsEnabled;
    QString title;
    QString status;
    int progress;
    friend bool operator==(const WindowState &, const WindowState &) = default;
};

class ScanWindow : public WindowTest {
protected:
    testsupport::LocalePin locale_{testsupport::LocalePin::russian()};

    void TearDown() override
    {
        EXPECT_TRUE(ui.texts("critical").isEmpty()) << ui.texts("critical").join('\n').toStdString();
    }

    int beeps() const { return static_cast<int>(ui.texts("beep").size()); }

    WindowState state()
    {
        bool music = true;
        for (const char *name : {"clearMusicButton", "musicHtmlButton", "musicTextButton", "musicWorkbookButton"})
            music = music && control<QPushButton>(name)->isEnabled();
        QPushButton *scan = control<QPushButton>("addMusicButton");
        return {scan->text(), scan->isEnabled(), music, form().windowTitle(), form().statusText(),
                control<QProgressBar>("progressBar")->value()};
    }

    // The rows as the music list shows them.
    QStringList musicRows() { return shownRows("musicListView"); }

    void clickScan() { control<QPushButton>("addMusicButton")->click(); }

    QString rootText() const { return QString::fromStdString(tree.root().native()); }

    // The row whose text starts with `start`, or nothing.
    static QString musicRowsOf(const QStringList &rows, const QString &start)
    {
        for (const QString &row : rows)
            if (row.startsWith(start))
                return row;
        return {};
    }

    Tree tree;
};

} // namespace

TEST_F(ScanWindow, ScanThroughItsStates)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Group/Album/01.mp3"), {.genre = "Rock", .comment = "Country: UK"}));
    tree.file("Group/Album/pad.bin", 15 * kMB);
    tree.file("Group/Album/CD1/a.bin", 8 * kMB);
    tree.file("Group/Ten/a.bin", 10 * kMB);
    tree.file("Group/More/a.bin", 10 * kMB + kMB / 10 + 1);
    settings::SettingsFile(iniPath()).writeString("options", "mp3dir", "/start/here/");
    app::MainWindow &window = open();
    control<QTabWidget>("pages")->setCurrentIndex(1);
    const WindowState idle = state();
    EXPECT_EQ(idle.scanCaption, "Создать лист с mp3 коллекцией");

    // Whenever the scan lets events through, note what the window shows.
    std::vector<WindowState> seen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (seen.empty() || !(seen.back() == state()))
            seen.push_back(state());
    });
    watcher.start(0);
    ui.folders << rootText();
    clickScan();
    watcher.stop();

    ASSERT_EQ(ui.calls.size(), 2); // the chooser, then the beep
    EXPECT_EQ(ui.calls[0].kind, "chooseFolder");
    EXPECT_EQ(ui.calls[0].text, "Выберите папку с mp3 коллекцией");
    EXPECT_EQ(ui.calls[0].detail, "/start/here/");
    EXPECT_EQ(ui.calls[1].kind, "beep");
    EXPECT_EQ(control<QTabWidget>("pages")->currentIndex(), 0);
    ASSERT_GE(seen.size(), 2u);
    // Walking: the button stops the scan; the status counts the folders seen and names the last.
    EXPECT_EQ(seen.front().scanCaption, "Остановить");
    EXPECT_TRUE(seen.front().scanEnabled);
    EXPECT_FALSE(seen.front().musicButtonsEnabled);
    EXPECT_EQ(seen.front().title, "Подождите, идёт поиск файлов...");
    EXPECT_TRUE(seen.front().status.startsWith(" Подождите, идёт поиск файлов... Папок: "))
            << seen.front().status.toStdString();
    // Reading folders: the button stops the scan; the status names the folder being read.
    const auto reading = std::find_if(seen.begin(), seen.end(), [](const WindowState &s) { return s.progress > 0; });
    ASSERT_NE(reading, seen.end());
    EXPECT_EQ(reading->scanCaption, "Остановить");
    EXPECT_FALSE(reading->musicButtonsEnabled);
    EXPECT_EQ(reading->title, "Подождите, идёт поиск файлов...");
    EXPECT_TRUE(reading->status.startsWith(" " + rootText() + "/Group/")) << reading->status.toStdString();
    EXPECT_GT(reading->progress, 0);

    // Ten (exactly 10 MB) and CD1 are left out, and the status says so.
    EXPECT_EQ(state(), (WindowState{"Добавить в коллекцию", true, true, "Альбомов: 2",
                                    " Генерация листа закончена, выберите способ сохранения (HTML, TXT, EXCEL)"
                                    ". не больше 10 МБ, не взяты: 2",
                                    0}));
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(musicRows(), (QStringList{"Group  \\  Album|15,0|192|Rock|UK", "Group  \\  More|10,1|-|-|-"}));
    EXPECT_EQ(window.musicRoot(), rootText() + "/");
}

TEST_F(ScanWindow, CancelledChooserChangesNothing)
{
    tree.file("G/A/a.bin", 15 * kMB);
    settings::SettingsFile(iniPath()).writeString("options", "mp3dir", "/old/root/");
    app::MainWindow &window = open();
    const WindowState before = state();
    clickScan(); // no answer: cancelled
    EXPECT_EQ(state(), before);
    EXPECT_EQ(window.musicRoot(), "/old/root/");
    EXPECT_EQ(beeps(), 0);
    EXPECT_TRUE(musicRows().isEmpty());
}

TEST_F(ScanWindow, StopKeepsCompleteRowsAndTheNextScanReadsAll)
{
    for (const char *album : {"A", "B", "C", "D", "E"})
        tree.file(std::string("G/") + album + "/a.bin", 11 * kMB);
    app::MainWindow &window = open();
    // Press the button again as soon as it offers to stop.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (control<QPushButton>("addMusicButton")->text() == "Остановить") {
            presser.stop();
            clickScan();
        }
    });
    presser.start(0);
    ui.folders << rootText();
    clickScan();
    const QStringList stopped = musicRows();
    EXPECT_EQ(stopped.size(), 1);
    for (const QString &row : stopped)
        EXPECT_EQ(row.count('|'), 4) << row.toStdString(); // all cells of the row are there
    EXPECT_EQ(state().scanCaption, "Добавить в коллекцию");
    EXPECT_EQ(state().progress, 0);
    EXPECT_EQ(window.windowTitle(), "Альбомов: 1");
    EXPECT_EQ(beeps(), 1);

    // The next scan is not stopped early: it reads all five and adds the four not listed yet.
    ui.folders << rootText();
    clickScan();
    EXPECT_EQ(musicRows().size(), 5);
    EXPECT_EQ(window.windowTitle(), "Альбомов: 5");
    EXPECT_TRUE(window.statusText().endsWith(". уже были в листе, не добавлены: 1")) << window.statusText().toStdString();
}

// A second scan of a root adds only the albums the list does not hold yet, also when the root is
// reached by another path to the same folders; another root's albums are added as before.
TEST_F(ScanWindow, ScanningARootAgainAddsOnlyWhatIsNew)
{
    for (const char *album : {"G/A", "G/B", "H/C"})
        tree.file(std::string(album) + "/a.bin", 11 * kMB);
    Tree other;
    other.file("G/A/a.bin", 12 * kMB); // the same names, another folder
    const std::string link = tree.path("G").parent_path().parent_path() / ("link-" + tree.root().filename().native());
    ASSERT_EQ(::symlink(tree.root().c_str(), link.c_str()), 0);
    app::MainWindow &window = open();
    ui.folders << rootText();
    clickScan();
    const QStringList first = musicRows();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(window.statusText(), " Генерация листа закончена, выберите способ сохранения (HTML, TXT, EXCEL)");

    ui.folders << rootText();
    clickScan();
    EXPECT_EQ(musicRows(), first);
    EXPECT_EQ(window.windowTitle(), "Альбомов: 3");
    EXPECT_EQ(window.statusText(), " Генерация листа закончена, выберите способ сохранения (HTML, TXT, EXCEL)"
                                   ". уже были в листе, не добавлены: 3");

    // A new album, and the same root through a link: only the new album comes in.
    tree.file("H/D/a.bin", 11 * kMB);
    ui.folders << QString::fromStdString(link);
    clickScan();
    ::unlink(link.c_str());
    EXPECT_EQ(musicRows().size(), 4);
    EXPECT_TRUE(musicRows().contains("H  \\  D|11|-|-|-")) << musicRows().join('\n').toStdString();
    EXPECT_TRUE(window.statusText().endsWith(": 3")) << window.statusText().toStdString();

    // Another root with the same names is another collection.
    ui.folders << QString::fromStdString(other.root().native());
    clickScan();
    EXPECT_EQ(musicRows().size(), 5);
    EXPECT_EQ(musicRows().count("G  \\  A|11|-|-|-"), 1);
    EXPECT_EQ(musicRows().count("G  \\  A|12|-|-|-"), 1);
    EXPECT_EQ(window.statusText(), " Генерация листа закончена, выберите способ сохранения (HTML, TXT, EXCEL)");

    // After the list is cleared, the same root fills it again.
    control<QPushButton>("clearMusicButton")->click();
    ui.folders << rootText();
    clickScan();
    EXPECT_EQ(musicRows().size(), 4);
}

TEST_F(ScanWindow, TestersModeAndUpperCase)
{
    tree.file("группа/Small [--]/a.bin", 12 * kMB);
    tree.file("группа/Big [--]/a.bin", 25 * kMB);
    tree.file("группа/xxxx - Unsorted/a.bin", 30 * kMB);
    tree.file("группа/plain/a.bin", 12 * kMB);
    settings::SettingsFile settings(iniPath());
    settings.writeString("options", "trevik", "1");
    settings.writeString("options", "albumuppercase", "1");
    settings.writeString("options", "yearInColumn", "1");
    app::MainWindow &window = open();
    ui.folders << rootText();
    clickScan();
    // The year column is the second one shown.
    EXPECT_EQ(musicRows(), (QStringList{"ГРУППА  \\  Big [--]|-|25|-|-|-",
                                        "ГРУППА  \\  plain|-|12|-|-|-",
                                        "ГРУППА  \\  xxxx - Unsorted|-|30|-|-|-"}));
    EXPECT_EQ(window.windowTitle(), "Альбомов: 3 | Из них Неполных альбомов: 1 | Unsorted альбомов: 1");
}

TEST_F(ScanWindow, RootWithoutAlbumsStillEndsTheScan)
{
    tree.file("G/a.bin", 50 * kMB);
    app::MainWindow &window = open();
    ui.folders << rootText() + "/";
    clickScan();
    EXPECT_EQ(state(), (WindowState{"Добавить в коллекцию", true, true, "Альбомов: 0",
                                    " Генерация листа закончена, выберите способ сохранения (HTML, TXT, EXCEL)",
                                    0}));
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(window.musicRoot(), rootText() + "/");
}

TEST_F(ScanWindow, ClosingDuringTheScanStopsItAndSavesTheRoot)
{
    for (const char *album : {"A", "B", "C"})
        tree.file(std::string("G/") + album + "/a.bin", 11 * kMB);
    app::MainWindow &window = open();
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (control<QPushButton>("addMusicButton")->text() == "Остановить") {
            closer.stop();
            window.close();
        }
    });
    closer.start(0);
    ui.folders << rootText();
    clickScan();
    EXPECT_EQ(musicRows().size(), 1); // stopped after the folder being read
    EXPECT_TRUE(window.isVisible());  // closes once the scan has returned
    for (int i = 0; i < 10 && window.isVisible(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(settings::SettingsFile(iniPath()).readString("options", "mp3dir", ""), rootText() + "/");
}

TEST_F(ScanWindow, StopButtonWorksInsideABigFileThatIsNotMp3)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("G/A/01.mp3"), {.genre = "Rock"}));
    tree.file("G/A/pad.bin", 15 * kMB);
    // Ten gigabytes of zeros (a sparse hole) named like an MP3: the frame search reads all of it.
    tree.file("G/B/zeros.mp3", 10240 * kMB);
    tree.file("G/C/a.bin", 15 * kMB);
    app::MainWindow &window = open();
    // Once the scan is reading B, press the stop button a little later, when the search is well
    // under way; it can only be pressed if the search lets events through.
    QTimer watcher;
    bool pressed = false;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!window.statusText().endsWith("/G/B"))
            return;
        watcher.stop();
        QTimer::singleShot(300, [&] {
            pressed = true;
            clickScan();
        });
    });
    watcher.start(0);
    ui.folders << rootText();
    clickScan();

    EXPECT_TRUE(pressed);
    // A is whole, B was given up during its read and has no row, C was never read.
    EXPECT_EQ(musicRows(), (QStringList{"G  \\  A|15,0|192|Rock|-"}));
    EXPECT_EQ(state(), (WindowState{"Добавить в коллекцию", true, true, "Альбомов: 1",
                                    " Генерация листа закончена, выберите способ сохранения (HTML, TXT, EXCEL)",
                                    0}));
    EXPECT_EQ(beeps(), 1);
}

TEST_F(ScanWindow, ATrackThatCannotBeOpenedIsShownInTheErrorBox)
{
    // The track's path is longer than PATH_MAX: the scan ends with the error box naming it, keeps
    // the rows read before it and leaves the window usable, instead of listing the album as if
    // its track were unreadable.
    tree.file("A/Album/pad.bin", 11 * kMB);
    const testsupport::TrackBeyondPathMax deep(tree.folder("Z"), 11 * kMB);
    ASSERT_TRUE(deep.made());
    open();
    ui.folders << rootText();
    clickScan();
    const QStringList errors = ui.texts("critical");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Не удаётся прочитать файл \""))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QString::fromStdString(deep.albumAndTrack()))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("\": слишком длинное имя"))) << errors[0].toStdString();
    EXPECT_EQ(musicRows(), QStringList{"A  \\  Album|11|-|-|-"});
    EXPECT_TRUE(state().scanEnabled);
    EXPECT_TRUE(state().musicButtonsEnabled);
    ui.calls.clear(); // the error box was expected
}

// A scan that fails (here the list cannot take a row, as when memory runs out) is reported in the
// error box, keeps the rows made before it and leaves every button usable for the next scan.
TEST_F(ScanWindow, AFailedScanIsReportedAndLeavesTheButtonsUsable)
{
    tree.file("G/A/a.bin", 20 * kMB);
    tree.file("G/B/a.bin", 20 * kMB);
    app::MainWindow &window = open();
    bool failed = false;
    const QMetaObject::Connection failing =
        QObject::connect(&window.musicList(), &QAbstractItemModel::rowsInserted, &window, [&failed] {
            if (!std::exchange(failed, true))
                throw core::CommandError(QStringLiteral("Не удаётся добавить строку"), {},
                                         QStringLiteral("недостаточно памяти"));
        });
    ui.folders << rootText() + "/";
    clickScan();
    EXPECT_EQ(ui.texts("critical"), QStringList{"Не удаётся добавить строку: недостаточно памяти"});
    const WindowState after = state();
    EXPECT_EQ(after.scanCaption, "Добавить в коллекцию");
    EXPECT_TRUE(after.scanEnabled);
    EXPECT_TRUE(after.musicButtonsEnabled);
    EXPECT_FALSE(window.longCommandRunning());
    ui.calls.clear();

    QObject::disconnect(failing);
    window.musicList().clear();
    ui.folders << rootText() + "/";
    clickScan();
    EXPECT_EQ(musicRows().size(), 2);
    EXPECT_EQ(state().title, "Альбомов: 2");
}

// Folders the scan could not read, at any level, are counted and the first is named with the
// reason; albums below the minimum are counted too. The albums that could be read are listed.
TEST_F(ScanWindow, TheStatusCountsWhatTheScanLeftOut)
{
    tree.file("G/A/a.bin", 11 * kMB);
    tree.file("G/Locked/a.bin", 11 * kMB);
    tree.file("G/Small/a.bin", kMB);
    tree.file("Locked group/X/a.bin", 11 * kMB);
    // The scan reads on its own thread only, which the test keeps from reading the locked folders.
    writeIni(iniLines({"[options]", "readahead_jobs=1"}));
    ASSERT_TRUE(testsupport::giveToCheckingUser(rootText()));
    ASSERT_TRUE(testsupport::giveToCheckingUser(QFileInfo(iniPath()).path()));
    ASSERT_TRUE(testsupport::giveToCheckingUser(iniPath()));
    for (const char *locked : {"G/Locked", "Locked group"})
        ASSERT_EQ(::chmod(tree.path(locked).c_str(), 0), 0);
    app::MainWindow &window = open();
    ui.folders << rootText();
    {
        testsupport::FileAccessAsNobody asNobody;
        ASSERT_TRUE(asNobody.holds());
        clickScan();
    }
    for (const char *locked : {"G/Locked", "Locked group"})
        ::chmod(tree.path(locked).c_str(), 0755);
    EXPECT_EQ(musicRows(), QStringList{"G  \\  A|11|-|-|-"});
    EXPECT_EQ(window.statusText(), " Генерация листа закончена, выберите способ сохранения (HTML, TXT, EXCEL)"
                                   ". не больше 10 МБ, не взяты: 1; не удалось прочитать папок: 2 (" +
                                           rootText() + "/G/Locked: " + core::systemErrorText(EACCES) + ")");
}

// The walk shows a busy bar and the count of folders seen with the folder just read, and the stop
// button ends it once it has found an album: on a share the walk is most of the scan.
TEST_F(ScanWindow, DuringTheWalkTheBarIsBusyAndStopWorks)
{
    constexpr int kGroups = 400;
    for (int i = 0; i < kGroups; ++i)
        tree.file("G" + std::to_string(1000 + i) + "/A/a.bin", 11 * kMB);
    app::MainWindow &window = open();
    QProgressBar *bar = control<QProgressBar>("progressBar");
    QStringList walkStatuses;
    bool busySeen = false;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (!window.statusText().contains("Папок: "))
            return;
        walkStatuses << window.statusText();
        busySeen = busySeen || (bar->minimum() == 0 && bar->maximum() == 0);
        QPushButton *scan = control<QPushButton>("addMusicButton");
        if (walkStatuses.size() == 3) {
            EXPECT_TRUE(scan->isEnabled());
            EXPECT_EQ(scan->text(), "Остановить");
            scan->click();
            return;
        }
        // The walk lets events through at most every refresh interval; here it reads a local
        // folder in microseconds, so each pass is made to last the interval, as reading the
        // folders of a slow share would, and the walk lets events through again soon after.
        QTest::qSleep(app::ThrottledProgress::kRefreshInterval + 10);
    });
    presser.start(0);
    ui.folders << rootText();
    clickScan();
    presser.stop();
    ASSERT_GE(walkStatuses.size(), 3);
    EXPECT_TRUE(busySeen);
    const QRegularExpression walking("^ Подождите, идёт поиск файлов\\.\\.\\. Папок: (\\d+), (.+)$");
    const QRegularExpressionMatch first = walking.match(walkStatuses.first());
    ASSERT_TRUE(first.hasMatch()) << walkStatuses.first().toStdString();
    EXPECT_TRUE(first.captured(2).startsWith(rootText())) << walkStatuses.first().toStdString();
    EXPECT_GE(first.captured(1).toInt(), 1);
    // Stopped in the walk: the scan ended with the first album instead of reading all of them.
    EXPECT_EQ(musicRows().size(), 1);
    EXPECT_EQ(state().scanCaption, "Добавить в коллекцию");
    EXPECT_GT(bar->maximum(), 0) << "the bar is a bar again";
}

// The list takes the rows read at every tick of a long scan, not only at its end, and the stop
// button pressed at a tick among the albums ends the scan with at most the album being read.
TEST_F(ScanWindow, RowsReachTheListDuringTheScanAndStopEndsItWithinATick)
{
    constexpr int kAlbums = 80;
    for (int i = 0; i < kAlbums; ++i)
        tree.file("G/A" + std::to_string(100 + i) + "/a.bin", 11 * kMB);
    app::MainWindow &window = open();
    const QAbstractItemModel *shown = control<QTableView>("musicListView")->model();
    QList<int> shownAtTicks;
    int listedAtStop = -1;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (state().progress == 0 || listedAtStop >= 0)
            return; // the walk, or after the stop
        // What the view may show is every row the scan has made.
        EXPECT_EQ(shown->rowCount(), window.musicList().size());
        shownAtTicks << shown->rowCount();
        if (shownAtTicks.size() == 4) {
            listedAtStop = window.musicList().size();
            clickScan();
            return;
        }
        // A local folder is read in microseconds: each pass lasts the refresh interval, as on a
        // slow share, so that the next tick comes some albums later.
        QTest::qSleep(app::ThrottledProgress::kRefreshInterval + 10);
    });
    watcher.start(0);
    ui.folders << rootText();
    clickScan();
    watcher.stop();

    ASSERT_EQ(shownAtTicks.size(), 4);
    EXPECT_TRUE(std::is_sorted(shownAtTicks.begin(), shownAtTicks.end()));
    EXPECT_GT(shownAtTicks[2], shownAtTicks[1]);
    EXPECT_GT(shownAtTicks[1], 0);
    const int rows = static_cast<int>(musicRows().size());
    EXPECT_GE(rows, listedAtStop);
    EXPECT_LE(rows, listedAtStop + 1); // the album being read when the button was pressed
    EXPECT_LT(rows, kAlbums);
    EXPECT_EQ(shown->rowCount(), window.musicList().size());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Альбомов: %1").arg(rows));
}

TEST_F(ScanWindow, TheSettingsDialogsNewerFormatsBoxDecidesTheNextScan)
{
    ASSERT_TRUE(testsupport::makeFlac(tree.path("Group/Flac/01.flac"), {.genre = "Rock", .comment = "Country: UK"}));
    tree.file("Group/Flac/pad.bin", 15 * kMB);
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Group/Mp3/01.mp3"), {.genre = "Pop"}));
    tree.file("Group/Mp3/pad.bin", 15 * kMB);
    open();
    const auto setBox = [this](bool ticked) {
        ui.dialogs.append([ticked](QDialog &dialog) {
            auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("moreFormatsCheck"));
            if (box->isChecked() != ticked)
                QTest::mouseClick(box, Qt::LeftButton);
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("applyButton")), Qt::LeftButton);
            dialog.reject();
        });
        form().findChild<QAction *>(QStringLiteral("settingsAction"))->trigger();
    };
    const auto scanned = [this] {
        control<QPushButton>("clearMusicButton")->click();
        ui.folders << rootText();
        clickScan();
        return musicRows();
    };
    const QString flacRow = musicRowsOf(scanned(), "Group  \\  Flac|");
    EXPECT_TRUE(flacRow.startsWith("Group  \\  Flac|15,0|flac ")) << flacRow.toStdString();
    EXPECT_TRUE(flacRow.endsWith("|Rock|UK")) << flacRow.toStdString();
    setBox(false);
    EXPECT_EQ(scanned(), (QStringList{"Group  \\  Flac|15,0|-|-|-", "Group  \\  Mp3|15,0|192|Pop|-"}));
    setBox(true);
    EXPECT_EQ(musicRowsOf(scanned(), "Group  \\  Flac|"), flacRow);
}
