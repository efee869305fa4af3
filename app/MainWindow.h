#pragma once
// The main window: the music and video lists on two pages, the buttons under each list, the
// menu bar, the status and progress bars. It owns the run state and the settings-file object
// that every command works with. Handlers of other subsystems live in MainWindowScan.cpp,
// MainWindowVideo.cpp, MainWindowExport.cpp and MainWindowBase.cpp.

#include "app/WindowProgress.h"
#include "core/RowListModel.h"
#include "settings/SettingsFile.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QWidget;

namespace app {

class ColumnLayout;
class SettingsDialog;
class TestersDialog;
class BaseFillDialog;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using Handler = void (MainWindow::*)();

    explicit MainWindow(const QString &settingsPath = settings::SettingsFile::defaultPath(), QWidget *parent = nullptr);
    ~MainWindow() override;

    // Creates the hidden dialogs in their order: settings, testers', base fill.
    void createDialogs();

    // "Quelmoro 0.981" and the author credit: at start, and after clearing a list (eleven dots).
    static QString startCaption();
    static QString clearedCaption();
    // "Справка → О программе": name, version, what it is, the credit and the licence.
    static QString aboutText();

    // Operations the commands use.
    // The music page's buttons but the scan's own, together.
    void setMusicButtonsEnabled(bool enabled);
    void setCaption(const QString &text);      // the window caption (statistics)
    QString statusText() const;                // the second status-bar panel
    void setStatusText(const QString &text);
    void setProgressMaximum(int maximum);
    void setProgressPosition(int position);
    WindowProgress &progress() { return *progress_; }
    core::RowListModel &musicList() { return *musicModel_; }
    core::RowListModel &videoList() { return *videoModel_; }
    void selectMusicPage();
    void selectVideoPage();

    // Run state.
    const QString &musicRoot() const { return musicRoot_; }
    void setMusicRoot(const QString &folder) { musicRoot_ = folder; }
    const QString &videoFolder() const { return videoFolder_; }
    void setVideoFolder(const QString &folder) { videoFolder_ = folder; }
    const QString &testersFlag() const { return testersFlag_; }
    bool upperCaseOption() const;
    bool boldOption() const;
    bool yearOption() const;
    bool artistFromTagsOption() const;
    int sortColumn() const { return musicModel_->sortColumn(); }
    settings::SettingsFile &settings() { return settings_; }

    SettingsDialog *settingsDialog() const { return settingsDialog_; }
    TestersDialog *testersDialog() const { return testersDialog_; }
    BaseFillDialog *fillDialog() const { return fillDialog_; }

    // A long command (scan, clip list, base fill) holds one of these while it runs; it starts with
    // the stop flag cleared and reads progress().stopRequested() after each message point.
    // Meanwhile the commands that change the lists are refused, except `handler` itself, which is
    // called again so that it can request the stop (progress().requestStop()); the Delete key,
    // header clicks, in-place editing and the menu items that change the music list are off.
    // Closing the window requests the stop, and the window closes once the command has returned.
    class LongCommand {
    public:
        LongCommand(MainWindow &form, Handler handler);
        ~LongCommand();
        LongCommand(const LongCommand &) = delete;
        LongCommand &operator=(const LongCommand &) = delete;

    private:
        MainWindow &form_;
        Handler previous_;
    };
    bool longCommandRunning() const { return runningCommand_ != nullptr; }

public slots:
    // First activation only: loads the run state and the options.
    void loadRunState();

    // The music scan, or while it runs, the request to stop it.
    void addMusicCollection();
    void clearMusicList();
    void saveMusicHtml();
    void saveMusicText();
    void exportMusicWorkbook();
    void addClips();
    void clearVideoList();
    void saveVideoHtml();
    void saveVideoText();
    void exportVideoWorkbook();
    void showSettingsDialog();
    void showAbout();
    void exitProgram();
    void showTestersDialog();
    void toggleYearColumn();
    void saveGenreBase();
    void fillMissingGenres();
    void saveCountryBase();
    void fillMissingCountries();
    void fillAllGenres();
    void fillAllCountries();

    void switchYearColumn();
    void sortMusicListBy(int column);

public:
    // The controls; each has its member's name as object name, the status bar "statusBar".
    QMenu *fileMenu = nullptr;
    QMenu *settingsMenu = nullptr;
    QMenu *baseMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QAction *aboutAction = nullptr;
    QAction *testersAction = nullptr, *exitAction = nullptr;
    QAction *artistFromTagsAction = nullptr, *yearColumnAction = nullptr, *upperCaseAction = nullptr;
    QAction *boldAction = nullptr, *settingsAction = nullptr;
    QAction *fillMissingGenresAction = nullptr, *fillAllGenresAction = nullptr;
    QAction *fillMissingCountriesAction = nullptr, *fillAllCountriesAction = nullptr;
    QAction *saveGenreBaseAction = nullptr, *saveCountryBaseAction = nullptr;
    QTabWidget *pages = nullptr;
    QWidget *musicPage = nullptr, *videoPage = nullptr;
    QTableView *musicListView = nullptr, *videoListView = nullptr;
    QPushButton *addMusicButton = nullptr, *clearMusicButton = nullptr, *musicHtmlButton = nullptr;
    QPushButton *musicTextButton = nullptr, *musicWorkbookButton = nullptr;
    QPushButton *addClipsButton = nullptr, *clearVideoButton = nullptr, *videoHtmlButton = nullptr;
    QPushButton *videoTextButton = nullptr, *videoWorkbookButton = nullptr;
    QStatusBar *windowStatusBar = nullptr;
    QProgressBar *progressBar = nullptr;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenus();
    QWidget *createPage(QTableView *&view, core::RowListModel *model, const QString &name);
    QPushButton *createButton(QWidget *strip, const QString &name, const QString &caption, const QString &hint,
                              QRect geometry, Handler handler, bool changesLists);
    void connectCommand(QAction *action, Handler handler, bool changesLists);
    void runCommand(Handler handler, bool changesLists);
    void showError(const QString &message);
    void saveRunState();
    void saveColumnWidths(const settings::Setting &key, const ColumnLayout &columns);
    void deleteSelectedRow(QTableView *view, core::RowListModel &model);
    void placeProgressBar();
    void longCommandChanged();
    void createFillDialog(); // MainWindowBase.cpp

    settings::SettingsFile settings_;
    core::RowListModel *musicModel_ = nullptr;
    core::RowListModel *videoModel_ = nullptr;
    ColumnLayout *musicColumns_ = nullptr;
    ColumnLayout *videoColumns_ = nullptr;
    QLabel *progressPanel_ = nullptr;
    QLabel *statusPanel_ = nullptr;
    std::unique_ptr<WindowProgress> progress_;

    QString musicRoot_;
    QString videoFolder_;
    QString testersFlag_ = QStringLiteral("0");

    SettingsDialog *settingsDialog_ = nullptr;
    TestersDialog *testersDialog_ = nullptr;
    BaseFillDialog *fillDialog_ = nullptr;

    bool activated_ = false;
    Handler runningCommand_ = nullptr;
    bool closePending_ = false;
};

} // namespace app
