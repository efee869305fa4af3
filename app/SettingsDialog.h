#pragma once
// The settings dialog: minimum album size, output folder, output file names, the two
// separators, whether the scan reads the newer audio formats, and the two sheet names, as set.ini
// holds them.

#include "settings/SettingsFile.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace app {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(const QString &settingsPath = settings::SettingsFile::defaultPath(),
                            QWidget *parent = nullptr);

    static const QString kSheetNameMessage;

public slots:
    // Every opening: the fields show what the file holds; Apply is off.
    void loadFields();
    void apply();
    void chooseOutputFolder();
    void restoreDefaults();
    void closeDialog();

public:
    QLineEdit *minSizeEdit = nullptr, *outputFolderEdit = nullptr;
    QLineEdit *musicHtmlNameEdit = nullptr, *videoHtmlNameEdit = nullptr;
    QLineEdit *musicTextNameEdit = nullptr, *videoTextNameEdit = nullptr;
    QLineEdit *groupSeparatorEdit = nullptr, *textSeparatorEdit = nullptr;
    QLineEdit *musicSheetNameEdit = nullptr, *videoSheetNameEdit = nullptr;
    QPushButton *applyButton = nullptr, *defaultsButton = nullptr, *closeButton = nullptr,
                *chooseFolderButton = nullptr;
    QCheckBox *moreFormatsCheck = nullptr;
    QGroupBox *workbookGroup = nullptr;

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
