#include "tests/app/WindowFixture.h"

#include "app/Unit2.h"
#include "settings/Defaults.h"
#include "settings/Keys.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class SettingsDialogTest : public WindowTest {
protected:
    // Opens the settings dialog through its menu command and runs `script` while it is shown.
    void withDialog(const std::function<void(app::TForm2 &)> &script)
    {
        if (!opened_) {
            open();
            opened_ = true;
        }
        ui.dialogs.append([script](QDialog &dialog) { script(static_cast<app::TForm2 &>(dialog)); });
        form().findChild<QAction *>(QStringLiteral("N3"))->trigger();
    }

private:
    bool opened_ = false;
};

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

QStringList fieldTexts(const app::TForm2 &dialog)
{
    QStringList texts;
    for (const QLineEdit *edit : {dialog.Edit1, dialog.Edit6, dialog.Edit2, dialog.Edit3, dialog.Edit4, dialog.Edit5,
                                  dialog.Edit8, dialog.Edit7, dialog.Edit9, dialog.Edit10})
        texts.append(edit->text());
    return texts;
}

const QStringList kDefaultFields = {"5", settings::defaultSaveDir(), "mp3List.htm", "VideoList.htm", "mp3List.txt",
                                    "VideoList.txt", "  \\  ", " | ", "mp3", "Video"};

} // namespace

TEST_F(SettingsDialogTest, FreshInstallationShowsTheDefaultsWithApplyDisabled)
{
    withDialog([](app::TForm2 &dialog) {
        EXPECT_EQ(fieldTexts(dialog), kDefaultFields);
        EXPECT_TRUE(settings::defaultSaveDir().endsWith(u'/'));
        EXPECT_FALSE(dialog.Button1->isEnabled());
        EXPECT_EQ(dialog.focusWidget(), dialog.Button2);
        EXPECT_EQ(dialog.size(), QSize(346, 376));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    });
    EXPECT_EQ(ui.texts("exec"), QStringList({"Form2"}));
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(SettingsDialogTest, FieldsShowWhatTheFileHoldsWithoutTheSeparatorQuotes)
{
    writeIni(iniLines({"[options]", "min_limit=12,5", "save_dir=/lists/", "mp3list_name_htm=a.htm",
                       "videolist_name_htm=b.htm", "mp3list_name_txt=c.txt", "videolist_name_txt=d.txt",
                       "separator=\" - \"", "separator_G_A=\"  /  \"", "mp3workbookname=Музыка",
                       "videoworkbookname=Клипы"}));
    withDialog([](app::TForm2 &dialog) {
        EXPECT_EQ(fieldTexts(dialog), QStringList({"12,5", "/lists/", "a.htm", "b.htm", "c.txt", "d.txt", "  /  ",
                                                   " - ", "Музыка", "Клипы"}));
        EXPECT_FALSE(dialog.Button1->isEnabled());
    });
    // Without quotes the blanks around a separator are lost by the reading rules.
    writeIni(iniLines({"[options]", "separator_G_A=  -  ", "min_limit=abc"}));
    withDialog([](app::TForm2 &dialog) {
        EXPECT_EQ(dialog.Edit8->text(), QStringLiteral("-"));
        EXPECT_EQ(dialog.Edit7->text(), QStringLiteral(" | "));
        EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("abc"));
    });
}

TEST_F(SettingsDialogTest, ForbiddenCharacterInASheetNameIsRemovedWithOneMessage)
{
    for (const char *name : {"Edit9", "Edit10"}) {
        for (const QString forbidden : {":", "\\", "/", "?", "*", "[", "]"}) {
            ui.calls.clear();
            withDialog([&](app::TForm2 &dialog) {
                auto *edit = dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
                typeInto(edit, QStringLiteral("ab"));
                dialog.Button1->setEnabled(false);
                edit->setCursorPosition(1);
                QTest::keyClicks(edit, forbidden);
                EXPECT_EQ(edit->text(), QStringLiteral("ab")) << name;
                EXPECT_EQ(edit->cursorPosition(), 1) << name;
                EXPECT_TRUE(dialog.Button1->isEnabled()) << name;
            });
            EXPECT_EQ(ui.texts("information"),
                      QStringList({"В названии листа не могут содержатся символы : \\ / ? * [ ]"}))
                << name << " " << forbidden.toStdString();
        }
    }
}

TEST_F(SettingsDialogTest, StoredSheetNameWithAForbiddenCharacterIsCleanedAtOpening)
{
    writeIni(iniLines({"[options]", "videoworkbookname=Clips:2024"}));
    withDialog([](app::TForm2 &dialog) {
        EXPECT_EQ(dialog.Edit10->text(), QStringLiteral("Clips2024"));
        EXPECT_FALSE(dialog.Button1->isEnabled());
    });
    EXPECT_EQ(ui.texts("information").size(), 1);
    // Nothing is written until Apply.
    EXPECT_EQ(iniContent(), iniLines({"[options]", "videoworkbookname=Clips:2024"}));
}

TEST_F(SettingsDialogTest, SheetNameCheckRemovesEveryForbiddenCharacter)
{
    withDialog([](app::TForm2 &dialog) {
        dialog.Edit9->setText(QStringLiteral("a[1]:b/c?*\\"));
        EXPECT_EQ(dialog.Edit9->text(), QStringLiteral("a1bc"));
        EXPECT_TRUE(dialog.Button1->isEnabled());
    });
    EXPECT_EQ(ui.texts("information").size(), 1);
}

TEST_F(SettingsDialogTest, EveryFieldButTheFolderEnablesApply)
{
    for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit7", "Edit8", "Edit9", "Edit10"}) {
        withDialog([name](app::TForm2 &dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit *>(QString::fromLatin1(name)), QStringLiteral("x"));
            EXPECT_TRUE(dialog.Button1->isEnabled()) << name;
        });
    }
    withDialog([](app::TForm2 &dialog) {
        QTest::keyClicks(dialog.Edit6, QStringLiteral("x"));
        EXPECT_FALSE(dialog.Button1->isEnabled());
    });
}

TEST_F(SettingsDialogTest, ApplyWritesTheKeysInOrder)
{
    withDialog([](app::TForm2 &dialog) {
        typeInto(dialog.Edit1, QStringLiteral("7"));
        typeInto(dialog.Edit6, QStringLiteral("/out"));
        click(dialog.Button1);
        EXPECT_FALSE(dialog.Button1->isEnabled());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Edit6->text(), QStringLiteral("/out/"));
    });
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
    const Case cases[] = {
        {" - ", "\" - \""}, {"\" - \"", "\" - \""}, {"\"x", "\"x\""}, {"x\"", "\"x\""}, {"\"", "\""},
    };
    for (const Case &c : cases) {
        withDialog([&](app::TForm2 &dialog) {
            typeInto(dialog.Edit7, QString::fromUtf8(c.typed));
            typeInto(dialog.Edit8, QString::fromUtf8(c.typed));
            click(dialog.Button1);
        });
        const QByteArray content = iniContent();
        EXPECT_TRUE(content.contains("\r\nseparator=" + QByteArray(c.stored) + "\r\n")) << c.typed;
        EXPECT_TRUE(content.contains("\r\nseparator_G_A=" + QByteArray(c.stored) + "\r\n")) << c.typed;
    }
    withDialog([](app::TForm2 &dialog) {
        typeInto(dialog.Edit7, QStringLiteral(" - "));
        typeInto(dialog.Edit8, QStringLiteral("  -  "));
        click(dialog.Button1);
    });
    withDialog([](app::TForm2 &dialog) {
        EXPECT_EQ(dialog.Edit7->text(), QStringLiteral(" - "));
        EXPECT_EQ(dialog.Edit8->text(), QStringLiteral("  -  "));
    });
}

TEST_F(SettingsDialogTest, EmptyFolderAndSeparatorsAreStoredSafely)
{
    withDialog([](app::TForm2 &dialog) {
        typeInto(dialog.Edit6, QString());
        typeInto(dialog.Edit7, QString());
        typeInto(dialog.Edit8, QString());
        click(dialog.Button1);
        // An empty group/album separator would leave album names without a group part.
        EXPECT_EQ(dialog.Edit8->text(), QStringLiteral("  \\  "));
        EXPECT_TRUE(dialog.Edit6->text().isEmpty());
    });
    const QByteArray content = iniContent();
    EXPECT_TRUE(content.contains("\r\nsave_dir=\r\n"));
    EXPECT_TRUE(content.contains("\r\nseparator=\"\"\r\n"));
    EXPECT_TRUE(content.contains("\r\nseparator_G_A=\"  \\  \"\r\n"));
    EXPECT_EQ(settings::saveDir(form().settings()), settings::defaultSaveDir());
    withDialog([](app::TForm2 &dialog) {
        EXPECT_EQ(dialog.Edit6->text(), settings::defaultSaveDir());
        EXPECT_TRUE(dialog.Edit7->text().isEmpty());
    });
}

TEST_F(SettingsDialogTest, ChoosingTheOutputFolderAppendsTheSeparatorAndEnablesApply)
{
    ui.folders = {QStringLiteral("/data/Lists"), QStringLiteral("/data/Other/"), QString()};
    withDialog([](app::TForm2 &dialog) {
        const QString start = dialog.Edit6->text();
        click(dialog.Button3);
        EXPECT_EQ(dialog.Edit6->text(), QStringLiteral("/data/Lists/"));
        EXPECT_TRUE(dialog.Button1->isEnabled());
        click(dialog.Button3);
        EXPECT_EQ(dialog.Edit6->text(), QStringLiteral("/data/Other/"));
        dialog.Button1->setEnabled(false);
        click(dialog.Button3); // cancelled
        EXPECT_EQ(dialog.Edit6->text(), QStringLiteral("/data/Other/"));
        EXPECT_FALSE(dialog.Button1->isEnabled());
    });
    ASSERT_EQ(ui.texts("chooseFolder"), QStringList(3, QStringLiteral("Выберите папку")));
    EXPECT_EQ(ui.calls[1].detail, settings::defaultSaveDir());
    EXPECT_EQ(ui.calls[2].detail, QStringLiteral("/data/Lists/"));
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(SettingsDialogTest, DefaultsThenCloseLeavesTheFileUnchanged)
{
    const QByteArray stored = iniLines({"[options]", "min_limit=50", "save_dir=/lists/", "separator=\";\"",
                                        "separator_G_A=\" / \"", "mp3workbookname=M", "[other]", "x=1"});
    writeIni(stored);
    withDialog([](app::TForm2 &dialog) {
        click(dialog.Button4);
        EXPECT_EQ(fieldTexts(dialog), kDefaultFields);
        EXPECT_TRUE(dialog.Button1->isEnabled());
        click(dialog.Button2);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(iniContent(), stored);
}

TEST_F(SettingsDialogTest, DefaultsOnDefaultFieldsChangeNothing)
{
    withDialog([](app::TForm2 &dialog) {
        click(dialog.Button4);
        EXPECT_FALSE(dialog.Button1->isEnabled());
    });
}

TEST_F(SettingsDialogTest, ChangesNotAppliedAreLostAtTheNextOpening)
{
    withDialog([](app::TForm2 &dialog) { typeInto(dialog.Edit2, QStringLiteral("other.htm")); });
    withDialog([](app::TForm2 &dialog) {
        EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("mp3List.htm"));
        EXPECT_FALSE(dialog.Button1->isEnabled());
    });
}

TEST_F(SettingsDialogTest, AppliedValuesAreInTheFileAtOnce)
{
    withDialog([this](app::TForm2 &dialog) {
        typeInto(dialog.Edit1, QStringLiteral("0x10"));
        click(dialog.Button1);
        // The scan reads the same key with its own default; the dialog's text is kept as typed.
        EXPECT_EQ(form().settings().readInteger(settings::kMinLimitScan), 16);
    });
}

TEST_F(SettingsDialogTest, RefusedWriteIsShownAndApplyStaysEnabled)
{
    makeIniUnwritable();
    withDialog([](app::TForm2 &dialog) {
        typeInto(dialog.Edit1, QStringLiteral("7"));
        click(dialog.Button1);
        EXPECT_TRUE(dialog.Button1->isEnabled());
    });
    ASSERT_EQ(ui.texts("critical").size(), 1);
    EXPECT_TRUE(ui.texts("critical").first().contains(iniPath()));
}

TEST_F(SettingsDialogTest, FieldsStandWhereTheyShould)
{
    withDialog([](app::TForm2 &dialog) {
        struct Place {
            QWidget *widget;
            QRect geometry;
        };
        const Place places[] = {
            {dialog.Edit1, {216, 16, 53, 21}},   {dialog.Edit6, {216, 42, 97, 21}},
            {dialog.Button3, {313, 43, 25, 21}}, {dialog.Edit2, {216, 68, 121, 21}},
            {dialog.Edit3, {216, 96, 121, 21}},  {dialog.Edit4, {216, 124, 121, 21}},
            {dialog.Edit5, {216, 152, 121, 21}}, {dialog.Edit8, {244, 180, 93, 24}},
            {dialog.Edit7, {216, 208, 121, 24}}, {dialog.GroupBox1, {8, 256, 333, 69}},
            {dialog.Edit9, {204, 16, 121, 21}},  {dialog.Edit10, {204, 40, 121, 21}},
            {dialog.Button1, {85, 338, 75, 25}}, {dialog.Button4, {166, 338, 91, 25}},
            {dialog.Button2, {263, 338, 75, 25}},
        };
        for (const Place &place : places)
            EXPECT_EQ(place.widget->geometry(), place.geometry) << place.widget->objectName().toStdString();
        EXPECT_EQ(dialog.Button1->text(), QStringLiteral("Применить"));
        EXPECT_EQ(dialog.Button4->text(), QStringLiteral("По умолчанию"));
        EXPECT_EQ(dialog.Button2->text(), QStringLiteral("Закрыть"));
        EXPECT_EQ(dialog.GroupBox1->title(), QStringLiteral(" Настройки Exceлевского файла "));
        for (QLineEdit *edit : {dialog.Edit7, dialog.Edit8}) {
            EXPECT_TRUE(edit->font().bold());
            EXPECT_EQ(edit->font().pointSize(), 10);
        }
    });
}
