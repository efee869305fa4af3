/*
 * Edits two testers' settings, a flag and a size limit. The dialog keeps just the path and builds
 * a new SettingsFile for each load and each save, so no settings object lives on between showings.
 * Apply writes both values and closes; Cancel closes without writing.
 */
#include "app/Unit3.h"

#include "app/Fonts.h"
#include "app/Placement.h"
#include "app/Ui.h"
#include "settings/Keys.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

TForm3::TForm3(const QString &settingsPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settingsPath_(settingsPath)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Настройки для тестеров"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(300, 86);

    CheckBox1 = new QCheckBox(QStringLiteral("Вкл / Выкл этот режим"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 6, 284, 17);
    auto *label = new QLabel(QStringLiteral("Минимальный лимит для неполных и unsorted альбомом"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setGeometry(6, 28, 294, 16);
    // Has to follow setGeometry(), since the width the font is fitted to is the label's own, 294
    // pixels.
    fitFontToWidth(*label, label->text(), label->width());
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 50, 121, 21);
    label->setBuddy(Edit1);

    Button1 = new QPushButton(QStringLiteral("Применить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(136, 48, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(217, 48, 75, 25);
    // Enter in the field applies, as the button that also closes the dialog.
    Button1->setDefault(true);

    connect(Button1, &QPushButton::clicked, this, [this] { runShowingErrors(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
}

void TForm3::showEvent(QShowEvent *event)
{
    centreOnScreen(*this);
    QDialog::showEvent(event);
    FormActivate();
}

void TForm3::FormActivate()
{
    const settings::SettingsFile file(settingsPath_);
    // The box is ticked for the exact text "1" alone; an empty or different value leaves it clear.
    CheckBox1->setChecked(file.read(settings::kTestersFlag) == QStringLiteral("1"));
    Edit1->setText(file.read(settings::kTestersLimitDialog));
}

// accept() comes after both writes, so if one throws the dialog stays open with the entered
// values. The limit is stored as typed, without a check for a number.
void TForm3::Button1Click()
{
    settings::SettingsFile file(settingsPath_);
    file.writeBool(settings::kTestersFlag, CheckBox1->isChecked());
    file.write(settings::kTestersLimitDialog, Edit1->text());
    accept();
}

void TForm3::Button2Click()
{
    reject();
}

} // namespace app
