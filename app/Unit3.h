#pragma once
// The testers' dialog: the testers' mode of the scan and its size limit.

#include "settings/SettingsFile.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace app {

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(const QString &settingsPath = settings::SettingsFile::defaultPath(), QWidget *parent = nullptr);

public slots:
    void FormActivate(); // every opening
    void Button1Click(); // Apply and close
    void Button2Click(); // cancel

public:
    QCheckBox *CheckBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString settingsPath_;
};

} // namespace app
