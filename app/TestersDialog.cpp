/*
 * Edits two settings, the testers' flag and its limit, in a small fixed-size dialog. Each showing
 * centres the window and fills the widgets from the file; Apply writes both values and closes, and
 * Cancel closes without writing. Only the path is kept between these steps, and each load or apply
 * builds its own SettingsFile from it.
 */
#include "app/TestersDialog.h"

#include "app/Fonts.h"
#include "app/Placement.h"
#include "app/Ui.h"
#include "settings/Keys.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

TestersDialog::TestersDialog(const QString &settingsPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settingsPath_(settingsPath)
{
    setObjectName(QStringLiteral("testersDialog"));
    setWindowTitle(QStringLiteral("Настройки для тестеров"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(300, 86);

    testersModeCheck = new QCheckBox(QStringLiteral("Вкл / Выкл этот режим"), this);
    testersModeCheck->setObjectName(QStringLiteral("testersModeCheck"));
    testersModeCheck->setGeometry(8, 6, 284, 17);
    auto *label = new QLabel(QStringLiteral("Минимальный лимит для неполных и unsorted альбомом"), this);
    label->setObjectName(QStringLiteral("limitLabel"));
    label->setGeometry(6, 28, 294, 16);
    // The width is read back from the label, so this must come after setGeometry() has set it to
    // 294.
    fitFontToWidth(*label, label->text(), label->width());
    limitEdit = new QLineEdit(this);
    limitEdit->setObjectName(QStringLiteral("limitEdit"));
    limitEdit->setGeometry(8, 50, 121, 21);
    label->setBuddy(limitEdit);

    applyButton = new QPushButton(QStringLiteral("Применить"), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setGeometry(136, 48, 75, 25);
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(217, 48, 75, 25);
    // Enter in the field applies, as the button that also closes the dialog.
    applyButton->setDefault(true);

    // A failed write is reported in an error box instead of letting the exception escape into Qt's
    // signal delivery.
    connect(applyButton, &QPushButton::clicked, this, [this] { runShowingErrors(this, [this] { applyAndClose(); }); });
    connect(cancelButton, &QPushButton::clicked, this, &TestersDialog::cancel);
}

// Loading at each showing drops whatever was typed before an earlier Cancel.
void TestersDialog::showEvent(QShowEvent *event)
{
    centreOnScreen(*this);
    QDialog::showEvent(event);
    loadFields();
}

void TestersDialog::loadFields()
{
    const settings::SettingsFile file(settingsPath_);
    // Only the exact text "1" ticks the box; any other stored text shows the mode as off.
    testersModeCheck->setChecked(file.read(settings::kTestersFlag) == QStringLiteral("1"));
    limitEdit->setText(file.read(settings::kTestersLimitDialog));
}

void TestersDialog::applyAndClose()
{
    settings::SettingsFile file(settingsPath_);
    file.writeBool(settings::kTestersFlag, testersModeCheck->isChecked());
    file.write(settings::kTestersLimitDialog, limitEdit->text());
    // Comes last so that an exception from either write skips it: the dialog then stays open with
    // the user's input still in place.
    accept();
}

void TestersDialog::cancel()
{
    reject();
}

} // namespace app
