#pragma once
// The settings dialog: minimum album size, output folder, output file names, the two
// separators and the two sheet names, as set.ini holds them.

#include "settings/SettingsFile.h"

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace app {

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(const QString &settingsPath = settings::SettingsFile::defaultPath(), QWidget *parent = nullptr);

    static const QString kSheetNameMessage;

public slots:
    // Every opening: the fields show what the file holds; Apply is off.
    void FormActivate();
    void Button1Click(); // Apply
    void Button3Click(); // choose the output folder
    void Button4Click(); // defaults
    void Button2Click(); // close

public:
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr;
    QLineEdit *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr;
    QGroupBox *GroupBox1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *addField(QWidget *parent, const QString &name, QRect geometry, const QString &label,
                        int labelEnd = -1);
    void sheetNameChanged(QLineEdit *edit);
    void enableApply();

    settings::SettingsFile settings_;
};

} // namespace app
