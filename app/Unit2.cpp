/*
 * Builds the settings dialog and moves ten texts between its fields and the settings file. Each
 * showing reloads the fields through FormActivate(), which leaves Apply off; an edit to a
 * connected field or a chosen folder turns it on, and Button1Click() writes all ten back.
 * Button4Click() fills the fields with defaults but writes nothing. Closing drops unapplied edits,
 * because the next showing reads the file again.
 */
#include "app/Unit2.h"

#include "app/Placement.h"
#include "app/Ui.h"
#include "export/Spreadsheet.h"
#include "settings/Defaults.h"
#include "settings/Keys.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace app {

namespace {

// Appended only where it is missing, so a folder that already ends in "/", the root included,
// stays as it is.
const QString kFolderSeparator = QStringLiteral("/");

// Where the label "знак \" stands, between the separator's label and its field.
constexpr int kSignLeft = 203;

} // namespace

// The characters are spelled out here, while the check takes them from
// exports::xl::kSheetNameForbidden; a change to that list needs a change to this text.
const QString TForm2::kSheetNameMessage = QStringLiteral("В названии листа не могут содержатся символы : \\ / ? * [ ]");

// Creates the widgets and connects them but loads no values: the fields stay empty until
// FormActivate(). With no setTabOrder() call, the order of creation is also the Tab order, so
// moving a block changes keyboard navigation.
TForm2::TForm2(const QString &settingsPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settings_(settingsPath)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Настройки"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Everything is placed by hand in pixels without a layout, so nothing would follow a change of
    // size.
    setFixedSize(346, 376);

    Edit1 = addField(this, QStringLiteral("Edit1"), {216, 16, 53, 21},
                     QStringLiteral("Минимальный размер папки\nдля удаления её из списка:"));
    auto *mb = new QLabel(QStringLiteral("Mb"), this);
    mb->move(276, 20);

    Edit6 = addField(this, QStringLiteral("Edit6"), {216, 42, 97, 21},
                     QStringLiteral("Директория для сохранения файлов:"));
    Button3 = new QPushButton(QStringLiteral("..."), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // 313 is the right edge of Edit6, 216 + 97, so the button touches its field.
    Button3->setGeometry(313, 43, 25, 21);

    Edit2 = addField(this, QStringLiteral("Edit2"), {216, 68, 121, 21},
                     QStringLiteral("Название HTML файла для mp3 листа:"));
    Edit3 = addField(this, QStringLiteral("Edit3"), {216, 96, 121, 21},
                     QStringLiteral("Название HTML файла для Video листа:"));
    Edit4 = addField(this, QStringLiteral("Edit4"), {216, 124, 121, 21},
                     QStringLiteral("Название TXT файла для mp3 листа:"));
    Edit5 = addField(this, QStringLiteral("Edit5"), {216, 152, 121, 21},
                     QStringLiteral("Название TXT файла для Video листа:"));

    const QFont separatorFont(QStringLiteral("Verdana"), 10, QFont::Bold);
    // The caption must end before the sign label, not before the field: its width is held to 203 -
    // 8 - 2 = 193. Measured to the field at 244 it could take 234 and run under the sign.
    Edit8 = addField(this, QStringLiteral("Edit8"), {244, 180, 93, 24},
                     QStringLiteral("Разделитель на который заменяется"), kSignLeft);
    Edit8->setFont(separatorFont);
    auto *sign = new QLabel(QStringLiteral("знак \\"), this);
    sign->move(kSignLeft, 185);
    Edit7 = addField(this, QStringLiteral("Edit7"), {216, 208, 121, 24},
                     QStringLiteral("Разделитель в TXT файле между\nБитрейт, Размер, Жанр:"));
    Edit7->setFont(separatorFont);

    GroupBox1 = new QGroupBox(QStringLiteral(" Настройки Exceлевского файла "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 256, 333, 69);
    // Coordinates inside the group box count from its corner: this field stands at 8 + 204 = 212,
    // 256 + 16 = 272 in the dialog.
    Edit9 = addField(GroupBox1, QStringLiteral("Edit9"), {204, 16, 121, 21},
                     QStringLiteral("Название киниги для mp3 листа:"));
    Edit10 = addField(GroupBox1, QStringLiteral("Edit10"), {204, 40, 121, 21},
                      QStringLiteral("Название киниги для Video листа:"));

    // The three buttons are created from left to right, 85, 166 and 263, so Tab visits them as
    // they stand, although their numbers run 1, 4, 2.
    Button1 = new QPushButton(QStringLiteral("Применить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(85, 338, 75, 25);
    Button4 = new QPushButton(QStringLiteral("По умолчанию"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(166, 338, 91, 25);
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(263, 338, 75, 25);
    // Enter in a field applies; on a button it presses that button. "..." never takes Enter.
    Button3->setAutoDefault(false);
    Button1->setDefault(true);

    // Every field but the output folder enables Apply when its text changes.
    for (QLineEdit *edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit7, Edit8})
        connect(edit, &QLineEdit::textChanged, this, &TForm2::enableApply);
    // Sheet names are checked first; sheetNameChanged() ends by enabling Apply itself.
    connect(Edit9, &QLineEdit::textChanged, this, [this] { sheetNameChanged(Edit9); });
    connect(Edit10, &QLineEdit::textChanged, this, [this] { sheetNameChanged(Edit10); });

    // Just the clicks are wrapped: code that calls the slot Button1Click() or Button3Click()
    // directly bypasses runShowingErrors().
    connect(Button1, &QPushButton::clicked, this, [this] { runShowingErrors(this, [this] { Button1Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { runShowingErrors(this, [this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

// Places a field at `geometry` and its caption to the left, from x = 8 to 2 pixels before
// `labelEnd`, or before the field when `labelEnd` is not positive. Beside a field at 216 a caption
// gets at most 206 pixels; a wider one is clipped. Both widgets belong to `parent`.
QLineEdit *TForm2::addField(QWidget *parent, const QString &name, QRect geometry, const QString &label, int labelEnd)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    auto *caption = new QLabel(label, parent);
    // The caption is not returned; findChild() can reach it by this name, such as Edit1Label.
    caption->setObjectName(name + QStringLiteral("Label"));
    caption->setBuddy(edit);
    // The caption is centred on its field even when it is taller. A two-line caption 26 high
    // beside a field 21 high at top 16 gets the offset (21 - 26) / 2 = -2 and starts at 14.
    const int height = caption->sizeHint().height();
    // The label ends before its field, whatever the font makes of its width.
    caption->setGeometry(8, geometry.top() + (geometry.height() - height) / 2,
                         std::min(caption->sizeHint().width(), (labelEnd > 0 ? labelEnd : geometry.left()) - 8 - 2), height);
    return edit;
}

void TForm2::showEvent(QShowEvent *event)
{
    centreOnScreen(*this);
    QDialog::showEvent(event);
    FormActivate();
}

// Filling the fields fires the same signals as typing, so a sheet name from the file also passes
// through sheetNameChanged().
void TForm2::FormActivate()
{
    Edit1->setText(settings_.read(settings::kMinLimitDialog));
    // saveDir() rather than a plain read: a folder stored empty is shown as the default one.
    Edit6->setText(settings::saveDir(settings_));
    Edit2->setText(settings_.read(settings::kMusicHtmlNameDialog));
    Edit3->setText(settings_.read(settings::kVideoHtmlName));
    Edit4->setText(settings_.read(settings::kMusicTextName));
    Edit5->setText(settings_.read(settings::kVideoTextName));
    // Reading removes the quotes the file keeps around the separators.
    Edit8->setText(settings_.read(settings::kSeparatorGroupAlbum));
    Edit7->setText(settings_.read(settings::kTextSeparator));
    Edit9->setText(settings_.read(settings::kMusicSheetName));
    Edit10->setText(settings_.read(settings::kVideoSheetName));
    // Like a new edit box: the start of the text in view.
    for (QLineEdit *edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10})
        edit->setCursorPosition(0);
    // Has to come after the setText() calls, which switch Apply on through textChanged.
    Button1->setEnabled(false);
    // With the focus here, Enter straight after opening closes the dialog, as a focused button
    // takes precedence over the default one.
    Button2->setFocus();
}

// Nothing is compared with the file, so typing a change and undoing it leaves Apply on.
void TForm2::enableApply()
{
    Button1->setEnabled(true);
}

// Takes forbidden characters out of a sheet name after telling the user. The setText() below fires
// textChanged and enters this method once more; the cleaned text passes the check, so the
// recursion ends there.
void TForm2::sheetNameChanged(QLineEdit *edit)
{
    // Read before setText(), which moves the caret to the end. Typing "?" after "Mu" in "Music"
    // gives "Mu?sic" with the caret at 3; after cleaning it goes back to 2, where it was.
    const int caret = edit->cursorPosition();
    const QString text = edit->text();
    const QStringView forbidden(exports::xl::kSheetNameForbidden);
    if (std::any_of(text.cbegin(), text.cend(), [forbidden](QChar c) { return forbidden.contains(c); })) {
        Ui::current().information(this, kSheetNameMessage);
        QString cleaned = text;
        // Removed in the order of the list.
        for (QChar c : forbidden)
            cleaned.remove(c);
        edit->setText(cleaned);
        edit->setCursorPosition(std::max(0, caret - 1));
    }
    enableApply();
}

void TForm2::Button3Click()
{
    QString folder = Ui::current().chooseFolder(this, QStringLiteral("Выберите папку"), Edit6->text());
    // An empty answer means no folder was chosen; the field and Apply stay as they were.
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(kFolderSeparator))
        folder += kFolderSeparator;
    Edit6->setText(folder);
    // Called explicitly because Edit6 has no textChanged connection. Choosing the same folder
    // again also turns Apply on.
    enableApply();
}

// Takes the defaults from the same keys that FormActivate() reads, so the two lists of fields must
// be kept in step. The keys hold them as UTF-8, hence the conversion.
void TForm2::Button4Click()
{
    Edit1->setText(QString::fromUtf8(settings::kMinLimitDialog.defaultValue));
    Edit2->setText(QString::fromUtf8(settings::kMusicHtmlNameDialog.defaultValue));
    Edit3->setText(QString::fromUtf8(settings::kVideoHtmlName.defaultValue));
    Edit4->setText(QString::fromUtf8(settings::kMusicTextName.defaultValue));
    Edit5->setText(QString::fromUtf8(settings::kVideoTextName.defaultValue));
    Edit6->setText(settings::defaultSaveDir());
    Edit7->setText(QString::fromUtf8(settings::kTextSeparator.defaultValue));
    Edit8->setText(QString::fromUtf8(settings::kSeparatorGroupAlbum.defaultValue));
    Edit9->setText(QString::fromUtf8(settings::kMusicSheetName.defaultValue));
    Edit10->setText(QString::fromUtf8(settings::kVideoSheetName.defaultValue));
}

// Stores the texts as typed, except that the folder and the group/album separator are adjusted
// first. If a write throws, the later ones are not made and Apply stays on for another try.
void TForm2::Button1Click()
{
    settings_.write(settings::kMinLimitDialog, Edit1->text());
    settings_.write(settings::kMusicHtmlNameDialog, Edit2->text());
    settings_.write(settings::kVideoHtmlName, Edit3->text());
    settings_.write(settings::kMusicTextName, Edit4->text());
    settings_.write(settings::kVideoTextName, Edit5->text());
    settings_.write(settings::kMusicSheetName, Edit9->text());
    settings_.write(settings::kVideoSheetName, Edit10->text());
    // An empty folder is stored empty and reads as the default folder; a "/" alone would
    // send every list to the root of the file system.
    if (!Edit6->text().isEmpty() && !Edit6->text().endsWith(kFolderSeparator))
        Edit6->setText(Edit6->text() + kFolderSeparator);
    // The field itself was completed above, so it shows what is stored: "/home/lists" has become
    // "/home/lists/".
    settings_.write(settings::kSaveDir, Edit6->text());
    settings_.write(settings::kTextSeparator, Edit7->text());
    // Album names are split at the group/album separator; an empty one would leave no group part.
    if (Edit8->text().isEmpty())
        Edit8->setText(QString::fromUtf8(settings::kSeparatorGroupAlbum.defaultValue));
    settings_.write(settings::kSeparatorGroupAlbum, Edit8->text());
    // Last, because replacing an empty separator above fires textChanged and would turn Apply on
    // again.
    Button1->setEnabled(false);
}

void TForm2::Button2Click()
{
    reject();
}

} // namespace app
