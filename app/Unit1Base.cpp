// The "База данных" menu: saving the list's group/genre and group/country pairs to a base, and
// filling genres and countries from the bases in the fill dialog.

#include "app/Unit1.h"

#include "app/Ui.h"
#include "base/SaveBase.h"
#include "app/Unit4.h"
#include "core/Errors.h"

namespace app {

namespace {

// Reads the music list without changing it, so the status text is the one thing in the window that
// a save alters. An empty list ends the command before any file dialog opens.
void saveBase(TForm1 &form, base::Target target)
{
    if (form.musicList().isEmpty())
        return;
    const QString chosen = Ui::current().saveFileName(&form, QString(), base::saveFolder(),
                                                      base::presetName(target), QStringLiteral("*.txt (*.txt)"));
    // An empty name means no file was chosen; nothing is written and the old status text stays.
    if (chosen.isEmpty())
        return;
    const QString separator = base::readSeparator(form.settings());
    const QString written = base::saveBase(form.musicList().rows(), target, separator, chosen);
    form.setStatusText(base::savedStatus(written));
}

// The handler must be the calling slot's own address: runCommand compares it with runningCommand_
// to decide which list-changing command still gets through during the fill.
void fillFromBase(TForm1 &form, TForm1::Handler handler, const QString &question, base::Target target,
                  base::FillMode mode)
{
    TForm4 *dialog = form.fillDialog();
    // Asked before LongCommand exists, so a refusal leaves the menus and in-place editing
    // untouched.
    if (!dialog || !Ui::current().confirm(&form, question))
        return;
    // Lives until exec returns, so the lists stay locked for the dialog's whole lifetime on
    // screen, and a close requested meanwhile is carried out afterwards.
    const TForm1::LongCommand running(form, handler);
    // One dialog serves all four fill commands, so target and mode are set anew before each
    // showing.
    dialog->setFill(target, mode);
    Ui::current().exec(*dialog);
}

} // namespace

void TForm1::createFillDialog()
{
    // A repeated createDialogs call keeps the existing dialog.
    if (Form4)
        return;
    Form4 = new TForm4(*musicModel_, settings_, this);
    // The run happens inside the dialog's own loop; its failure goes to the standard error box.
    Form4->setErrorBox(
        [](QWidget *parent, const core::CommandError &error) { Ui::current().critical(parent, error.message()); });
}

void TForm1::N9Click()
{
    saveBase(*this, base::Target::Genre);
}

void TForm1::N11Click()
{
    saveBase(*this, base::Target::Country);
}

void TForm1::N10Click()
{
    fillFromBase(*this, &TForm1::N10Click, QStringLiteral("Заполнить строчки где не прописан жанр?"),
                 base::Target::Genre, base::FillMode::UnfilledOnly);
}

void TForm1::N13Click()
{
    fillFromBase(*this, &TForm1::N13Click, QStringLiteral("Заполнить все жанры?"), base::Target::Genre,
                 base::FillMode::AllRows);
}

void TForm1::N12Click()
{
    fillFromBase(*this, &TForm1::N12Click, QStringLiteral("Заполнить строчки где не прописана страна?"),
                 base::Target::Country, base::FillMode::UnfilledOnly);
}

void TForm1::N14Click()
{
    fillFromBase(*this, &TForm1::N14Click, QStringLiteral("Заполнить все страны?"), base::Target::Country,
                 base::FillMode::AllRows);
}

} // namespace app
