#pragma once
// A scripted stand-in for the window's modal seam (app/Ui.h): it records every call and answers
// from queues, so commands run headless. It is installed for as long as the object lives.

#include "app/Ui.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class ScriptedUi : public app::Ui {
public:
    struct Call {
        QString kind;   // "chooseFolder", "saveFileName", "information", "confirm", "critical", "beep",
                        // "openFile", "hasDefaultApplication", "exec"
        QString text;   // title, message, path, MIME type or dialog name
        QString detail; // start folder (and default name) where there is one
    };

    // Answers, taken from the front. No answer left means: cancelled, No, closed.
    QStringList folders;
    QStringList saveNames;
    QList<bool> confirmations;
    // Runs while the dialog is shown (not modally); whatever it leaves open is then closed.
    QList<std::function<void(QDialog &)>> dialogs;
    bool defaultApplication = true;
    bool openSucceeds = true;
    // Ask the desktop's real tools (xdg-mime, xdg-open on PATH) instead of the two answers above.
    bool realDesktop = false;

    QList<Call> calls;
    QFileDialog::Options folderOptions; // of the last folder chooser

    QStringList texts(const QString &kind) const
    {
        QStringList result;
        for (const Call &call : calls)
            if (call.kind == kind)
                result.append(call.text);
        return result;
    }

    QString chooseFolder(QWidget *, const QString &title, const QString &startFolder,
                         QFileDialog::Options options) override
    {
        calls.append({QStringLiteral("chooseFolder"), title, startFolder});
        folderOptions = options;
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QString saveFileName(QWidget *, const QString &title, const QString &startFolder, const QString &defaultName,
                         const QString &) override
    {
        calls.append({QStringLiteral("saveFileName"), title, startFolder + u'|' + defaultName});
        return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
    }
    void information(QWidget *, const QString &text) override { calls.append({QStringLiteral("information"), text, {}}); }
    bool confirm(QWidget *, const QString &text) override
    {
        calls.append({QStringLiteral("confirm"), text, {}});
        return !confirmations.isEmpty() && confirmations.takeFirst();
    }
    void critical(QWidget *, const QString &text) override { calls.append({QStringLiteral("critical"), text, {}}); }
    void beep() override { calls.append({QStringLiteral("beep"), {}, {}}); }
    bool openFile(const QString &path) override
    {
        calls.append({QStringLiteral("openFile"), path, {}});
        return realDesktop ? app::DesktopUi().openFile(path) : openSucceeds;
    }
    bool hasDefaultApplication(const QString &mimeType) override
    {
        calls.append({QStringLiteral("hasDefaultApplication"), mimeType, {}});
        return realDesktop ? app::DesktopUi().hasDefaultApplication(mimeType) : defaultApplication;
    }
    int exec(QDialog &dialog) override
    {
        calls.append({QStringLiteral("exec"), dialog.objectName(), {}});
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        if (!dialogs.isEmpty())
            dialogs.takeFirst()(dialog);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }

private:
    app::Ui::Override override_{*this};
};
