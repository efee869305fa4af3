/*
 * Routes modal dialogs, the beep and opening of files through one replaceable object. Callers ask
 * Ui::current() at the moment of use; it returns DesktopUi until an Override puts another object
 * in its place for a scope. runShowingErrors() reports through the same object, so a replacement
 * also receives the error messages.
 */
#include "app/Ui.h"

#include "core/Errors.h"
#include "export/SpreadsheetFile.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>

namespace app {

namespace {

const QString kTitle = QStringLiteral("Quelmoro");

// Returns a reference to the pointer itself, so that Override can both read and replace it. Being
// local statics, the objects are made at first use, and desktop before the pointer to it.
Ui *&installed()
{
    static DesktopUi desktop;
    static Ui *current = &desktop;
    return current;
}

} // namespace

Ui &Ui::current()
{
    return *installed();
}

// The old pointer is saved before the body replaces it. The replacement is not owned and must
// outlive this object.
Ui::Override::Override(Ui &replacement) : previous_(installed())
{
    installed() = &replacement;
}

// Puts back what was installed before, which need not be the desktop one: nested overrides unwind
// correctly when destroyed in reverse order, as nested scopes do.
Ui::Override::~Override()
{
    installed() = previous_;
}

QString DesktopUi::chooseFolder(QWidget *parent, const QString &title, const QString &startFolder,
                                QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, title, startFolder, options);
}

QString DesktopUi::saveFileName(QWidget *parent, const QString &title, const QString &startFolder,
                                const QString &defaultName, const QString &filter)
{
    // Choosing an existing file replaces it without a question, as the base save expects.
    return QFileDialog::getSaveFileName(parent, title, QDir(startFolder).filePath(defaultName), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

void DesktopUi::information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, kTitle, text, QMessageBox::Ok);
}

// Escape or closing the box counts as No, so only a pressed Yes gives true.
bool DesktopUi::confirm(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

void DesktopUi::critical(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, kTitle, text, QMessageBox::Ok);
}

void DesktopUi::beep()
{
    QApplication::beep();
}

bool DesktopUi::openFile(const QString &path)
{
    // The window keeps painting while the opener is waited for; the cursor says it is busy.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The result is held so that the cursor can be restored before returning; override cursors
    // stack, and each one set needs its own restore.
    const bool opened = exports::openWithDesktop(path);
    QApplication::restoreOverrideCursor();
    return opened;
}

bool DesktopUi::hasDefaultApplication(const QString &mimeType)
{
    return exports::desktopHasDefaultApplication(mimeType);
}

int DesktopUi::exec(QDialog &dialog)
{
    return dialog.exec();
}

// Returns normally whether the command succeeded or failed, so the caller cannot tell the two
// apart. An empty command ends in the error box as well, because calling it throws
// std::bad_function_call.
void runShowingErrors(QWidget *parent, const std::function<void()> &command)
{
    try {
        command();
    } catch (const core::CommandError &error) {
        Ui::current().critical(parent, error.message());
    } catch (const std::exception &error) {
        Ui::current().critical(parent, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Ui::current().critical(parent, QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace app
