/*
 * Runs one fill of the music list on the window thread while showing its progress. Showing the
 * dialog queues runFill, which passes the dialog itself to base::fillFromBase as its progress
 * observer, so the bar, the label and the stop flag are reached through the private overrides.
 * Clicks and close requests arrive in mid-run through processEvents, and their handlers go by
 * running_ and stop_. Set the target and mode before showing the dialog, as they are read when the
 * run starts.
 */
#include "app/BaseFillDialog.h"

#include "app/Placement.h"
#include "base/BaseFile.h"
#include "core/Errors.h"
#include "core/RowListModel.h"
#include "settings/SettingsFile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace app {

namespace {

// The button's caption is also state: stopOrClose closes the dialog only while the button shows
// kCloseCaption.
const QString kStopCaption = QStringLiteral("Прекратить");
const QString kCloseCaption = QStringLiteral("Закрыть");

void standardErrorBox(QWidget *parent, const core::CommandError &error)
{
    QMessageBox::critical(parent, QStringLiteral("Quelmoro"), error.message());
}

} // namespace

BaseFillDialog::BaseFillDialog(core::RowListModel &musicList, const settings::SettingsFile &settings, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint),
      musicList_(musicList), settings_(settings), errorBox_(standardErrorBox)
{
    setObjectName(QStringLiteral("baseFillDialog"));
    setWindowTitle(QStringLiteral("Quelmoro"));
    setModal(true);
    setFixedSize(330, 60);

    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("panel"));
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel_->setLineWidth(2);
    panel_->setGeometry(0, 0, 330, 60);

    statusLabel_ = new QLabel(panel_);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    statusLabel_->setGeometry(8, 8, 221, 16);

    progressBar_ = new QProgressBar(panel_);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressBar_->setGeometry(4, 32, 229, 17);

    stopButton_ = new QPushButton(kStopCaption, panel_);
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    stopButton_->setGeometry(245, 7, 77, 45);
    connect(stopButton_, &QPushButton::clicked, this, &BaseFillDialog::stopOrClose);
}

void BaseFillDialog::setFill(base::Target target, base::FillMode mode)
{
    target_ = target;
    mode_ = mode;
}

void BaseFillDialog::setErrorBox(std::function<void(QWidget *, const core::CommandError &)> errorBox)
{
    errorBox_ = std::move(errorBox);
}

void BaseFillDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnScreen(*this);
    // The run starts once the dialog is up and its modal loop handles events.
    QTimer::singleShot(0, this, [this] {
        // The dialog may be hidden before the queued call comes, and a second show event may
        // arrive during a run, which must not start another inside it.
        if (isVisible() && !running_)
            runFill();
    });
}

// Each way out clears running_ before an error box opens, since closeEvent and reject refuse to
// close while it is set. runEnded comes last, after the box has returned, so its listeners find
// running() false.
void BaseFillDialog::runFill()
{
    stop_ = false;
    stopButton_->setText(kStopCaption);
    running_ = true;
    try {
        const QString basePath = baseFolder_.isEmpty() ? base::readPath(target_) : base::pathIn(baseFolder_, target_);
        const base::FillEnd end = base::fillFromBase(musicList_, basePath, target_, mode_,
                                                     base::readSeparator(settings_), *this);
        running_ = false;
        if (end == base::FillEnd::Finished)
            stopButton_->setText(kCloseCaption);
    } catch (const core::CommandError &error) {
        running_ = false;
        errorBox_(this, error);
    } catch (const std::exception &error) {
        // The run is called from the dialog's event loop: nothing may escape into Qt.
        running_ = false;
        errorBox_(this, core::CommandError(QString::fromLocal8Bit(error.what())));
    }
    emit runEnded();
}

// During a run this only raises the flag that stopRequested hands to the fill; it does not
// interrupt anything by itself. The caption is read after pending events are handled, so a change
// they make to it counts.
void BaseFillDialog::stopOrClose()
{
    stop_ = true;
    QCoreApplication::processEvents();
    if (stopButton_->text() == kCloseCaption)
        close();
}

void BaseFillDialog::closeEvent(QCloseEvent *event)
{
    // A close request during a run is dropped; the run goes on to its end.
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape calls reject without a close event, so the guard of closeEvent is needed here too.
void BaseFillDialog::reject()
{
    if (!running_)
        QDialog::reject();
}

void BaseFillDialog::setMaximum(int maximum)
{
    // A range of 0 to 0 would show a busy bar; 0 of 1 shows the same empty bar as a maximum of 0.
    progressBar_->setRange(0, qMax(maximum, 1));
}

void BaseFillDialog::setPosition(int position)
{
    progressBar_->setValue(position);
}

void BaseFillDialog::setStatus(const QString &text)
{
    statusLabel_->setText(text);
}

// The fill holds the window thread, so without this the dialog would neither repaint nor notice
// the stop button.
void BaseFillDialog::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace app
