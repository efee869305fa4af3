/*
 * Fills the music list from a base inside a modal dialog that shows the progress. setFill() must
 * choose the target and mode before the dialog is shown; showing it queues FormActivate(), which
 * calls fillFromBase() with this object as its observer. The fill runs on the window's own thread,
 * so clicks get through while processEvents() is handling events. Until it ends, running_ keeps
 * the dialog open; runEnded() then follows, whether the fill finished, stopped or failed.
 */
#include "app/Unit4.h"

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

const QString kStopCaption = QStringLiteral("Прекратить");
// More than a label: Button1Click() compares the button's text with it to decide whether to close.
const QString kCloseCaption = QStringLiteral("Закрыть");

void standardErrorBox(QWidget *parent, const core::CommandError &error)
{
    QMessageBox::critical(parent, QStringLiteral("Quelmoro"), error.message());
}

} // namespace

// The list and the settings are held by reference and must outlive the dialog.
TForm4::TForm4(core::RowListModel &musicList, const settings::SettingsFile &settings, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint),
      musicList_(musicList), settings_(settings), errorBox_(standardErrorBox)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Quelmoro"));
    setModal(true);
    setFixedSize(330, 60);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(0, 0, 330, 60);

    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label1->setGeometry(8, 8, 221, 16);

    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(4, 32, 229, 17);

    Button1 = new QPushButton(kStopCaption, Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(245, 7, 77, 45);
    connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
}

void TForm4::setFill(base::Target target, base::FillMode mode)
{
    target_ = target;
    mode_ = mode;
}

// The function must not be empty: FormActivate() calls it without a check, inside its exception
// handlers.
void TForm4::setErrorBox(std::function<void(QWidget *, const core::CommandError &)> errorBox)
{
    errorBox_ = std::move(errorBox);
}

void TForm4::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnScreen(*this);
    // The run starts once the dialog is up and its modal loop handles events.
    QTimer::singleShot(0, this, [this] {
        // The dialog may have been hidden again before the timer fires, and a second show event
        // during a run must not start another.
        if (isVisible() && !running_)
            FormActivate();
    });
}

void TForm4::FormActivate()
{
    // Clears a stop request left from the previous run; otherwise it would carry over into this
    // one.
    stop_ = false;
    Button1->setText(kStopCaption);
    running_ = true;
    try {
        // A non-empty baseFolder_ takes precedence over the path from base::readPath().
        const QString basePath = baseFolder_.isEmpty() ? base::readPath(target_) : base::pathIn(baseFolder_, target_);
        const base::FillEnd end = base::fillFromBase(musicList_, basePath, target_, mode_,
                                                     base::readSeparator(settings_), *this);
        running_ = false;
        // The caption turns to Close only after a complete fill; after a stop or an error it is
        // left unchanged.
        if (end == base::FillEnd::Finished)
            Button1->setText(kCloseCaption);
    } catch (const core::CommandError &error) {
        // Cleared before the error box opens, so the dialog no longer refuses to close while the
        // box handles events.
        running_ = false;
        errorBox_(this, error);
    } catch (const std::exception &error) {
        // The run is called from the dialog's event loop: nothing may escape into Qt.
        running_ = false;
        errorBox_(this, core::CommandError(QString::fromLocal8Bit(error.what())));
    }
    emit runEnded();
}

// During a run this is called from within the fill's own processEvents(), so the fill goes on only
// after it returns. It therefore just sets the flag, and closes when the caption shows that the
// fill has finished.
void TForm4::Button1Click()
{
    stop_ = true;
    QCoreApplication::processEvents();
    if (Button1->text() == kCloseCaption)
        close();
}

void TForm4::closeEvent(QCloseEvent *event)
{
    // A close request during a run is dropped; the run goes on to its end.
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here without passing through closeEvent() first, so it needs its own check of
// running_.
void TForm4::reject()
{
    if (!running_)
        QDialog::reject();
}

void TForm4::setMaximum(int maximum)
{
    // A range of 0 to 0 would show a busy bar; 0 of 1 shows the same empty bar as a maximum of 0.
    ProgressBar1->setRange(0, qMax(maximum, 1));
}

void TForm4::setPosition(int position)
{
    ProgressBar1->setValue(position);
}

void TForm4::setStatus(const QString &text)
{
    Label1->setText(text);
}

void TForm4::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace app
