// The four list buttons of the main window, driven headless through the window's controls.

#include "core/Codepage.h"
#include "core/Locale.h"
#include "settings/Keys.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/Locale.h"

#include <QAction>
#include <QDate>
#include <QLocale>
#include <QPushButton>

namespace {

// Exports go to the folder that holds the ini, so a test can read each file straight back after a
// click and compare its bytes.
class ExportWindowTest : public WindowTest {
protected:
    QString folder;
    testsupport::LocalePin locale_{testsupport::LocalePin::russian()};

    void SetUp() override
    {
        // The trailing slash belongs to the value: tests build paths as folder + "mp3List.txt",
        // and the confirmation text quotes the folder with the slash in place.
        folder = QFileInfo(iniPath()).absolutePath() + u'/';
        // The ini has to exist before open(), so that the window starts with save_dir already
        // pointing at this folder.
        writeIni(iniLines({"[options]", "save_dir=" + folder, "albumboldfont=0"}));
        open();
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after
    // the click still run and may report follow-on failures.
    void click(const char *name)
    {
        auto *button = control<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
    // trigger() flips a checkable action and emits triggered, which QAction::setChecked() would
    // not do. It is therefore called only when the state differs, and the last check proves that
    // the flip took place.
    void setChecked(const char *name, bool checked)
    {
        auto *action = control<QAction>(name);
        ASSERT_NE(action, nullptr);
        if (action->isChecked() != checked)
            action->trigger();
        ASSERT_EQ(action->isChecked(), checked);
    }
    QString confirmation(const QString &name) const
    {
        return QStringLiteral("файл \"%1\" создан на диске \"%2\"").arg(name, folder);
    }
    // What the seam was asked, in order.
    QStringList kinds() const
    {
        // Comparing the whole sequence means that an extra, missing or reordered call fails the
        // test, not only a wrong text.
        QStringList result;
        for (const ScriptedUi::Call &call : ui.calls)
            result << call.kind;
        return result;
    }
    // The text file's header line with the date; the date of either side of midnight.
    static bool hasTodaysHeader(const QByteArray &text, const char *title, const QDate &before)
    {
        // `before` is taken ahead of the click. If midnight passes in between, the file may carry
        // either day, so both are tried; the match runs through the blank line that ends the
        // header.
        for (const QDate &day : {before, QDate::currentDate()})
            if (text.startsWith(QByteArray(title) + "\r\n"
                                + core::toCp1251(QStringLiteral("Создан: ") + core::locale::shortDate(day))
                                + "\r\n\r\n"))
                return true;
        return false;
    }
};

} // namespace

TEST_F(ExportWindowTest, MusicButtonsWriteTheListInItsShownOrder)
{
    // Rows go in as Кино, then Аквариум, and are expected back in name order. Only the first has a
    // year, 1989, in its sixth cell; the "-" of the second must add nothing to its name.
    form().musicList().addRow({QStringLiteral("Кино  \\  Звезда"), {"50,0", "192", QStringLiteral("Рок"), "-", "-", "1989"}});
    form().musicList().addRow({QStringLiteral("Аквариум  \\  Табу"), {"40,0", "256", QStringLiteral("Рок"), "-", "-", "-"}});
    setChecked("boldAction", true);
    setChecked("yearColumnAction", true);
    const QDate today = QDate::currentDate();
    // Taken after both options are switched, so whatever the switching saves is already included
    // and only a change made by the exports would show.
    const QByteArray settingsBefore = iniContent();

    click("musicTextButton");
    const QByteArray text = testsupport::readBytes(folder + "mp3List.txt");
    EXPECT_TRUE(hasTodaysHeader(text, "~~~ mp3 collection ~~~", today));
    EXPECT_TRUE(
        text.endsWith(core::toCp1251(QStringLiteral("Аквариум  \\  Табу      \t[ 256 kbps | 40,0 mb | Рок ]\r\n"
                                                    "Кино  \\  Звезда (1989) \t[ 192 kbps | 50,0 mb | Рок ]\r\n"))));

    click("musicHtmlButton");
    const QByteArray page = testsupport::readBytes(folder + "mp3list.htm");
    // Row numbers start at 0 and follow the sorted order, with the same number in the row id, the
    // checkbox id and the MarkRow call. Bold covers only the part before the separator.
    EXPECT_TRUE(page.contains(
        core::toCp1251(QStringLiteral("<tr id=\"tr0\">\r\n"
                                      "\t<td><input type=\"checkbox\" id=\"input0\" onclick=\"MarkRow(0)\" /></td>\r\n"
                                      "\t<td class=\"artist\"><b>Аквариум</b>  \\  Табу</td>\r\n"))));
    EXPECT_TRUE(
        page.contains(core::toCp1251(QStringLiteral("<td class=\"artist\"><b>Кино</b>  \\  Звезда (1989)</td>"))));
    EXPECT_TRUE(page.contains("function MarkRow(n)")); // the shipped template

    EXPECT_EQ(kinds(), QStringList({"beep", "information", "beep", "information"}));
    EXPECT_EQ(ui.texts("information"), QStringList({confirmation("mp3List.txt"), confirmation("mp3list.htm")}));
    // Neither the list nor the settings change.
    EXPECT_EQ(form().musicList().size(), 2);
    EXPECT_EQ(form().musicList().row(0).name, QStringLiteral("Аквариум  \\  Табу"));
    EXPECT_EQ(iniContent(), settingsBefore);
}

TEST_F(ExportWindowTest, VideoButtonsWriteTheClipList)
{
    // Unlike the music rows, these stay in the order they were added: b.avi comes before "a
    // <1>.mkv" in both exports.
    form().videoList().addRow({"b.avi", {"700,1", "720x576", "92:10", "XviD"}});
    form().videoList().addRow({"a <1>.mkv", {"1400", "1920x1080", "01:32:10", "H.264/AVC"}});
    form().settings().write(settings::kVideoTextName, "clips.txt"); // read when the button is pressed
    setChecked("boldAction", false);
    const QDate today = QDate::currentDate();

    click("videoTextButton");
    const QByteArray text = testsupport::readBytes(folder + "clips.txt");
    EXPECT_TRUE(hasTodaysHeader(text, "~~~ Video collection ~~~", today));
    // Both names end at character 9, the length of "a <1>.mkv", so "b.avi" gets four spaces. Angle
    // brackets stay as they are in the text file.
    EXPECT_TRUE(text.endsWith("b.avi    \t[ 700,1 mb | 720x576 | 92:10 min | XviD ]\r\n"
                              "a <1>.mkv\t[ 1400 mb | 1920x1080 | 01:32:10 min | H.264/AVC ]\r\n"));

    click("videoHtmlButton");
    const QByteArray page = testsupport::readBytes(folder + "VideoList.htm");
    // In the page the angle brackets of the name must be escaped, or a browser would read <1> as
    // markup. Index 1 belongs to the second row added.
    EXPECT_TRUE(page.contains("<tr id=\"tr1\">\r\n"
                              "\t<td><input type=\"checkbox\" id=\"input1\" onclick=\"MarkRow(1)\" /></td>\r\n"
                              "\t<td class=\"artist\">a &lt;1&gt;.mkv</td>\r\n"
                              "\t<td>1400</td>\r\n\t<td>1920x1080</td>\r\n\t<td>01:32:10</td>\r\n\t<td>H.264/AVC</td>\r\n"
                              "</td>\r\n"));

    EXPECT_EQ(kinds(), QStringList({"beep", "information", "beep", "information"}));
    EXPECT_EQ(ui.texts("information"), QStringList({confirmation("clips.txt"), confirmation("VideoList.htm")}));
}

TEST_F(ExportWindowTest, FailureShowsTheErrorBoxOnly)
{
    // The folder does not exist and is not created by the export, so all four writes fail. A
    // failed export gives neither the beep nor the confirmation.
    form().settings().write(settings::kSaveDir, folder + "missing/");
    for (const char *button : {"musicTextButton", "musicHtmlButton", "videoTextButton", "videoHtmlButton"})
        click(button);
    EXPECT_EQ(kinds(), QStringList({"critical", "critical", "critical", "critical"}));
    const QStringList errors = ui.texts("critical");
    // Each full path must occur in exactly one message, which shows that every button reports its
    // own file.
    for (const char *name : {"mp3List.txt", "mp3list.htm", "VideoList.txt", "VideoList.htm"})
        EXPECT_EQ(errors.filter(folder + "missing/" + name).size(), 1) << name;
}
