/*
 * Builds and runs the dialog that edits the settings file. The constructor lays the widgets out at
 * fixed pixel positions and leaves them empty; showEvent() centres the window and has loadFields()
 * copy the stored values in. Edits live in the widgets until apply() writes them through
 * settings_, so closing the dialog drops them and the next showing reads the file again. Apply's
 * enabled state marks unsaved edits: change signals turn it on, and loadFields() and apply() turn
 * it off as their step after the last field is set or written.
 */
#include "app/SettingsDialog.h"

#include "app/Placement.h"
#include "app/Ui.h"
#include "export/Spreadsheet.h"
#include "settings/Defaults.h"
#include "settings/Keys.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace app {

namespace {

const QString kFolderSeparator = QStringLiteral("/");

// Where the label "знак \" stands, between the separator's label and its field.
constexpr int kSignLeft = 203;

} // namespace

// The text only tells the user which characters are refused. The check in sheetNameChanged() uses
// exports::xl::kSheetNameForbidden, so a change to that list needs a matching change here.
const QString SettingsDialog::kSheetNameMessage = QStringLiteral(
        "В названии листа не могут содержатся символы : \\ / ? * [ ]");

// The window flags leave a title and a close button, without minimise or maximise. Widgets get
// this dialog or workbookGroup as parent, and the parent deletes them. Signals are connected last,
// once all the widgets they name exist; no value is loaded here, as that is left to each showing.
SettingsDialog::SettingsDialog(const QString &settingsPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settings_(settingsPath)
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Настройки"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // The coordinates below are absolute and there is no layout, so a widget that is moved or
    // added has to fit this size by hand.
    setFixedSize(346, 376);

    minSizeEdit = addField(this, QStringLiteral("minSizeEdit"), {216, 16, 53, 21},
                           QStringLiteral("Минимальный размер папки\nдля удаления её из списка:"));
    auto *mb = new QLabel(QStringLiteral("Mb"), this);
    mb->move(276, 20);

    // This field is narrower than its neighbours to make room for the "..." button: it ends at 216
    // + 97 = 313, where the button begins.
    outputFolderEdit = addField(this, QStringLiteral("outputFolderEdit"), {216, 42, 97, 21},
                                QStringLiteral("Директория для сохранения файлов:"));
    chooseFolderButton = new QPushButton(QStringLiteral("..."), this);
    chooseFolderButton->setObjectName(QStringLiteral("chooseFolderButton"));
    chooseFolderButton->setGeometry(313, 43, 25, 21);

    musicHtmlNameEdit = addField(this, QStringLiteral("musicHtmlNameEdit"), {216, 68, 121, 21},
                                 QStringLiteral("Название HTML файла для mp3 листа:"));
    videoHtmlNameEdit = addField(this, QStringLiteral("videoHtmlNameEdit"), {216, 96, 121, 21},
                                 QStringLiteral("Название HTML файла для Video листа:"));
    musicTextNameEdit = addField(this, QStringLiteral("musicTextNameEdit"), {216, 124, 121, 21},
                                 QStringLiteral("Название TXT файла для mp3 листа:"));
    videoTextNameEdit = addField(this, QStringLiteral("videoTextNameEdit"), {216, 152, 121, 21},
                                 QStringLiteral("Название TXT файла для Video листа:"));

    const QFont separatorFont(QStringLiteral("Verdana"), 10, QFont::Bold);
    // The label has to stop before the extra "знак \" label, not before the field, so its end is
    // passed explicitly: 203 instead of the field's own left edge, 244.
    groupSeparatorEdit = addField(this, QStringLiteral("groupSeparatorEdit"), {244, 180, 93, 24},
                                  QStringLiteral("Разделитель на который заменяется"), kSignLeft);
    groupSeparatorEdit->setFont(separatorFont);
    auto *sign = new QLabel(QStringLiteral("знак \\"), this);
    sign->move(kSignLeft, 185);
    textSeparatorEdit = addField(this, QStringLiteral("textSeparatorEdit"), {216, 208, 121, 24},
                                 QStringLiteral("Разделитель в TXT файле между\nБитрейт, Размер, Жанр:"));
    textSeparatorEdit->setFont(separatorFont);

    // In the row between the separators and the workbook's box, the width of the fields above.
    moreFormatsCheck = new QCheckBox(QStringLiteral("Читать также FLAC, M4A, Opus, WavPack, APE и DSF"), this);
    moreFormatsCheck->setObjectName(QStringLiteral("moreFormatsCheck"));
    moreFormatsCheck->setGeometry(8, 236, 329, 17);

    workbookGroup = new QGroupBox(QStringLiteral(" Настройки Exceлевского файла "), this);
    workbookGroup->setObjectName(QStringLiteral("workbookGroup"));
    workbookGroup->setGeometry(8, 256, 333, 69);
    // Positions inside the group box count from its own corner. With the box at x = 8, a field at
    // 204 stands at 212 in the dialog.
    musicSheetNameEdit = addField(workbookGroup, QStringLiteral("musicSheetNameEdit"), {204, 16, 121, 21},
                                  QStringLiteral("Название киниги для mp3 листа:"));
    videoSheetNameEdit = addField(workbookGroup, QStringLiteral("videoSheetNameEdit"), {204, 40, 121, 21},
                                  QStringLiteral("Название киниги для Video листа:"));

    applyButton = new QPushButton(QStringLiteral("Применить"), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setGeometry(85, 338, 75, 25);
    defaultsButton = new QPushButton(QStringLiteral("По умолчанию"), this);
    defaultsButton->setObjectName(QStringLiteral("defaultsButton"));
    defaultsButton->setGeometry(166, 338, 91, 25);
    closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setGeometry(263, 338, 75, 25);
    // Enter in a field applies; on a button it presses that button. "..." never takes Enter.
    chooseFolderButton->setAutoDefault(false);
    applyButton->setDefault(true);

    // Every field but the output folder enables Apply when its text changes.
    for (QLineEdit *edit : {minSizeEdit, musicHtmlNameEdit, videoHtmlNameEdit, musicTextNameEdit, videoTextNameEdit,
                            textSeparatorEdit, groupSeparatorEdit})
        connect(edit, &QLineEdit::textChanged, this, &SettingsDialog::enableApply);
    // Both toggled and textChanged also fire when the program changes a value, not just the user.
    // That is why filling the fields in loadFields() enables Apply for a moment, and why
    // restoreDefaults() needs no call to enableApply() for the fields connected here.
    connect(moreFormatsCheck, &QCheckBox::toggled, this, &SettingsDialog::enableApply);
    connect(musicSheetNameEdit, &QLineEdit::textChanged, this, [this] { sheetNameChanged(musicSheetNameEdit); });
    connect(videoSheetNameEdit, &QLineEdit::textChanged, this, [this] { sheetNameChanged(videoSheetNameEdit); });

    // An exception must not leave a slot and pass through Qt's signal delivery, so the commands
    // that write the file or open the folder chooser run inside runShowingErrors(), which turns a
    // failure into an error box.
    connect(applyButton, &QPushButton::clicked, this, [this] { runShowingErrors(this, [this] { apply(); }); });
    connect(chooseFolderButton, &QPushButton::clicked, this,
            [this] { runShowingErrors(this, [this] { chooseOutputFolder(); }); });
    connect(defaultsButton, &QPushButton::clicked, this, &SettingsDialog::restoreDefaults);
    connect(closeButton, &QPushButton::clicked, this, &SettingsDialog::closeDialog);
}

// Makes an edit at the given place and a caption to its left, starting at x = 8, and returns the
// edit; the parent owns both. labelEnd is the x the caption must not reach. Zero or a negative
// value, such as the default -1, means the edit's left edge.
QLineEdit *SettingsDialog::addField(QWidget *parent, const QString &name, QRect geometry, const QString &label,
                                    int labelEnd)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    auto *caption = new QLabel(label, parent);
    caption->setObjectName(name + QStringLiteral("Label"));
    caption->setBuddy(edit);
    // The caption is centred on its field by its real height, which depends on the font and the
    // number of lines. A 13 pixel caption beside a 21 pixel field starts (21 - 13) / 2 = 4 pixels
    // lower than the field; a caption taller than the field starts above it. The width is capped
    // at the end minus 10, for the 8 pixel margin and a 2 pixel gap: 206 for a field at 216.
    const int height = caption->sizeHint().height();
    // The label ends before its field, whatever the font makes of its width.
    caption->setGeometry(8, geometry.top() + (geometry.height() - height) / 2,
                         std::min(caption->sizeHint().width(), (labelEnd > 0 ? labelEnd : geometry.left()) - 8 - 2),
                         height);
    return edit;
}

// Loading at each showing, rather than in the constructor, lets one dialog object be opened again
// and again without showing edits left from the time before.
void SettingsDialog::showEvent(QShowEvent *event)
{
    centreOnScreen(*this);
    QDialog::showEvent(event);
    loadFields();
}

void SettingsDialog::loadFields()
{
    minSizeEdit->setText(settings_.read(settings::kMinLimitDialog));
    // Read through saveDir() rather than as a plain key, so that an empty stored folder is shown
    // as the default folder.
    outputFolderEdit->setText(settings::saveDir(settings_));
    musicHtmlNameEdit->setText(settings_.read(settings::kMusicHtmlNameDialog));
    videoHtmlNameEdit->setText(settings_.read(settings::kVideoHtmlName));
    musicTextNameEdit->setText(settings_.read(settings::kMusicTextName));
    videoTextNameEdit->setText(settings_.read(settings::kVideoTextName));
    // Reading removes the quotes the file keeps around the separators.
    groupSeparatorEdit->setText(settings_.read(settings::kSeparatorGroupAlbum));
    textSeparatorEdit->setText(settings_.read(settings::kTextSeparator));
    musicSheetNameEdit->setText(settings_.read(settings::kMusicSheetName));
    videoSheetNameEdit->setText(settings_.read(settings::kVideoSheetName));
    moreFormatsCheck->setChecked(settings_.readBool(settings::kReadMoreFormats));
    // Like a new edit box: the start of the text in view.
    for (QLineEdit *edit :
         {minSizeEdit, musicHtmlNameEdit, videoHtmlNameEdit, musicTextNameEdit, videoTextNameEdit, outputFolderEdit,
          textSeparatorEdit, groupSeparatorEdit, musicSheetNameEdit, videoSheetNameEdit})
        edit->setCursorPosition(0);
    // This has to follow the setters above, since their change signals have just enabled the
    // button.
    applyButton->setEnabled(false);
    // With the focus here, Enter pressed right after opening closes the dialog.
    closeButton->setFocus();
}

void SettingsDialog::enableApply()
{
    applyButton->setEnabled(true);
}

// Keeps characters that a sheet name may not hold out of the field. The setText() below fires
// textChanged and so enters this slot a second time, but the text is clean by then: the inner call
// shows no message and ends there.
void SettingsDialog::sheetNameChanged(QLineEdit *edit)
{
    // Taken before the text is replaced, because setText() moves the cursor to the end.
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
        // One step back makes up for the typed character that was removed. Typing "/" after "Mus"
        // in "Music" gives "Mus/ic" with the cursor at 4; the cleaned "Music" gets it at 3, where
        // the user was. The lower bound keeps a cursor at 0 from going negative.
        edit->setCursorPosition(std::max(0, caret - 1));
    }
    enableApply();
}

// Cancelling leaves the field as it was. A chosen "/home/lists" becomes "/home/lists/", while a
// root "/" already ends in the separator and is kept.
void SettingsDialog::chooseOutputFolder()
{
    QString folder = Ui::current().chooseFolder(this, QStringLiteral("Выберите папку"), outputFolderEdit->text());
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(kFolderSeparator))
        folder += kFolderSeparator;
    outputFolderEdit->setText(folder);
    // Called by hand, since the output folder's textChanged is not connected to it.
    enableApply();
}

// Changes the widgets alone; the file keeps its values until apply() runs, so the defaults can
// still be abandoned by closing the dialog.
void SettingsDialog::restoreDefaults()
{
    minSizeEdit->setText(QString::fromUtf8(settings::kMinLimitDialog.defaultValue));
    musicHtmlNameEdit->setText(QString::fromUtf8(settings::kMusicHtmlNameDialog.defaultValue));
    videoHtmlNameEdit->setText(QString::fromUtf8(settings::kVideoHtmlName.defaultValue));
    musicTextNameEdit->setText(QString::fromUtf8(settings::kMusicTextName.defaultValue));
    videoTextNameEdit->setText(QString::fromUtf8(settings::kVideoTextName.defaultValue));
    outputFolderEdit->setText(settings::defaultSaveDir());
    textSeparatorEdit->setText(QString::fromUtf8(settings::kTextSeparator.defaultValue));
    groupSeparatorEdit->setText(QString::fromUtf8(settings::kSeparatorGroupAlbum.defaultValue));
    musicSheetNameEdit->setText(QString::fromUtf8(settings::kMusicSheetName.defaultValue));
    videoSheetNameEdit->setText(QString::fromUtf8(settings::kVideoSheetName.defaultValue));
    // Defaults are kept as text, so the check box takes its state from the first character.
    moreFormatsCheck->setChecked(settings::kReadMoreFormats.defaultValue[0] == '1');
}

// Writes the fields to the file one key after another. An exception from a write ends the method
// there: the keys before it are already written and those after it are not. Fields corrected on
// the way are changed in the widget too, so the user sees what was stored.
void SettingsDialog::apply()
{
    settings_.write(settings::kMinLimitDialog, minSizeEdit->text());
    settings_.write(settings::kMusicHtmlNameDialog, musicHtmlNameEdit->text());
    settings_.write(settings::kVideoHtmlName, videoHtmlNameEdit->text());
    settings_.write(settings::kMusicTextName, musicTextNameEdit->text());
    settings_.write(settings::kVideoTextName, videoTextNameEdit->text());
    settings_.write(settings::kMusicSheetName, musicSheetNameEdit->text());
    settings_.write(settings::kVideoSheetName, videoSheetNameEdit->text());
    // An empty folder is stored empty and reads as the default folder; a "/" alone would
    // send every list to the root of the file system.
    if (!outputFolderEdit->text().isEmpty() && !outputFolderEdit->text().endsWith(kFolderSeparator))
        outputFolderEdit->setText(outputFolderEdit->text() + kFolderSeparator);
    settings_.write(settings::kSaveDir, outputFolderEdit->text());
    settings_.write(settings::kTextSeparator, textSeparatorEdit->text());
    // Album names are split at the group/album separator; an empty one would leave no group part.
    if (groupSeparatorEdit->text().isEmpty())
        groupSeparatorEdit->setText(QString::fromUtf8(settings::kSeparatorGroupAlbum.defaultValue));
    settings_.write(settings::kSeparatorGroupAlbum, groupSeparatorEdit->text());
    // Written only when changed: a file that never had the key keeps the rows of old as before.
    if (moreFormatsCheck->isChecked() != settings_.readBool(settings::kReadMoreFormats))
        settings_.writeBool(settings::kReadMoreFormats, moreFormatsCheck->isChecked());
    // Reached only when the writes have returned without an exception, so after a failure Apply
    // stays enabled for another try. It also has to follow the setText() on the group separator,
    // which enables the button.
    applyButton->setEnabled(false);
}

void SettingsDialog::closeDialog()
{
    reject();
}

} // namespace app
