/*
 * Drives the settings dialog of the running main window and checks its fields, its buttons and the
 * ini file that Apply writes. A test queues a script through withDialog(), which triggers the menu
 * command; the script types and clicks in the dialog while it is shown, and the test then compares
 * the file or the calls recorded in ui. Within one test the main window stays open between
 * dialogs, so the ini file can be rewritten and the dialog opened again to see how it loads the
 * new content. Texts are compared as one list, in the order set by fieldTexts().
 */
#include "tests/app/WindowFixture.h"

#include "app/SettingsDialog.h"
#include "settings/Defaults.h"
#include "settings/Keys.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The main window is not opened in SetUp() but at the first withDialog(), so a test can first
// prepare the ini file, make it unwritable or queue folder answers.
class SettingsDialogTest : public WindowTest {
protected:
    // Opens the settings dialog through its menu command and runs `script` while it is shown.
    void withDialog(const std::function<void(app::SettingsDialog &)> &script)
    {
        // A test may call withDialog() many times; all its dialogs belong to the same main window.
        if (!opened_) {
            open();
            opened_ = true;
        }
        // The script must be queued before the action is triggered, because triggering is what
        // shows the dialog. The cast is unchecked: the next dialog to open has to be a
        // SettingsDialog. The script is held by value, so the queued entry does not depend on the
        // caller's function object.
        ui.dialogs.append([script](QDialog &dialog) { script(static_cast<app::SettingsDialog &>(dialog)); });
        // The action is looked up by object name, so it has to keep this one. trigger() runs its
        // slots directly, which is why tests can check the file right after withDialog() returns
        // and why scripts may capture locals by reference.
        form().findChild<QAction *>(QStringLiteral("settingsAction"))->trigger();
    }

private:
    // GoogleTest builds a new fixture object for each test, so this starts as false every time and
    // only guards repeated calls within one test.
    bool opened_ = false;
};

// Replaces the whole text with key events, as a user would, instead of setText(). An empty string
// would send no keys and leave the old text selected but in place, so that case presses Delete on
// the selection.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

void click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Collects the texts in a fixed order that kDefaultFields and the literal lists in the tests must
// follow. The group separator comes before the text separator. The check box is not part of the
// list.
QStringList fieldTexts(const app::SettingsDialog &dialog)
{
    QStringList texts;
    for (const QLineEdit *edit :
         {dialog.minSizeEdit, dialog.outputFolderEdit, dialog.musicHtmlNameEdit, dialog.videoHtmlNameEdit,
          dialog.musicTextNameEdit, dialog.videoTextNameEdit, dialog.groupSeparatorEdit, dialog.textSeparatorEdit,
          dialog.musicSheetNameEdit, dialog.videoSheetNameEdit})
        texts.append(edit->text());
    return texts;
}

// Same order as fieldTexts(). The folder entry is computed once, when the static objects are
// initialised, not for each test.
const QStringList kDefaultFields = {"5", settings::defaultSaveDir(), "mp3List.htm", "VideoList.htm", "mp3List.txt",
                                    "VideoList.txt", "  \\  ", " | ", "mp3", "Video"};

} // namespace

TEST_F(SettingsDialogTest, FreshInstallationShowsTheDefaultsWithApplyDisabled)
{
    withDialog([](app::SettingsDialog &dialog) {
        EXPECT_EQ(fieldTexts(dialog), kDefaultFields);
        EXPECT_TRUE(settings::defaultSaveDir().endsWith(u'/'));
        EXPECT_FALSE(dialog.applyButton->isEnabled());
        EXPECT_EQ(dialog.focusWidget(), dialog.closeButton);
        EXPECT_EQ(dialog.size(), QSize(346, 376));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    });
    EXPECT_EQ(ui.texts("exec"), QStringList({"settingsDialog"}));
    // Opening the dialog only reads: without Apply no ini file comes into being.
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(SettingsDialogTest, FieldsShowWhatTheFileHoldsWithoutTheSeparatorQuotes)
{
    writeIni(iniLines({"[options]", "min_limit=12,5", "save_dir=/lists/", "mp3list_name_htm=a.htm",
                       "videolist_name_htm=b.htm", "mp3list_name_txt=c.txt", "videolist_name_txt=d.txt",
                       "separator=\" - \"", "separator_G_A=\"  /  \"", "mp3workbookname=Музыка",
                       "videoworkbookname=Клипы"}));
    withDialog([](app::SettingsDialog &dialog) {
        // The key separator fills the text separator edit and separator_G_A the group one, so the
        // two values stand here in the reverse of their order in the file. "12,5" is shown as
        // stored, not turned into a number.
        EXPECT_EQ(fieldTexts(dialog), QStringList({"12,5", "/lists/", "a.htm", "b.htm", "c.txt", "d.txt", "  /  ",
                                                   " - ", "Музыка", "Клипы"}));
        EXPECT_FALSE(dialog.applyButton->isEnabled());
    });
    // Without quotes the blanks around a separator are lost by the reading rules.
    writeIni(iniLines({"[options]", "separator_G_A=  -  ", "min_limit=abc"}));
    withDialog([](app::SettingsDialog &dialog) {
        EXPECT_EQ(dialog.groupSeparatorEdit->text(), QStringLiteral("-"));
        // The second file has no separator key, so this edit falls back to its default.
        EXPECT_EQ(dialog.textSeparatorEdit->text(), QStringLiteral(" | "));
        // A value that is no number still reaches the edit unchanged.
        EXPECT_EQ(dialog.minSizeEdit->text(), QStringLiteral("abc"));
    });
}

TEST_F(SettingsDialogTest, ForbiddenCharacterInASheetNameIsRemovedWithOneMessage)
{
    for (const char *name : {"musicSheetNameEdit", "videoSheetNameEdit"}) {
        for (const QString forbidden : {":", "\\", "/", "?", "*", "[", "]"}) {
            // The recorder lives as long as the test. Without clearing it, the messages of earlier
            // characters would still be listed and the comparison with a single message would fail
            // from the second round on.
            ui.calls.clear();
            withDialog([&](app::SettingsDialog &dialog) {
                auto *edit = dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
                typeInto(edit, QStringLiteral("ab"));
                // Typing "ab" has already enabled Apply. Switching it off here makes the check
                // below prove that the rejected key alone enables it again.
                dialog.applyButton->setEnabled(false);
                // With the cursor between a and b, typing ":" gives "a:b" for a moment with the
                // cursor at 2. Removing the character has to bring the cursor back to 1 and not
                // send it to the end of the text.
                edit->setCursorPosition(1);
                QTest::keyClicks(edit, forbidden);
                EXPECT_EQ(edit->text(), QStringLiteral("ab")) << name;
                EXPECT_EQ(edit->cursorPosition(), 1) << name;
                EXPECT_TRUE(dialog.applyButton->isEnabled()) << name;
            });
            // The whole list is compared, so a second message caused by the correction of the text
            // itself would fail the test.
            EXPECT_EQ(ui.texts("information"),
                      QStringList({"В названии листа не могут содержатся символы : \\ / ? * [ ]"}))
                << name << " " << forbidden.toStdString();
        }
    }
}

TEST_F(SettingsDialogTest, StoredSheetNameWithAForbiddenCharacterIsCleanedAtOpening)
{
    writeIni(iniLines({"[options]", "videoworkbookname=Clips:2024"}));
    withDialog([](app::SettingsDialog &dialog) {
        EXPECT_EQ(dialog.videoSheetNameEdit->text(), QStringLiteral("Clips2024"));
        // Cleaning changes the text while the fields are being loaded, but that must not count as
        // an edit by the user.
        EXPECT_FALSE(dialog.applyButton->isEnabled());
    });
    EXPECT_EQ(ui.texts("information").size(), 1);
    // Nothing is written until Apply.
    EXPECT_EQ(iniContent(), iniLines({"[options]", "videoworkbookname=Clips:2024"}));
}

TEST_F(SettingsDialogTest, SheetNameCheckRemovesEveryForbiddenCharacter)
{
    withDialog([](app::SettingsDialog &dialog) {
        // setText() brings in the whole string in one change, as a paste would, so the check
        // cannot rely on one forbidden character at a time. Seven characters go, "a1bc" stays, and
        // there is still just one message.
        dialog.musicSheetNameEdit->setText(QStringLiteral("a[1]:b/c?*\\"));
        EXPECT_EQ(dialog.musicSheetNameEdit->text(), QStringLiteral("a1bc"));
        EXPECT_TRUE(dialog.applyButton->isEnabled());
    });
    EXPECT_EQ(ui.texts("information").size(), 1);
}

TEST_F(SettingsDialogTest, EveryFieldButTheFolderEnablesApply)
{
    for (const char *name :
         {"minSizeEdit", "musicHtmlNameEdit", "videoHtmlNameEdit", "musicTextNameEdit", "videoTextNameEdit",
          "textSeparatorEdit", "groupSeparatorEdit", "musicSheetNameEdit", "videoSheetNameEdit"}) {
        // The dialog is opened afresh for each field, so Apply starts disabled and its change
        // comes from that field alone.
        withDialog([name](app::SettingsDialog &dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit *>(QString::fromLatin1(name)), QStringLiteral("x"));
            EXPECT_TRUE(dialog.applyButton->isEnabled()) << name;
        });
    }
    // Typing a folder by hand leaves Apply as it was, whereas the choose button enables it. A test
    // that types a folder and wants to apply it must therefore change another field too.
    withDialog([](app::SettingsDialog &dialog) {
        QTest::keyClicks(dialog.outputFolderEdit, QStringLiteral("x"));
        EXPECT_FALSE(dialog.applyButton->isEnabled());
    });
}

TEST_F(SettingsDialogTest, ApplyWritesTheKeysInOrder)
{
    withDialog([](app::SettingsDialog &dialog) {
        // This edit is what enables Apply; the folder typed next would not do so.
        typeInto(dialog.minSizeEdit, QStringLiteral("7"));
        typeInto(dialog.outputFolderEdit, QStringLiteral("/out"));
        click(dialog.applyButton);
        EXPECT_FALSE(dialog.applyButton->isEnabled());
        EXPECT_TRUE(dialog.isVisible());
        // Apply adds the missing final slash and shows the corrected folder in the edit as well as
        // writing it to the file.
        EXPECT_EQ(dialog.outputFolderEdit->text(), QStringLiteral("/out/"));
    });
    // The whole file is compared. Fields left alone are written too, with their defaults, but no
    // read_more_formats line appears while its box is untouched.
    EXPECT_EQ(iniContent(),
              iniLines({"[options]", "min_limit=7", "mp3list_name_htm=mp3List.htm", "videolist_name_htm=VideoList.htm",
                        "mp3list_name_txt=mp3List.txt", "videolist_name_txt=VideoList.txt", "mp3workbookname=mp3",
                        "videoworkbookname=Video", "save_dir=/out/", "separator=\" | \"",
                        "separator_G_A=\"  \\  \""}));
}

TEST_F(SettingsDialogTest, SeparatorsAreStoredQuotedOnce)
{
    struct Case {
        const char *typed;
        const char *stored;
    };
    // Quotes are added only where they are missing: "x with an opening quote gets a closing one,
    // and x" gets an opening one. A lone quote is stored as that single character.
    const Case cases[] = {
        {" - ", "\" - \""}, {"\" - \"", "\" - \""}, {"\"x", "\"x\""}, {"x\"", "\"x\""}, {"\"", "\""},
    };
    for (const Case &c : cases) {
        withDialog([&](app::SettingsDialog &dialog) {
            typeInto(dialog.textSeparatorEdit, QString::fromUtf8(c.typed));
            typeInto(dialog.groupSeparatorEdit, QString::fromUtf8(c.typed));
            click(dialog.applyButton);
        });
        const QByteArray content = iniContent();
        // The line breaks on both sides tie the match to a complete line. Without the last one, a
        // stored value followed by extra quotes would pass too.
        EXPECT_TRUE(content.contains("\r\nseparator=" + QByteArray(c.stored) + "\r\n")) << c.typed;
        EXPECT_TRUE(content.contains("\r\nseparator_G_A=" + QByteArray(c.stored) + "\r\n")) << c.typed;
    }
    withDialog([](app::SettingsDialog &dialog) {
        typeInto(dialog.textSeparatorEdit, QStringLiteral(" - "));
        typeInto(dialog.groupSeparatorEdit, QStringLiteral("  -  "));
        click(dialog.applyButton);
    });
    // Reading takes the quotes off again, so the blanks survive the round trip and the quotes do
    // not pile up in the edit.
    withDialog([](app::SettingsDialog &dialog) {
        EXPECT_EQ(dialog.textSeparatorEdit->text(), QStringLiteral(" - "));
        EXPECT_EQ(dialog.groupSeparatorEdit->text(), QStringLiteral("  -  "));
    });
}

TEST_F(SettingsDialogTest, EmptyFolderAndSeparatorsAreStoredSafely)
{
    withDialog([](app::SettingsDialog &dialog) {
        typeInto(dialog.outputFolderEdit, QString());
        typeInto(dialog.textSeparatorEdit, QString());
        typeInto(dialog.groupSeparatorEdit, QString());
        click(dialog.applyButton);
        // An empty group/album separator would leave album names without a group part.
        EXPECT_EQ(dialog.groupSeparatorEdit->text(), QStringLiteral("  \\  "));
        // The empty folder is kept both in the edit and in the file; the default is put in its
        // place only when the key is read, as the check of saveDir() and the reopened dialog show.
        EXPECT_TRUE(dialog.outputFolderEdit->text().isEmpty());
    });
    const QByteArray content = iniContent();
    EXPECT_TRUE(content.contains("\r\nsave_dir=\r\n"));
    EXPECT_TRUE(content.contains("\r\nseparator=\"\"\r\n"));
    EXPECT_TRUE(content.contains("\r\nseparator_G_A=\"  \\  \"\r\n"));
    EXPECT_EQ(settings::saveDir(form().settings()), settings::defaultSaveDir());
    withDialog([](app::SettingsDialog &dialog) {
        EXPECT_EQ(dialog.outputFolderEdit->text(), settings::defaultSaveDir());
        // An empty text separator is stored as a pair of quotes and stays empty on reading, unlike
        // a missing key, which gives the default.
        EXPECT_TRUE(dialog.textSeparatorEdit->text().isEmpty());
    });
}

TEST_F(SettingsDialogTest, ChoosingTheOutputFolderAppendsTheSeparatorAndEnablesApply)
{
    // One answer for each click on the choose button, used in this order; the empty string stands
    // for a cancelled choice.
    ui.folders = {QStringLiteral("/data/Lists"), QStringLiteral("/data/Other/"), QString()};
    withDialog([](app::SettingsDialog &dialog) {
        const QString start = dialog.outputFolderEdit->text();
        click(dialog.chooseFolderButton);
        EXPECT_EQ(dialog.outputFolderEdit->text(), QStringLiteral("/data/Lists/"));
        EXPECT_TRUE(dialog.applyButton->isEnabled());
        click(dialog.chooseFolderButton);
        EXPECT_EQ(dialog.outputFolderEdit->text(), QStringLiteral("/data/Other/"));
        // Switched off so that the cancelled choice can be seen to leave it alone.
        dialog.applyButton->setEnabled(false);
        click(dialog.chooseFolderButton); // cancelled
        EXPECT_EQ(dialog.outputFolderEdit->text(), QStringLiteral("/data/Other/"));
        EXPECT_FALSE(dialog.applyButton->isEnabled());
    });
    // Asserted rather than expected, because the indexed reads below need these calls to be there.
    ASSERT_EQ(ui.texts("chooseFolder"), QStringList(3, QStringLiteral("Выберите папку")));
    // The detail of a call is the folder the choice starts from: first the default, then the
    // folder chosen just before. Index 0 belongs to the opening of the dialog.
    EXPECT_EQ(ui.calls[1].detail, settings::defaultSaveDir());
    EXPECT_EQ(ui.calls[2].detail, QStringLiteral("/data/Lists/"));
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(SettingsDialogTest, DefaultsThenCloseLeavesTheFileUnchanged)
{
    // The foreign section [other] and the non-default values make any rewriting of the file show
    // up in the comparison.
    const QByteArray stored = iniLines({"[options]", "min_limit=50", "save_dir=/lists/", "separator=\";\"",
                                        "separator_G_A=\" / \"", "mp3workbookname=M", "[other]", "x=1"});
    writeIni(stored);
    withDialog([](app::SettingsDialog &dialog) {
        click(dialog.defaultsButton);
        EXPECT_EQ(fieldTexts(dialog), kDefaultFields);
        EXPECT_TRUE(dialog.applyButton->isEnabled());
        click(dialog.closeButton);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(iniContent(), stored);
}

// On a fresh installation the fields already hold the defaults, so pressing the button alters no
// text and must not count as an edit.
TEST_F(SettingsDialogTest, DefaultsOnDefaultFieldsChangeNothing)
{
    withDialog([](app::SettingsDialog &dialog) {
        click(dialog.defaultsButton);
        EXPECT_FALSE(dialog.applyButton->isEnabled());
    });
}

TEST_F(SettingsDialogTest, ChangesNotAppliedAreLostAtTheNextOpening)
{
    withDialog([](app::SettingsDialog &dialog) { typeInto(dialog.musicHtmlNameEdit, QStringLiteral("other.htm")); });
    withDialog([](app::SettingsDialog &dialog) {
        EXPECT_EQ(dialog.musicHtmlNameEdit->text(), QStringLiteral("mp3List.htm"));
        EXPECT_FALSE(dialog.applyButton->isEnabled());
    });
}

TEST_F(SettingsDialogTest, AppliedValuesAreInTheFileAtOnce)
{
    withDialog([this](app::SettingsDialog &dialog) {
        // The prefix marks a hexadecimal number, so the integer read below is 1 * 16 + 0 = 16. The
        // main window's settings are read while the dialog is still open, without any reload.
        typeInto(dialog.minSizeEdit, QStringLiteral("0x10"));
        click(dialog.applyButton);
        // The scan reads the same key with its own default; the dialog's text is kept as typed.
        EXPECT_EQ(form().settings().readInteger(settings::kMinLimitScan), 16);
    });
}

TEST_F(SettingsDialogTest, RefusedWriteIsShownAndApplyStaysEnabled)
{
    makeIniUnwritable();
    withDialog([](app::SettingsDialog &dialog) {
        typeInto(dialog.minSizeEdit, QStringLiteral("7"));
        click(dialog.applyButton);
        // The values are not in the file yet, so the button has to remain usable for another try.
        EXPECT_TRUE(dialog.applyButton->isEnabled());
    });
    ASSERT_EQ(ui.texts("critical").size(), 1);
    EXPECT_TRUE(ui.texts("critical").first().contains(iniPath()));
}

TEST_F(SettingsDialogTest, FieldsStandWhereTheyShould)
{
    withDialog([](app::SettingsDialog &dialog) {
        struct Expected {
            QWidget *widget;
            QRect geometry;
        };
        // geometry() is given in the coordinates of the parent widget, so rectangles of widgets
        // with different parents cannot be compared with each other.
        const Expected expected[] = {
            {dialog.minSizeEdit, {216, 16, 53, 21}},   {dialog.outputFolderEdit, {216, 42, 97, 21}},
            {dialog.chooseFolderButton, {313, 43, 25, 21}}, {dialog.musicHtmlNameEdit, {216, 68, 121, 21}},
            {dialog.videoHtmlNameEdit, {216, 96, 121, 21}},  {dialog.musicTextNameEdit, {216, 124, 121, 21}},
            {dialog.videoTextNameEdit, {216, 152, 121, 21}}, {dialog.groupSeparatorEdit, {244, 180, 93, 24}},
            {dialog.textSeparatorEdit, {216, 208, 121, 24}}, {dialog.workbookGroup, {8, 256, 333, 69}},
            {dialog.musicSheetNameEdit, {204, 16, 121, 21}},  {dialog.videoSheetNameEdit, {204, 40, 121, 21}},
            {dialog.applyButton, {85, 338, 75, 25}}, {dialog.defaultsButton, {166, 338, 91, 25}},
            {dialog.closeButton, {263, 338, 75, 25}},
        };
        for (const Expected &place : expected)
            EXPECT_EQ(place.widget->geometry(), place.geometry) << place.widget->objectName().toStdString();
        EXPECT_EQ(dialog.applyButton->text(), QStringLiteral("Применить"));
        EXPECT_EQ(dialog.defaultsButton->text(), QStringLiteral("По умолчанию"));
        EXPECT_EQ(dialog.closeButton->text(), QStringLiteral("Закрыть"));
        EXPECT_EQ(dialog.workbookGroup->title(), QStringLiteral(" Настройки Exceлевского файла "));
        for (QLineEdit *edit : {dialog.textSeparatorEdit, dialog.groupSeparatorEdit}) {
            EXPECT_TRUE(edit->font().bold());
            EXPECT_EQ(edit->font().pointSize(), 10);
        }
    });
}

TEST_F(SettingsDialogTest, TheNewerFormatsBoxStandsInAFreeRowAndIsShownWhole)
{
    withDialog([](app::SettingsDialog &dialog) {
        QCheckBox *box = dialog.moreFormatsCheck;
        EXPECT_EQ(box->text(), QStringLiteral("Читать также FLAC, M4A, Opus, WavPack, APE и DSF"));
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(dialog.rect().contains(box->geometry()));
        // The size hint is the room the caption needs in the current font; a narrower box would
        // cut the text off. The height may fall short of the hint by up to 2 pixels.
        EXPECT_LE(box->sizeHint().width(), box->width());
        EXPECT_LE(box->sizeHint().height(), box->height() + 2);
        // Between the text separator's row and the workbook's box, touching neither nor any label.
        EXPECT_GT(box->geometry().top(), dialog.textSeparatorEdit->geometry().bottom());
        // QRect::bottom() is top + height - 1. With the edit at y 208 and 24 high its bottom is
        // 231, so the box may start at 232 at the earliest; the group starts at 256, so the box
        // may reach 255 at most.
        EXPECT_LT(box->geometry().bottom(), dialog.workbookGroup->geometry().top());
        // Only direct children share the dialog's coordinates with the box. Widgets nested in the
        // workbook group would be compared at the wrong place.
        for (QWidget *other : dialog.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != box && other->isVisible()) {
                EXPECT_FALSE(other->geometry().intersects(box->geometry())) << other->objectName().toStdString();
            }
        }
        // Its left edge is that of the labels above it.
        EXPECT_EQ(box->x(), dialog.findChild<QWidget *>(QStringLiteral("textSeparatorEditLabel"))->x());
    });
}

TEST_F(SettingsDialogTest, TheNewerFormatsBoxByKeyboardApplyDefaultsAndReopening)
{
    withDialog([](app::SettingsDialog &dialog) {
        // The box follows the text separator in the tab order; the space bar unticks it.
        dialog.textSeparatorEdit->setFocus();
        QTest::keyClick(dialog.textSeparatorEdit, Qt::Key_Tab);
        // A failed ASSERT leaves only this script, not the test: the checks after withDialog()
        // still run.
        ASSERT_EQ(dialog.focusWidget(), dialog.moreFormatsCheck);
        QTest::keyClick(dialog.moreFormatsCheck, Qt::Key_Space);
        EXPECT_FALSE(dialog.moreFormatsCheck->isChecked());
        EXPECT_TRUE(dialog.applyButton->isEnabled());
        click(dialog.applyButton);
    });
    EXPECT_TRUE(iniContent().contains("read_more_formats=0\r\n"));
    EXPECT_FALSE(form().settings().readBool(settings::kReadMoreFormats));
    withDialog([](app::SettingsDialog &dialog) {
        EXPECT_FALSE(dialog.moreFormatsCheck->isChecked());
        EXPECT_FALSE(dialog.applyButton->isEnabled());
        // Defaults ticks the box in the dialog only; the file changes with the Apply that follows,
        // which writes the key as 1 instead of leaving it out.
        click(dialog.defaultsButton);
        EXPECT_TRUE(dialog.moreFormatsCheck->isChecked());
        EXPECT_TRUE(dialog.applyButton->isEnabled());
        click(dialog.applyButton);
    });
    EXPECT_TRUE(iniContent().contains("read_more_formats=1\r\n"));
    // Ticked and unticked again before Apply: the file keeps its value.
    withDialog([](app::SettingsDialog &dialog) {
        QTest::mouseClick(dialog.moreFormatsCheck, Qt::LeftButton);
        QTest::mouseClick(dialog.moreFormatsCheck, Qt::LeftButton);
        EXPECT_TRUE(dialog.moreFormatsCheck->isChecked());
        click(dialog.closeButton);
    });
    EXPECT_TRUE(form().settings().readBool(settings::kReadMoreFormats));
}
