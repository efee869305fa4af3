#pragma once
// Everything modal the window does goes through this seam: folder and file choosers, message
// boxes, the beep, opening a file with the desktop's application, and running a modal dialog.
//
// The program uses the real seam (QFileDialog, QMessageBox titled "Quelmoro", QApplication::beep,
// QDesktopServices). A test installs its own with Ui::Override for the length of a scope, records
// what the commands asked and answers from a script, so every command runs headless without a
// modal loop. Commands reach the seam through Ui::current().

#include <QFileDialog>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace app {

class Ui {
public:
    virtual ~Ui() = default;

    // The folder the user picked, or an empty text when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder,
                                 QFileDialog::Options options = QFileDialog::ShowDirsOnly) = 0;
    // The path of the file to write, or an empty text when cancelled. `filter` as QFileDialog takes
    // it ("Текст (*.txt)"); `defaultName` is preselected in `startFolder`. An existing file is
    // chosen without a question.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &startFolder,
                                 const QString &defaultName, const QString &filter) = 0;
    // A message of the program's own with an OK button.
    virtual void information(QWidget *parent, const QString &text) = 0;
    // A Yes/No question without an icon; true for Yes.
    virtual bool confirm(QWidget *parent, const QString &text) = 0;
    // The standard error box: a failed command's message.
    virtual void critical(QWidget *parent, const QString &text) = 0;
    virtual void beep() = 0;
    // Opens the file with the desktop's default application; false when that failed.
    virtual bool openFile(const QString &path) = 0;
    // Whether the desktop has a default application for the MIME type.
    virtual bool hasDefaultApplication(const QString &mimeType) = 0;
    // Shows the dialog modally and returns its result (QDialog::Accepted or Rejected).
    virtual int exec(QDialog &dialog) = 0;

    // The installed seam: the real one unless a test overrides it.
    static Ui &current();

    // Installs `replacement` until this object goes out of scope.
    class Override {
    public:
        explicit Override(Ui &replacement);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        Ui *previous_;
    };
};

// The real seam on Qt's dialogs and the desktop services.
class DesktopUi : public Ui {
public:
    QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder,
                         QFileDialog::Options options) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &startFolder,
                         const QString &defaultName, const QString &filter) override;
    void information(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
    void critical(QWidget *parent, const QString &text) override;
    void beep() override;
    bool openFile(const QString &path) override;
    bool hasDefaultApplication(const QString &mimeType) override;
    int exec(QDialog &dialog) override;
};

// Runs one command and shows its failure (CommandError or any other exception) in the standard
// error box of the installed seam. Every handler the user can start runs through this.
void runShowingErrors(QWidget *parent, const std::function<void()> &command);

} // namespace app
