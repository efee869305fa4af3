// The "База данных" menu: saving the list's group/genre and group/country pairs to a base, and
// filling genres and countries from the bases in the fill dialog.

#include "app/MainWindow.h"

#include "app/Ui.h"
#include "base/SaveBase.h"
#include "app/BaseFillDialog.h"
#include "core/Errors.h"

namespace app {

namespace {

// Shared body of both save commands; the target alone decides the suggested file name and which
// pairs are written. An empty list ends it before the file dialog appears.
void saveBase(MainWindow &form, base::Target target)
{
    if (form.musicList().isEmpty())
        return;
    const QString chosen = Ui::current().saveFileName(&form, QString(), base::saveFolder(),
                                                      base::presetName(target), QStringLiteral("*.txt (*.txt)"));
    // An empty name means no file was chosen, so nothing is written and the status text stays as
    // it was.
    if (chosen.isEmpty())
        return;
    const QString separator = base::readSeparator(form.settings());
    const QString written = base::saveBase(form.musicList().rows(), target, separator, chosen);
    // The status is built from the name saveBase returned, not from the one chosen in the dialog.
    form.setStatusText(base::savedStatus(written));
}

void fillFromBase(MainWindow &form, MainWindow::Handler handler, const QString &question, base::Target target,
                  base::FillMode mode)
{
    BaseFillDialog *dialog = form.fillDialog();
    // The dialog is tested first, so without one the question is never asked.
    if (!dialog || !Ui::current().confirm(&form, question))
        return;
    // Must stay a named local: its scope spans exec, and the list-changing commands are refused
    // until the destructor runs on return.
    const MainWindow::LongCommand running(form, handler);
    // Target and mode have to be set before exec, which returns only when the dialog is done.
    dialog->setFill(target, mode);
    Ui::current().exec(*dialog);
}

} // namespace

void MainWindow::createFillDialog()
{
    // A repeated call keeps the existing dialog.
    if (fillDialog_)
        return;
    // The model is dereferenced here, so musicModel_ must be set before this call.
    fillDialog_ = new BaseFillDialog(*musicModel_, settings_, this);
    // The run happens inside the dialog's own loop; its failure goes to the standard error box.
    fillDialog_->setErrorBox(
        [](QWidget *parent, const core::CommandError &error) { Ui::current().critical(parent, error.message()); });
}

void MainWindow::saveGenreBase()
{
    saveBase(*this, base::Target::Genre);
}

void MainWindow::saveCountryBase()
{
    saveBase(*this, base::Target::Country);
}

// Each fill command passes its own address, which marks it as the running command.
void MainWindow::fillMissingGenres()
{
    fillFromBase(*this, &MainWindow::fillMissingGenres, QStringLiteral("Заполнить строчки где не прописан жанр?"),
                 base::Target::Genre, base::FillMode::UnfilledOnly);
}

void MainWindow::fillAllGenres()
{
    fillFromBase(*this, &MainWindow::fillAllGenres, QStringLiteral("Заполнить все жанры?"), base::Target::Genre,
                 base::FillMode::AllRows);
}

void MainWindow::fillMissingCountries()
{
    fillFromBase(*this, &MainWindow::fillMissingCountries, QStringLiteral("Заполнить строчки где не прописана страна?"),
                 base::Target::Country, base::FillMode::UnfilledOnly);
}

void MainWindow::fillAllCountries()
{
    fillFromBase(*this, &MainWindow::fillAllCountries, QStringLiteral("Заполнить все страны?"), base::Target::Country,
                 base::FillMode::AllRows);
}

} // namespace app
