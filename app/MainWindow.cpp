#include "app/MainWindow.h"

#include "app/ColumnLayout.h"
#include "app/ListLook.h"
#include "app/Placement.h"
#include "app/Ui.h"
#include "app/SettingsDialog.h"
#include "app/TestersDialog.h"
#include "core/Errors.h"
#include "scan/AlbumScan.h"
#include "settings/Keys.h"
#include "settings/StoredFolder.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

const QString kTitle = QStringLiteral("Quelmoro");
const QString kCredit = QStringLiteral("© авторы Quelmoro");
const QString kScanCaption = QStringLiteral("Создать лист с mp3 коллекцией");
const QString kYearCaption = core::RowListModel::yearColumn().caption;
const QString kAlbumsCaptionStart = QStringLiteral("Альбомов: ");
const QString kClipsCaptionStart = QStringLiteral("В коллекции: ");

constexpr int kStripHeight = 94;
// The right column of buttons ends at 345; the same margin as on the left after it.
constexpr int kStripWidth = 353;
constexpr int kProgressLeft = 7;
constexpr QSize kProgressSize{144, 12};
constexpr int kFirstPanelWidth = 154;

const QAbstractItemView::EditTriggers kEditTriggers =
    QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed;

} // namespace

QString MainWindow::startCaption()
{
    return kTitle + u' ' + QStringLiteral(QUELMORO_VERSION) + u' ' + kCredit;
}

QString MainWindow::clearedCaption()
{
    return kTitle + u' ' + QStringLiteral(QUELMORO_VERSION) + QString(11, u'.') + kCredit;
}

MainWindow::MainWindow(const QString &settingsPath, QWidget *parent)
    : QMainWindow(parent), settings_(settingsPath)
{
    setObjectName(QStringLiteral("mainWindow"));
    // The caption, then the settings file (opened by constructing settings_).
    setWindowTitle(startCaption());
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    musicModel_ = new core::RowListModel(core::RowListModel::musicColumns(), true, this);
    videoModel_ = new core::RowListModel(core::RowListModel::videoColumns(), false, this);

    createMenus();

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("centralPanel"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(0);

    pages = new QTabWidget(panel);
    pages->setObjectName(QStringLiteral("pages"));
    musicPage = createPage(musicListView, musicModel_, QStringLiteral("musicPage"));
    videoPage = createPage(videoListView, videoModel_, QStringLiteral("videoPage"));
    pages->addTab(musicPage, QStringLiteral("music"));
    pages->addTab(videoPage, QStringLiteral("video"));
    panelLayout->addWidget(pages, 1);

    QWidget *musicStrip = musicPage->findChild<QWidget *>(QStringLiteral("musicPageButtons"));
    addMusicButton = createButton(musicStrip, QStringLiteral("addMusicButton"), kScanCaption,
                                  QStringLiteral("Выводит на экран вашу коллекцию с музыкой (Стиль музыки берётся "
                                                 "из Тегов файла, поддерживается mp3 и wma формат)"),
                                  {8, 7, 185, 25}, &MainWindow::addMusicCollection, true);
    clearMusicButton = createButton(musicStrip, QStringLiteral("clearMusicButton"), QStringLiteral("Очистить music"),
                                    QStringLiteral("Очищает область таблицы"), {8, 35, 185, 25},
                                    &MainWindow::clearMusicList, true);
    musicHtmlButton = createButton(musicStrip, QStringLiteral("musicHtmlButton"), QStringLiteral("Сохранить в HTML"),
                                   QStringLiteral("Сохраняет сгенерированную коллекцию в HTML формате"),
                                   {234, 7, 111, 25}, &MainWindow::saveMusicHtml, false);
    musicTextButton = createButton(musicStrip, QStringLiteral("musicTextButton"), QStringLiteral("Сохранить в TXT"),
                                   QStringLiteral("Сохраняет сгенерированную коллекцию в TXT формате"),
                                   {234, 35, 111, 25}, &MainWindow::saveMusicText, false);
    musicWorkbookButton = createButton(musicStrip, QStringLiteral("musicWorkbookButton"),
                                       QStringLiteral("Создать в EXCEL"),
                                       QStringLiteral("Помещает сгенерированную коллекцию в EXCEL файл"),
                                       {234, 63, 111, 25}, &MainWindow::exportMusicWorkbook, false);

    QWidget *videoStrip = videoPage->findChild<QWidget *>(QStringLiteral("videoPageButtons"));
    addClipsButton = createButton(videoStrip, QStringLiteral("addClipsButton"), QStringLiteral("Добавить Клипы"),
                                  QStringLiteral("Выводит на экран имена файлов котрые вы выбрали и их размер"),
                                  {8, 7, 185, 25}, &MainWindow::addClips, true);
    clearVideoButton = createButton(videoStrip, QStringLiteral("clearVideoButton"), QStringLiteral("Очистить video"),
                                    QStringLiteral("Очищает область таблицы"), {8, 35, 185, 25},
                                    &MainWindow::clearVideoList, true);
    videoHtmlButton = createButton(videoStrip, QStringLiteral("videoHtmlButton"), QStringLiteral("Сохранить в HTML"),
                                   QStringLiteral("Сохраняет сгенерированную коллекцию в HTML формате"),
                                   {234, 7, 111, 25}, &MainWindow::saveVideoHtml, false);
    videoTextButton = createButton(videoStrip, QStringLiteral("videoTextButton"), QStringLiteral("Сохранить в TXT"),
                                   QStringLiteral("Сохраняет сгенерированную коллекцию в TXT формате"),
                                   {234, 35, 111, 25}, &MainWindow::saveVideoText, false);
    videoWorkbookButton = createButton(videoStrip, QStringLiteral("videoWorkbookButton"),
                                       QStringLiteral("Создать в EXCEL"),
                                       QStringLiteral("Помещает сгенерированную коллекцию в EXCEL файл"),
                                       {234, 63, 111, 25}, &MainWindow::exportVideoWorkbook, false);

    windowStatusBar = new QStatusBar(panel);
    windowStatusBar->setObjectName(QStringLiteral("statusBar"));
    windowStatusBar->setSizeGripEnabled(false);
    progressPanel_ = new QLabel(windowStatusBar);
    progressPanel_->setObjectName(QStringLiteral("progressPanel"));
    progressPanel_->setFixedWidth(kFirstPanelWidth);
    statusPanel_ = new QLabel(windowStatusBar);
    statusPanel_->setObjectName(QStringLiteral("statusPanel"));
    for (QLabel *label : {progressPanel_, statusPanel_})
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    windowStatusBar->addWidget(progressPanel_);
    windowStatusBar->addWidget(statusPanel_, 1);
    panelLayout->addWidget(windowStatusBar);

    // The progress bar sits over the first status panel and follows it when the window is resized.
    progressBar = new QProgressBar(progressPanel_);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->resize(kProgressSize);
    progressPanel_->installEventFilter(this);
    progress_ = std::make_unique<WindowProgress>(*progressBar, [this](const QString &text) { setStatusText(text); });

    setCentralWidget(panel);

    // Client area 680 x 495 with the menu bar; the outer minimum 359 x 230 less a usual frame, or
    // what it takes to show every button under the lists and a row of the list, if more.
    resize(680, 495);
    setMinimumSize(minimumSizeHint().expandedTo(QSize(351, 196)));
    centreOnScreen(*this);
}

MainWindow::~MainWindow() = default;

void MainWindow::createDialogs()
{
    if (!settingsDialog_)
        settingsDialog_ = new SettingsDialog(settings_.path(), this);
    if (!testersDialog_)
        testersDialog_ = new TestersDialog(settings_.path(), this);
    createFillDialog();
}

void MainWindow::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));

    auto addItem = [this](QMenu *menu, const QString &name, const QString &caption, bool checkable) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        action->setCheckable(checkable);
        menu->addAction(action);
        return action;
    };

    // The menus open from the keyboard: Alt and the underlined letter, or F10 for the first one.
    fileMenu = bar->addMenu(QStringLiteral("&Файл"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    testersAction = addItem(fileMenu, QStringLiteral("testersAction"), QStringLiteral("Для тестеров"), false);
    testersAction->setEnabled(false);
    exitAction = addItem(fileMenu, QStringLiteral("exitAction"), QStringLiteral("Выход"), false);
    // Ctrl+Q as on every Linux desktop, whatever the platform theme maps the standard key to.
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    exitAction->setShortcutContext(Qt::ApplicationShortcut);

    settingsMenu = bar->addMenu(QStringLiteral("&Настройки"));
    settingsMenu->setObjectName(QStringLiteral("settingsMenu"));
    settingsMenu->setToolTipsVisible(true);
    artistFromTagsAction = addItem(settingsMenu, QStringLiteral("artistFromTagsAction"),
                                   QStringLiteral("Брать Артист / Альбом из тегов"), true);
    artistFromTagsAction->setToolTip(artistFromTagsAction->text());
    artistFromTagsAction->setStatusTip(artistFromTagsAction->text());
    yearColumnAction = addItem(settingsMenu, QStringLiteral("yearColumnAction"), QStringLiteral("Брать ГОД из тегов"),
                               true);
    upperCaseAction = addItem(settingsMenu, QStringLiteral("upperCaseAction"),
                              QStringLiteral("Названия групп БОЛЬШИМИ буквами"), true);
    boldAction = addItem(settingsMenu, QStringLiteral("boldAction"),
                         QStringLiteral("Названия групп ЖИРНЫМ шрифтом (только для html)"), true);
    settingsAction = addItem(settingsMenu, QStringLiteral("settingsAction"), QStringLiteral("Настройки"), false);

    baseMenu = bar->addMenu(QStringLiteral("&База данных"));
    baseMenu->setObjectName(QStringLiteral("baseMenu"));
    fillMissingGenresAction = addItem(baseMenu, QStringLiteral("fillMissingGenresAction"),
                                      QStringLiteral("Заполнить Жанр из базы (только где он не прописан)"), false);
    fillAllGenresAction = addItem(baseMenu, QStringLiteral("fillAllGenresAction"),
                                  QStringLiteral("Заполнить Жанр из базы (даже если он прописан)"), false);
    fillMissingCountriesAction = addItem(baseMenu, QStringLiteral("fillMissingCountriesAction"),
                                         QStringLiteral("Заполнить Страну из базы (только где она не прописана)"),
                                         false);
    fillAllCountriesAction = addItem(baseMenu, QStringLiteral("fillAllCountriesAction"),
                                     QStringLiteral("Заполнить Страну из базы (даже если она прописана)"), false);
    saveGenreBaseAction = addItem(baseMenu, QStringLiteral("saveGenreBaseAction"),
                                  QStringLiteral("Сохранить в базу Группы\\Жанры"), false);
    saveCountryBaseAction = addItem(baseMenu, QStringLiteral("saveCountryBaseAction"),
                                    QStringLiteral("Сохранить в базу Группы\\Страны"), false);

    helpMenu = bar->addMenu(QStringLiteral("&Справка"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    aboutAction = addItem(helpMenu, QStringLiteral("aboutAction"), QStringLiteral("О программе"), false);
    connectCommand(aboutAction, &MainWindow::showAbout, false);

    auto *openFirstMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(openFirstMenu, &QShortcut::activated, this, [this] {
        menuBar()->setActiveAction(fileMenu->menuAction());
    });

    connectCommand(testersAction, &MainWindow::showTestersDialog, false);
    connectCommand(exitAction, &MainWindow::exitProgram, false);
    connectCommand(yearColumnAction, &MainWindow::toggleYearColumn, true);
    connectCommand(settingsAction, &MainWindow::showSettingsDialog, false);
    connectCommand(fillMissingGenresAction, &MainWindow::fillMissingGenres, true);
    connectCommand(fillAllGenresAction, &MainWindow::fillAllGenres, true);
    connectCommand(fillMissingCountriesAction, &MainWindow::fillMissingCountries, true);
    connectCommand(fillAllCountriesAction, &MainWindow::fillAllCountries, true);
    connectCommand(saveGenreBaseAction, &MainWindow::saveGenreBase, false);
    connectCommand(saveCountryBaseAction, &MainWindow::saveCountryBase, false);
}

QWidget *MainWindow::createPage(QTableView *&view, core::RowListModel *model, const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    view = new QTableView(page);
    view->setObjectName(name == QStringLiteral("musicPage") ? QStringLiteral("musicListView")
                                                            : QStringLiteral("videoListView"));
    view->setModel(model);
    view->setShowGrid(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(kEditTriggers);
    view->setSortingEnabled(false);
    view->setWordWrap(false);
    // Tab goes on to the buttons; the arrow keys move inside the list.
    view->setTabKeyNavigation(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setHighlightSections(false);
    // The platform theme gives headers a larger font of their own; keep the window's.
    view->horizontalHeader()->setFont(font());
    view->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    view->horizontalHeader()->setSectionsClickable(true);
    showCutTextsWhole(*view);
    view->installEventFilter(this);
    layout->addWidget(view, 1);

    auto *strip = new QWidget(page);
    strip->setObjectName(name + QStringLiteral("Buttons"));
    strip->setFixedHeight(kStripHeight);
    strip->setMinimumWidth(kStripWidth);
    layout->addWidget(strip);

    if (model == musicModel_) {
        view->horizontalHeader()->setSortIndicatorShown(true);
        view->horizontalHeader()->setSortIndicator(model->sortColumn(), Qt::AscendingOrder);
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainWindow::sortMusicListBy);
        // The header moves its arrow with inserted and removed columns, while the sort column
        // counts shown columns: after every change of the list the arrow is put back on the
        // column the rows are ordered by.
        const auto showSortColumn = [this] {
            musicListView->horizontalHeader()->setSortIndicator(musicModel_->sortColumn(), Qt::AscendingOrder);
        };
        connect(model, &QAbstractItemModel::layoutChanged, this, showSortColumn);
        connect(model, &QAbstractItemModel::modelReset, this, showSortColumn);
        connect(model, &QAbstractItemModel::columnsInserted, this, showSortColumn);
        connect(model, &QAbstractItemModel::columnsRemoved, this, showSortColumn);
        connect(model, &QAbstractItemModel::rowsRemoved, this, showSortColumn);
        // Measured with the sort arrow the header now shows.
        musicColumns_ = ColumnLayout::forMusicList(*view, *model);
    } else {
        videoColumns_ = ColumnLayout::forVideoList(*view, *model);
    }
    return page;
}

QPushButton *MainWindow::createButton(QWidget *strip, const QString &name, const QString &caption, const QString &hint,
                                      QRect geometry, Handler handler, bool changesLists)
{
    auto *button = new QPushButton(caption, strip);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setGeometry(geometry);
    connect(button, &QPushButton::clicked, this, [this, handler, changesLists] { runCommand(handler, changesLists); });
    return button;
}

void MainWindow::connectCommand(QAction *action, Handler handler, bool changesLists)
{
    connect(action, &QAction::triggered, this, [this, handler, changesLists] { runCommand(handler, changesLists); });
}

void MainWindow::runCommand(Handler handler, bool changesLists)
{
    // A command that changes the lists would pull rows from under a long command that is
    // filling them; only the long command's own handler gets through, to request its stop.
    if (changesLists && runningCommand_ && handler != runningCommand_)
        return;
    runShowingErrors(this, [this, handler] { (this->*handler)(); });
}

void MainWindow::showError(const QString &message)
{
    Ui::current().critical(this, message);
}

// --- Operations for the commands ---

void MainWindow::setMusicButtonsEnabled(bool enabled)
{
    for (QPushButton *button : {clearMusicButton, musicHtmlButton, musicTextButton, musicWorkbookButton})
        button->setEnabled(enabled);
}

void MainWindow::setCaption(const QString &text)
{
    setWindowTitle(text);
}

QString MainWindow::statusText() const
{
    return statusPanel_->text();
}

void MainWindow::setStatusText(const QString &text)
{
    statusPanel_->setText(text);
}

void MainWindow::setProgressMaximum(int maximum)
{
    progress_->setMaximum(maximum);
}

void MainWindow::setProgressPosition(int position)
{
    progress_->setPosition(position);
}

void MainWindow::selectMusicPage()
{
    pages->setCurrentWidget(musicPage);
}

void MainWindow::selectVideoPage()
{
    pages->setCurrentWidget(videoPage);
}

bool MainWindow::upperCaseOption() const
{
    return upperCaseAction->isChecked();
}

bool MainWindow::boldOption() const
{
    return boldAction->isChecked();
}

bool MainWindow::yearOption() const
{
    return yearColumnAction->isChecked();
}

bool MainWindow::artistFromTagsOption() const
{
    return artistFromTagsAction->isChecked();
}

// --- Long commands ---

MainWindow::LongCommand::LongCommand(MainWindow &form, Handler handler) : form_(form), previous_(form.runningCommand_)
{
    form_.runningCommand_ = handler;
    form_.progress_->clearStop();
    form_.longCommandChanged();
}

MainWindow::LongCommand::~LongCommand()
{
    form_.runningCommand_ = previous_;
    form_.longCommandChanged();
    if (!form_.runningCommand_ && form_.closePending_) {
        // Close once the handler has returned, not from inside it.
        form_.closePending_ = false;
        QTimer::singleShot(0, &form_, [form = &form_] { form->close(); });
    }
}

void MainWindow::longCommandChanged()
{
    const bool idle = !longCommandRunning();
    for (QAction *action : {yearColumnAction, saveGenreBaseAction, fillMissingGenresAction, saveCountryBaseAction,
                            fillMissingCountriesAction, fillAllGenresAction, fillAllCountriesAction})
        action->setEnabled(idle);
    for (QTableView *view : {musicListView, videoListView})
        view->setEditTriggers(idle ? kEditTriggers : QAbstractItemView::NoEditTriggers);
}

// --- Events ---

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        loadRunState();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Without a window manager the window may never become active; load at the first shown
    // moment all the same, or closing would write the unloaded options over the stored ones.
    if (!activated_)
        QTimer::singleShot(0, this, &MainWindow::loadRunState);
}

void MainWindow::loadRunState()
{
    if (activated_)
        return;
    activated_ = true;

    musicRoot_ = settings::readFolder(settings_, settings::kMusicRootKeys);
    videoFolder_ = settings::readFolder(settings_, settings::kVideoFolderKeys);
    testersFlag_ = settings_.read(settings::kTestersFlag);
    upperCaseAction->setChecked(settings_.readBool(settings::kUpperCase));
    const bool year = settings_.readBool(settings::kYearInColumn);
    yearColumnAction->setChecked(year);
    if (year && musicModel_->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString() != kYearCaption)
        switchYearColumn();
    boldAction->setChecked(settings_.readBool(settings::kBoldFont));
    if (testersFlag_ == QStringLiteral("1"))
        testersAction->setEnabled(true);
    artistFromTagsAction->setChecked(settings_.readBool(settings::kArtistFromTags));
    // A stored line that does not fit the list leaves the widths as they start.
    musicColumns_->restoreWidths(settings_.read(settings::kMusicColumnWidths));
    videoColumns_->restoreWidths(settings_.read(settings::kVideoColumnWidths));
    selectMusicPage();
    // Options read from a file that cannot be read are the defaults; the file itself is left as
    // it is (every write to it is refused), and the user learns why before choosing anything.
    if (const QString reason = settings_.unreadableReason(); !reason.isEmpty())
        showError(QStringLiteral("Не удаётся прочитать файл \"%1\": %2. Настройки взяты по умолчанию, "
                                 "файл не будет изменён.")
                      .arg(QDir::toNativeSeparators(settings_.path()), reason));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (longCommandRunning()) {
        // Stop the running command first; it returns at its next message point and the
        // window closes then, so no list or file is left half made.
        progress_->requestStop();
        closePending_ = true;
        event->ignore();
        return;
    }
    if (activated_)
        saveRunState();
    event->accept();
}

// Writes the options and the two folders. A refused write is shown, and the window still closes:
// the user asked to quit, and the file keeps what it had.
void MainWindow::saveRunState()
{
    try {
        settings_.writeBool(settings::kUpperCase, upperCaseAction->isChecked());
        settings_.writeBool(settings::kBoldFont, boldAction->isChecked());
        settings_.writeBool(settings::kYearInColumn, yearColumnAction->isChecked());
        settings_.writeBool(settings::kArtistFromTags, artistFromTagsAction->isChecked());
        settings::writeFolder(settings_, settings::kMusicRootKeys, musicRoot_);
        settings::writeFolder(settings_, settings::kVideoFolderKeys, videoFolder_);
        saveColumnWidths(settings::kMusicColumnWidths, *musicColumns_);
        saveColumnWidths(settings::kVideoColumnWidths, *videoColumns_);
    } catch (const core::CommandError &error) {
        showError(error.message());
    }
}

// Widths nobody changed are not written, so a set.ini without them keeps following the defaults.
void MainWindow::saveColumnWidths(const settings::Setting &key, const ColumnLayout &columns)
{
    if (columns.changedFromDefaults() || !settings_.read(key).isEmpty())
        settings_.write(key, columns.storedWidths());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeProgressBar();
}

// The bar keeps its place inside the first status panel, vertically centred,
// with its left edge at 7 from the window's.
void MainWindow::placeProgressBar()
{
    const int panelLeft = progressPanel_->mapTo(this, QPoint(0, 0)).x();
    const int left = std::clamp(kProgressLeft - panelLeft, 0,
                                std::max(0, progressPanel_->width() - kProgressSize.width()));
    progressBar->move(left, std::max(0, (progressPanel_->height() - kProgressSize.height()) / 2));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == progressPanel_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeProgressBar();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // The list that has the focus loses its selected row; the key goes on.
        if (!longCommandRunning()) {
            if (watched == musicListView)
                deleteSelectedRow(musicListView, *musicModel_);
            else if (watched == videoListView)
                deleteSelectedRow(videoListView, *videoModel_);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::deleteSelectedRow(QTableView *view, core::RowListModel &model)
{
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    const int index = selected.isEmpty() ? -1 : selected.first().row();
    if (index < 0)
        return;
    model.removeRowAt(index);
    // A caption counting the rows counts them again.
    const QString title = windowTitle();
    if (&model == musicModel_ && title.startsWith(kAlbumsCaptionStart) && testersFlag_ == QLatin1String("1")) {
        // The testers' counters too, over the rows left, as the scan counts them.
        setWindowTitle(scan::albumsCaption(model.size(), scan::countMarkedAlbums(model)));
    } else if (&model == musicModel_ && title.startsWith(kAlbumsCaptionStart)) {
        qsizetype end = kAlbumsCaptionStart.size();
        while (end < title.size() && title[end].isDigit())
            ++end;
        setWindowTitle(kAlbumsCaptionStart + QString::number(model.size()) + title.mid(end));
    } else if (&model == videoModel_ && windowTitle().startsWith(kClipsCaptionStart))
        setWindowTitle(kClipsCaptionStart + QString::number(model.size()) + QStringLiteral(" позиций"));
    setStatusText(QString());
    const int next = index < model.size() ? index : index - 1;
    if (next >= 0)
        view->selectRow(next);
    else
        view->clearSelection();
}

// --- Handlers of this window ---

void MainWindow::clearMusicList()
{
    musicModel_->clear();
    addMusicButton->setText(kScanCaption);
    setWindowTitle(clearedCaption());
    // What the status said of the rows is no longer true.
    setStatusText(QString());
}

void MainWindow::clearVideoList()
{
    videoModel_->clear();
    setWindowTitle(clearedCaption());
    setStatusText(QString());
}

QString MainWindow::aboutText()
{
    return kTitle + u' ' + QStringLiteral(QUELMORO_VERSION) +
           QStringLiteral("\n\nКаталог музыкальной коллекции и коллекции видео.\n\n") + kCredit +
           QStringLiteral(".\nСвободная программа: её можно распространять и изменять на условиях GNU General "
                          "Public License версии 3 или (по вашему выбору) любой более поздней версии "
                          "(GPL-3.0-or-later). Она распространяется без каких-либо гарантий.");
}

void MainWindow::showAbout()
{
    Ui::current().information(this, aboutText());
}

void MainWindow::showSettingsDialog()
{
    if (settingsDialog_)
        Ui::current().exec(*settingsDialog_);
}

void MainWindow::exitProgram()
{
    close();
}

void MainWindow::showTestersDialog()
{
    if (testersDialog_)
        Ui::current().exec(*testersDialog_);
}

void MainWindow::toggleYearColumn()
{
    switchYearColumn();
}

void MainWindow::switchYearColumn()
{
    // A new column is not part of the selected rows' selection: the rows are selected whole
    // again afterwards, so the highlight and Delete keep to the rows the user chose.
    QList<QPersistentModelIndex> selected;
    for (const QModelIndex &row : musicListView->selectionModel()->selectedRows())
        selected.append(row);
    // Every column keeps its width, also one the user has changed (the column layout holds them).
    if (musicModel_->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString() != kYearCaption) {
        musicModel_->insertColumnAt(1, core::RowListModel::yearColumn());
        yearColumnAction->setChecked(true);
    } else {
        musicModel_->removeColumnAt(1);
        yearColumnAction->setChecked(false);
    }
    // The sort column counts shown columns, so it now shows another cell; sort by it again so
    // that rows added later still find their place.
    musicModel_->sortBy(musicModel_->sortColumn());
    QItemSelection rows;
    for (const QPersistentModelIndex &row : selected)
        if (row.isValid())
            rows.select(row, row);
    if (!rows.isEmpty())
        musicListView->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    musicListView->viewport()->update();
}

void MainWindow::sortMusicListBy(int column)
{
    if (!longCommandRunning())
        musicModel_->sortBy(column);
    // The list is only ever in ascending order; the header's own click turned the arrow round.
    musicListView->horizontalHeader()->setSortIndicator(musicModel_->sortColumn(), Qt::AscendingOrder);
}

} // namespace app
