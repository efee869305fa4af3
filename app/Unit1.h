#pragma once
// The main window: the music and video lists on two pages, the buttons under each list, the
// menu bar, the status and progress bars. It owns the run state and the settings-file object
// that every command works with. Handlers of other subsystems live in Unit1Scan.cpp,
// Unit1Video.cpp, Unit1Export.cpp and Unit1Base.cpp.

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

class TForm2;
class TForm3;
class TForm4;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    using Handler = void (TForm1::*)();

    explicit TForm1(const QString &settingsPath = settings::SettingsFile::defaultPath(), QWidget *parent = nullptr);
    ~TForm1() override;

    // Creates the hidden dialogs in their order: settings, testers', base fill.
    void createDialogs();

    // "Quelmoro 0.981" and the author credit: at start, and after clearing a list (eleven dots).
    static QString startCaption();
    static QString clearedCaption();

    // Operations the commands use.
    void setMusicButtonsEnabled(bool enabled); // Button1, Button6, Button8, Button11 together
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

    TForm2 *settingsDialog() const { return Form2; }
    TForm3 *testersDialog() const { return Form3; }
    TForm4 *fillDialog() const { return Form4; }

    // A long command (scan, clip list, base fill) holds one of these while it runs; it starts with
    // the stop flag cleared and reads progress().stopRequested() after each message point.
    // Meanwhile the commands that change the lists are refused, except `handler` itself, which is
    // called again so that it can request the stop (progress().requestStop()); the Delete key,
    // header clicks, in-place editing and the menu items that change the music list are off.
    // Closing the window requests the stop, and the window closes once the command has returned.
    class LongCommand {
    public:
        LongCommand(TForm1 &form, Handler handler);
        ~LongCommand();
        LongCommand(const LongCommand &) = delete;
        LongCommand &operator=(const LongCommand &) = delete;

    private:
        TForm1 &form_;
        Handler previous_;
    };
    bool longCommandRunning() const { return runningCommand_ != nullptr; }

public slots:
    // First activation only: loads the run state and the options.
    void FormActivate();

    void Button4Click();  // music scan
    void Button1Click();  // clear music
    void Button6Click();  // music HTML
    void Button8Click();  // music text
    void Button11Click(); // music workbook
    void Button9Click();  // clip list, behind Button3
    void Button5Click();  // clear video
    void Button12Click(); // video HTML
    void Button10Click(); // video text
    void Button7Click();  // video workbook
    void N3Click();       // settings dialog
    void N4Click();       // exit
    void N5Click();       // testers' dialog
    void N15Click();      // year column
    void N9Click();       // save groups and genres to the base
    void N10Click();      // fill genre where missing
    void N11Click();      // save groups and countries to the base
    void N12Click();      // fill country where missing
    void N13Click();      // fill every genre
    void N14Click();      // fill every country

    void YearInColumn();
    void ListView1ColumnClick(int column);

public:
    // The controls, by their names.
    QMenu *N2 = nullptr;
    QMenu *N6 = nullptr;
    QMenu *N8 = nullptr;
    QAction *N5 = nullptr, *N4 = nullptr;
    QAction *dxBarButton1 = nullptr, *N15 = nullptr, *N7 = nullptr, *html1 = nullptr, *N3 = nullptr;
    QAction *N10 = nullptr, *N13 = nullptr, *N12 = nullptr, *N14 = nullptr, *N9 = nullptr, *N11 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr;
    QTableView *ListView1 = nullptr, *ListView2 = nullptr;
    QPushButton *Button4 = nullptr, *Button1 = nullptr, *Button6 = nullptr, *Button8 = nullptr, *Button11 = nullptr;
    QPushButton *Button3 = nullptr, *Button5 = nullptr, *Button12 = nullptr, *Button10 = nullptr, *Button7 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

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
    void applyColumnWidths(QTableView *view, const core::RowListModel &model);
    void FormCloseQuery();
    void deleteSelectedRow(QTableView *view, core::RowListModel &model);
    void placeProgressBar();
    void longCommandChanged();
    void createFillDialog(); // Unit1Base.cpp

    settings::SettingsFile settings_;
    core::RowListModel *musicModel_ = nullptr;
    core::RowListModel *videoModel_ = nullptr;
    QLabel *statusPanel1_ = nullptr;
    QLabel *statusPanel2_ = nullptr;
    std::unique_ptr<WindowProgress> progress_;

    QString musicRoot_;
    QString videoFolder_;
    QString testersFlag_ = QStringLiteral("0");

    TForm2 *Form2 = nullptr;
    TForm3 *Form3 = nullptr;
    TForm4 *Form4 = nullptr;

    bool activated_ = false;
    Handler runningCommand_ = nullptr;
    bool closePending_ = false;
};

} // namespace app
