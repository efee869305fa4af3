#pragma once
// The small modal dialog in which a fill from the genre or country base runs.
// Created once at start-up and reused; the menu command sets the fill target and mode, then
// shows it. The run starts when the dialog is shown and cannot be closed until it ends.

#include "base/FillBase.h"
#include "core/Progress.h"

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
namespace core {
class CommandError;
class RowListModel;
} // namespace core
namespace settings {
class SettingsFile;
} // namespace settings

namespace app {

class BaseFillDialog : public QDialog, private core::ProgressObserver {
    Q_OBJECT
public:
    BaseFillDialog(core::RowListModel &musicList, const settings::SettingsFile &settings, QWidget *parent = nullptr);

    void setFill(base::Target target, base::FillMode mode);
    base::Target fillTarget() const { return target_; }
    base::FillMode fillMode() const { return mode_; }
    // The folder the bases are read from; unless set, the user's base, else the shipped one.
    void setBaseFolder(const QString &folder) { baseFolder_ = folder; }
    // Shows an error of a run (the base cannot be read); the standard error box unless replaced.
    void setErrorBox(std::function<void(QWidget *parent, const core::CommandError &error)> errorBox);
    bool running() const { return running_; }

public slots:
    // The run: reading the base, then filling the list. Called when the dialog is shown.
    void runFill();
    // Stops a run, or closes the dialog after one.
    void stopOrClose();

signals:
    // A run has returned, whether finished, stopped while reading or failed.
    void runEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void setMaximum(int maximum) override;
    void setPosition(int position) override;
    void setStatus(const QString &text) override;
    void processEvents() override;
    bool stopRequested() const override { return stop_; }

    core::RowListModel &musicList_;
    const settings::SettingsFile &settings_;
    QString baseFolder_;
    std::function<void(QWidget *, const core::CommandError &)> errorBox_;
    base::Target target_ = base::Target::Genre;
    base::FillMode mode_ = base::FillMode::UnfilledOnly;
    bool stop_ = false;
    bool running_ = false;

    QFrame *panel_;
    QLabel *statusLabel_;
    QProgressBar *progressBar_;
    QPushButton *stopButton_;
};

} // namespace app
