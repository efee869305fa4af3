#include "app/Unit1.h"

#include "app/ListLook.h"
#include "app/Placement.h"
#include "app/Ui.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "core/Errors.h"
#include "settings/Keys.h"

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

constexpr int kStripHeight = 94;
// The right column of buttons ends at 345; the same margin as on the left after it.
constexpr int kStripWidth = 353;
constexpr int kProgressLeft = 7;
constexpr QSize kProgressSize{144, 12};
constexpr int kFirstPanelWidth = 154;

const QAbstractItemView::EditTriggers kEditTriggers =
    QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed;

} // namespace

QString TForm1::startCaption()
{
    return kTitle + u' ' + QStringLiteral(QUELMORO_VERSION) + u' ' + kCredit;
}

QString TForm1::clearedCaption()
{
    return kTitle + u' ' + QStringLiteral(QUELMORO_VERSION) + QString(11, u'.') + kCredit;
}

TForm1::TForm1(const QString &settingsPath, QWidget *parent)
    : QMainWindow(parent), settings_(settingsPath)
{
    setObjectName(QStringLiteral("Form1"));
    // FormCreate: the caption, then the settings file (opened by constructing settings_).
    setWindowTitle(startCaption());
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    musicModel_ = new core::RowListModel(core::RowListModel::musicColumns(), true, this);
    videoModel_ = new core::RowListModel(core::RowListModel::videoColumns(), false, this);

    createMenus();

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(0);

    PageControl1 = new QTabWidget(panel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = createPage(ListView1, musicModel_, QStringLiteral("TabSheet1"));
    TabSheet2 = createPage(ListView2, videoModel_, QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("music"));
    PageControl1->addTab(TabSheet2, QStringLiteral("video"));
    panelLayout->addWidget(PageControl1, 1);

    QWidget *musicStrip = TabSheet1->findChild<QWidget *>(QStringLiteral("TabSheet1Buttons"));
    Button4 = createButton(musicStrip, QStringLiteral("Button4"), kScanCaption,
                           QStringLiteral("Выводит на экран вашу коллекцию с музыкой (Стиль музыки берётся из Тегов "
                                          "файла, поддерживается mp3 и wma формат)"),
                           {8, 7, 185, 25}, &TForm1::Button4Click, true);
    Button1 = createButton(musicStrip, QStringLiteral("Button1"), QStringLiteral("Очистить music"),
                           QStringLiteral("Очищает область таблицы"), {8, 35, 185, 25}, &TForm1::Button1Click, true);
    Button6 = createButton(musicStrip, QStringLiteral("Button6"), QStringLiteral("Сохранить в HTML"),
                           QStringLiteral("Сохраняет сгенерированную коллекцию в HTML формате"), {234, 7, 111, 25},
                           &TForm1::Button6Click, false);
    Button8 = createButton(musicStrip, QStringLiteral("Button8"), QStringLiteral("Сохранить в TXT"),
                           QStringLiteral("Сохраняет сгенерированную коллекцию в TXT формате"), {234, 35, 111, 25},
                           &TForm1::Button8Click, false);
    Button11 = createButton(musicStrip, QStringLiteral("Button11"), QStringLiteral("Создать в EXCEL"),
                            QStringLiteral("Помещает сгенерированную коллекцию в EXCEL файл"), {234, 63, 111, 25},
                            &TForm1::Button11Click, false);

    QWidget *videoStrip = TabSheet2->findChild<QWidget *>(QStringLiteral("TabSheet2Buttons"));
    Button3 = createButton(videoStrip, QStringLiteral("Button3"), QStringLiteral("Добавить Клипы"),
                           QStringLiteral("Выводит на экран имена файлов котрые вы выбрали и их размер"),
                           {8, 7, 185, 25}, &TForm1::Button9Click, true);
    Button5 = createButton(videoStrip, QStringLiteral("Button5"), QStringLiteral("Очистить video"),
                           QStringLiteral("Очищает область таблицы"), {8, 35, 185, 25}, &TForm1::Button5Click, true);
    Button12 = createButton(videoStrip, QStringLiteral("Button12"), QStringLiteral("Сохранить в HTML"),
                            QStringLiteral("Сохраняет сгенерированную коллекцию в HTML формате"), {234, 7, 111, 25},
                            &TForm1::Button12Click, false);
    Button10 = createButton(videoStrip, QStringLiteral("Button10"), QStringLiteral("Сохранить в TXT"),
                            QStringLiteral("Сохраняет сгенерированную коллекцию в TXT формате"), {234, 35, 111, 25},
                            &TForm1::Button10Click, false);
    Button7 = createButton(videoStrip, QStringLiteral("Button7"), QStringLiteral("Создать в EXCEL"),
                           QStringLiteral("Помещает сгенерированную коллекцию в EXCEL файл"), {234, 63, 111, 25},
                           &TForm1::Button7Click, false);

    StatusBar1 = new QStatusBar(panel);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    statusPanel1_ = new QLabel(StatusBar1);
    statusPanel1_->setObjectName(QStringLiteral("StatusBar1Panel1"));
    statusPanel1_->setFixedWidth(kFirstPanelWidth);
    statusPanel2_ = new QLabel(StatusBar1);
    statusPanel2_->setObjectName(QStringLiteral("StatusBar1Panel2"));
    for (QLabel *label : {statusPanel1_, statusPanel2_})
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    StatusBar1->addWidget(statusPanel1_);
    StatusBar1->addWidget(statusPanel2_, 1);
    panelLayout->addWidget(StatusBar1);

    // The progress bar sits over the first status panel and follows it when the window is resized.
    ProgressBar1 = new QProgressBar(statusPanel1_);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->resize(kProgressSize);
    statusPanel1_->installEventFilter(this);
    progress_ = std::make_unique<WindowProgress>(*ProgressBar1, [this](const QString &text) { setStatusText(text); });

    setCentralWidget(panel);

    // Client area 680 x 495 with the menu bar; the outer minimum 359 x 230 less a usual frame, or
    // what it takes to show every button under the lists and a row of the list, if more.
    resize(680, 495);
    setMinimumSize(minimumSizeHint().expandedTo(QSize(351, 196)));
    centreOnScreen(*this);
}

TForm1::~TForm1() = default;

void TForm1::createDialogs()
{
    if (!Form2)
        Form2 = new TForm2(settings_.path(), this);
    if (!Form3)
        Form3 = new TForm3(settings_.path(), this);
    createFillDialog();
}

void TForm1::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("dxBarManager1"));

    auto addItem = [this](QMenu *menu, const QString &name, const QString &caption, bool checkable) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        action->setCheckable(checkable);
        menu->addAction(action);
        return action;
    };

    // The menus open from the keyboard: Alt and the underlined letter, or F10 for the first one.
    N2 = bar->addMenu(QStringLiteral("&Файл"));
    N2->setObjectName(QStringLiteral("N2"));
    N5 = addItem(N2, QStringLiteral("N5"), QStringLiteral("Для тестеров"), false);
    N5->setEnabled(false);
    N4 = addItem(N2, QStringLiteral("N4"), QStringLiteral("Выход"), false);

    N6 = bar->addMenu(QStringLiteral("&Настройки"));
    N6->setObjectName(QStringLiteral("N6"));
    N6->setToolTipsVisible(true);
    dxBarButton1 = addItem(N6, QStringLiteral("dxBarButton1"), QStringLiteral("Брать Артист / Альбом из тегов"), true);
    dxBarButton1->setToolTip(dxBarButton1->text());
    dxBarButton1->setStatusTip(dxBarButton1->text());
    N15 = addItem(N6, QStringLiteral("N15"), QStringLiteral("Брать ГОД из тегов"), true);
    N7 = addItem(N6, QStringLiteral("N7"), QStringLiteral("Названия групп БОЛЬШИМИ буквами"), true);
    html1 = addItem(N6, QStringLiteral("html1"), QStringLiteral("Названия групп ЖИРНЫМ шрифтом (только для html)"),
                    true);
    N3 = addItem(N6, QStringLiteral("N3"), QStringLiteral("Настройки"), false);

    N8 = bar->addMenu(QStringLiteral("&База данных"));
    N8->setObjectName(QStringLiteral("N8"));
    N10 = addItem(N8, QStringLiteral("N10"), QStringLiteral("Заполнить Жанр из базы (только где он не прописан)"),
                  false);
    N13 = addItem(N8, QStringLiteral("N13"), QStringLiteral("Заполнить Жанр из базы (даже если он прописан)"), false);
    N12 = addItem(N8, QStringLiteral("N12"), QStringLiteral("Заполнить Страну из базы (только где она не прописана)"),
                  false);
    N14 = addItem(N8, QStringLiteral("N14"), QStringLiteral("Заполнить Страну из базы (даже если она прописана)"),
                  false);
    N9 = addItem(N8, QStringLiteral("N9"), QStringLiteral("Сохранить в базу Группы\\Жанры"), false);
    N11 = addItem(N8, QStringLiteral("N11"), QStringLiteral("Сохранить в базу Группы\\Страны"), false);

    auto *openFirstMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(openFirstMenu, &QShortcut::activated, this, [this] {
        menuBar()->setActiveAction(N2->menuAction());
    });

    connectCommand(N5, &TForm1::N5Click, false);
    connectCommand(N4, &TForm1::N4Click, false);
    connectCommand(N15, &TForm1::N15Click, true);
    connectCommand(N3, &TForm1::N3Click, false);
    connectCommand(N10, &TForm1::N10Click, true);
    connectCommand(N13, &TForm1::N13Click, true);
    connectCommand(N12, &TForm1::N12Click, true);
    connectCommand(N14, &TForm1::N14Click, true);
    connectCommand(N9, &TForm1::N9Click, false);
    connectCommand(N11, &TForm1::N11Click, false);
}

QWidget *TForm1::createPage(QTableView *&view, core::RowListModel *model, const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    view = new QTableView(page);
    view->setObjectName(name == QStringLiteral("TabSheet1") ? QStringLiteral("ListView1")
                                                             : QStringLiteral("ListView2"));
    view->setModel(model);
    view->setShowGrid(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(kEditTriggers);
    view->setSortingEnabled(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setHighlightSections(false);
    // The platform theme gives headers a larger font of their own; keep the window's.
    view->horizontalHeader()->setFont(font());
    view->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    view->horizontalHeader()->setSectionsClickable(true);
    showCutTextsWhole(*view);
    applyColumnWidths(view, *model);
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
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, &TForm1::ListView1ColumnClick);
    }
    return page;
}

QPushButton *TForm1::createButton(QWidget *strip, const QString &name, const QString &caption, const QString &hint,
                                  QRect geometry, Handler handler, bool changesLists)
{
    auto *button = new QPushButton(caption, strip);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setGeometry(geometry);
    connect(button, &QPushButton::clicked, this, [this, handler, changesLists] { runCommand(handler, changesLists); });
    return button;
}

void TForm1::connectCommand(QAction *action, Handler handler, bool changesLists)
{
    connect(action, &QAction::triggered, this, [this, handler, changesLists] { runCommand(handler, changesLists); });
}

void TForm1::runCommand(Handler handler, bool changesLists)
{
    // A command that changes the lists would pull rows from under a long command that is
    // filling them; only the long command's own handler gets through, to request its stop.
    if (changesLists && runningCommand_ && handler != runningCommand_)
        return;
    runShowingErrors(this, [this, handler] { (this->*handler)(); });
}

void TForm1::showError(const QString &message)
{
    Ui::current().critical(this, message);
}

void TForm1::applyColumnWidths(QTableView *view, const core::RowListModel &model)
{
    for (int column = 0; column < model.columns().size(); ++column)
        view->setColumnWidth(column, model.columns()[column].width);
}

// --- Operations for the commands ---

void TForm1::setMusicButtonsEnabled(bool enabled)
{
    for (QPushButton *button : {Button1, Button6, Button8, Button11})
        button->setEnabled(enabled);
}

void TForm1::setCaption(const QString &text)
{
    setWindowTitle(text);
}

QString TForm1::statusText() const
{
    return statusPanel2_->text();
}

void TForm1::setStatusText(const QString &text)
{
    statusPanel2_->setText(text);
}

void TForm1::setProgressMaximum(int maximum)
{
    progress_->setMaximum(maximum);
}

void TForm1::setProgressPosition(int position)
{
    progress_->setPosition(position);
}

void TForm1::selectMusicPage()
{
    PageControl1->setCurrentWidget(TabSheet1);
}

void TForm1::selectVideoPage()
{
    PageControl1->setCurrentWidget(TabSheet2);
}

bool TForm1::upperCaseOption() const
{
    return N7->isChecked();
}

bool TForm1::boldOption() const
{
    return html1->isChecked();
}

bool TForm1::yearOption() const
{
    return N15->isChecked();
}

bool TForm1::artistFromTagsOption() const
{
    return dxBarButton1->isChecked();
}

// --- Long commands ---

TForm1::LongCommand::LongCommand(TForm1 &form, Handler handler) : form_(form), previous_(form.runningCommand_)
{
    form_.runningCommand_ = handler;
    form_.progress_->clearStop();
    form_.longCommandChanged();
}

TForm1::LongCommand::~LongCommand()
{
    form_.runningCommand_ = previous_;
    form_.longCommandChanged();
    if (!form_.runningCommand_ && form_.closePending_) {
        // Close once the handler has returned, not from inside it.
        form_.closePending_ = false;
        QTimer::singleShot(0, &form_, [form = &form_] { form->close(); });
    }
}

void TForm1::longCommandChanged()
{
    const bool idle = !longCommandRunning();
    for (QAction *action : {N15, N9, N10, N11, N12, N13, N14})
        action->setEnabled(idle);
    for (QTableView *view : {ListView1, ListView2})
        view->setEditTriggers(idle ? kEditTriggers : QAbstractItemView::NoEditTriggers);
}

// --- Events ---

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Without a window manager the window may never become active; load at the first shown
    // moment all the same, or closing would write the unloaded options over the stored ones.
    if (!activated_)
        QTimer::singleShot(0, this, &TForm1::FormActivate);
}

void TForm1::FormActivate()
{
    if (activated_)
        return;
    activated_ = true;

    musicRoot_ = settings_.read(settings::kMusicRoot);
    videoFolder_ = settings_.read(settings::kVideoFolder);
    testersFlag_ = settings_.read(settings::kTestersFlag);
    N7->setChecked(settings_.readBool(settings::kUpperCase));
    const bool year = settings_.readBool(settings::kYearInColumn);
    N15->setChecked(year);
    if (year && musicModel_->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString() != kYearCaption)
        YearInColumn();
    html1->setChecked(settings_.readBool(settings::kBoldFont));
    if (testersFlag_ == QStringLiteral("1"))
        N5->setEnabled(true);
    dxBarButton1->setChecked(settings_.readBool(settings::kArtistFromTags));
    selectMusicPage();
    // Options read from a file that cannot be read are the defaults; the file itself is left as
    // it is (every write to it is refused), and the user learns why before choosing anything.
    if (const QString reason = settings_.unreadableReason(); !reason.isEmpty())
        showError(QStringLiteral("Не удаётся прочитать файл \"%1\": %2. Настройки взяты по умолчанию, "
                                 "файл не будет изменён.")
                      .arg(QDir::toNativeSeparators(settings_.path()), reason));
}

void TForm1::closeEvent(QCloseEvent *event)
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
        FormCloseQuery();
    event->accept();
}

// Writes the options and the two folders. A refused write is shown, and the window still closes:
// the user asked to quit, and the file keeps what it had.
void TForm1::FormCloseQuery()
{
    try {
        settings_.writeBool(settings::kUpperCase, N7->isChecked());
        settings_.writeBool(settings::kBoldFont, html1->isChecked());
        settings_.writeBool(settings::kYearInColumn, N15->isChecked());
        settings_.writeBool(settings::kArtistFromTags, dxBarButton1->isChecked());
        settings_.write(settings::kMusicRoot, musicRoot_);
        settings_.write(settings::kVideoFolder, videoFolder_);
    } catch (const core::CommandError &error) {
        showError(error.message());
    }
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeProgressBar();
}

// FormCanResize: the bar keeps its place inside the first status panel, vertically centred,
// with its left edge at 7 from the window's.
void TForm1::placeProgressBar()
{
    const int panelLeft = statusPanel1_->mapTo(this, QPoint(0, 0)).x();
    const int left = std::clamp(kProgressLeft - panelLeft, 0, std::max(0, statusPanel1_->width() - kProgressSize.width()));
    ProgressBar1->move(left, std::max(0, (statusPanel1_->height() - kProgressSize.height()) / 2));
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == statusPanel1_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeProgressBar();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // FormKeyDown: the list that has the focus loses its selected row; the key goes on.
        if (!longCommandRunning()) {
            if (watched == ListView1)
                deleteSelectedRow(ListView1, *musicModel_);
            else if (watched == ListView2)
                deleteSelectedRow(ListView2, *videoModel_);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::deleteSelectedRow(QTableView *view, core::RowListModel &model)
{
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    const int index = selected.isEmpty() ? -1 : selected.first().row();
    model.removeRowAt(index);
    const int next = index < model.size() ? index : index - 1;
    if (next >= 0)
        view->selectRow(next);
    else
        view->clearSelection();
}

// --- Handlers of this window ---

void TForm1::Button1Click()
{
    musicModel_->clear();
    Button4->setText(kScanCaption);
    setWindowTitle(clearedCaption());
}

void TForm1::Button5Click()
{
    videoModel_->clear();
    setWindowTitle(clearedCaption());
}

void TForm1::N3Click()
{
    if (Form2)
        Ui::current().exec(*Form2);
}

void TForm1::N4Click()
{
    close();
}

void TForm1::N5Click()
{
    if (Form3)
        Ui::current().exec(*Form3);
}

void TForm1::N15Click()
{
    YearInColumn();
}

void TForm1::YearInColumn()
{
    // A new column is not part of the selected rows' selection: the rows are selected whole
    // again afterwards, so the highlight and Delete keep to the rows the user chose.
    QList<QPersistentModelIndex> selected;
    for (const QModelIndex &row : ListView1->selectionModel()->selectedRows())
        selected.append(row);
    // The other columns keep their widths, also those the user has changed.
    if (musicModel_->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString() != kYearCaption) {
        musicModel_->insertColumnAt(1, core::RowListModel::yearColumn());
        ListView1->setColumnWidth(1, core::RowListModel::yearColumn().width);
        N15->setChecked(true);
    } else {
        musicModel_->removeColumnAt(1);
        N15->setChecked(false);
    }
    // The sort column counts shown columns, so it now shows another cell; sort by it again so
    // that rows added later still find their place.
    musicModel_->sortBy(musicModel_->sortColumn());
    QItemSelection rows;
    for (const QPersistentModelIndex &row : selected)
        if (row.isValid())
            rows.select(row, row);
    if (!rows.isEmpty())
        ListView1->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListView1->viewport()->update();
}

void TForm1::ListView1ColumnClick(int column)
{
    if (!longCommandRunning())
        musicModel_->sortBy(column);
    // The list is only ever in ascending order; the header's own click turned the arrow round.
    ListView1->horizontalHeader()->setSortIndicator(musicModel_->sortColumn(), Qt::AscendingOrder);
}

} // namespace app
