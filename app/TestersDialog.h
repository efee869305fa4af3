#pragma once
// The testers' dialog: the testers' mode of the scan and its size limit.

#include "settings/SettingsFile.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace app {

class TestersDialog : public QDialog {
    Q_OBJECT
public:
    explicit TestersDialog(const QString &settingsPath = settings::SettingsFile::defaultPath(),
                           QWidget *parent = nullptr);

public slots:
    // Every opening: the fields show what the file holds.
    void loadFields();
    void applyAndClose();
    void cancel();

public:
    QCheckBox *testersModeCheck = nullptr;
    QLineEdit *limitEdit = nullptr;
    QPushButton *applyButton = nullptr, *cancelButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString settingsPath_;
};

} // namespace app
