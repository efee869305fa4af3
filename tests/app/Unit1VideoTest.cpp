/*
 * Drives a TForm1 through its folder command and checks what reaches the list, the window title,
 * the video folder and set.ini. The fixture lays out a small clip folder in a temporary directory,
 * and makeWindow saves a video folder to set.ini before it builds the form on that file. A test
 * then queues folder answers in ui_, clicks the button through press and reads the results back
 * from the form. ScriptedUi takes the place of the dialogs while override_ lives, so no test waits
 * for a user.
 */
#include "app/Ui.h"
#include "app/Unit1.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/video/ClipFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <deque>

namespace {

// The seam of a test: answers the folder chooser from a script and records what was asked.
class ScriptedUi : public Ui {
public:
    struct Asked {
        QString title;
        QString startFolder;
        QFileDialog::Options options;
    };
    std::deque<QString> answers; // an empty answer is a cancel
    // Gains one entry per chooser call and is not emptied by itself; a test that counts calls over
    // several windows has to clear it between them.
    std::vector<Asked> asked;
    std::vector<QString> errors;

    QString chooseFolder(QWidget *, const QString &title, const QString &startFolder,
                         QFileDialog::Options options) override
    {
        asked.push_back({title, startFolder, options});
        // A script that has run out counts as a cancel too, so a test that wants one can leave
        // answers empty.
        if (answers.empty())
            return {};
        // front() gives a reference into the deque, so the text is copied out before pop_front()
        // destroys the element.
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    // These dialogs are not scripted: they return at once with nothing, a refusal or a zero, and
    // only critical leaves a trace, in errors.
    void information(QWidget *, const QString &) override {}
    bool confirm(QWidget *, const QString &) override { return false; }
    void critical(QWidget *, const QString &text) override { errors.push_back(text); }
    void beep() override {}
    bool openFile(const QString &) override { return false; }
    bool hasDefaultApplication(const QString &) override { return false; }
    int exec(QDialog &) override { return 0; }
};

class Unit1VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clips_ = home_.filePath(QStringLiteral("clips"));
        // The nested folder makes the folder of the first listed file differ from the chosen one,
        // which the tests of the video folder depend on.
        QDir().mkpath(clips_ + QStringLiteral("/Season 1"));
        // An MPEG-4 stream tagged DIVX, which the listing test expects to see as "DivX".
        ASSERT_TRUE(fixtures::makeClip(clips_ + QStringLiteral("/Season 1/e01.avi"),
                                       {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"),
                                        QStringLiteral("DIVX")}));
        ASSERT_TRUE(fixtures::writeFile(clips_ + QStringLiteral("/Season 1/e01.nfo"), "release notes\r\n"));
        // Must not show up in the list: of the four files made here, three get a row.
        ASSERT_TRUE(fixtures::writeFile(clips_ + QStringLiteral("/Thumbs.db"), "thumbs"));
        // Plain text under a video extension: it still gets a row, with "0x0" and two blank
        // fields.
        ASSERT_TRUE(fixtures::writeFile(clips_ + QStringLiteral("/trailer.mkv"), "not really a clip"));
    }

    // A window on its own set.ini, the video folder in it, activated as at start-up.
    std::unique_ptr<TForm1> makeWindow(const QString &videoFolder)
    {
        const QString settingsPath = home_.filePath(QStringLiteral("set.ini"));
        // Written before the form is given the path, so the folder is there whenever the form
        // reads it. A second call in the same test overwrites the value in the same file.
        SettingsFile(settingsPath).write(settings::kVideoFolder, videoFolder);
        auto form = std::make_unique<TForm1>(settingsPath);
        form->FormActivate();
        return form;
    }

    // A failed ASSERT_ leaves only this function, so with the button missing the failure is
    // recorded and the calling test goes on.
    static void press(TForm1 &form)
    {
        auto *button = form.findChild<QPushButton *>(QStringLiteral("Button3"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    static bool videoPageShown(TForm1 &form)
    {
        auto *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        return pages && pages->currentWidget() == form.findChild<QWidget *>(QStringLiteral("TabSheet2"));
    }

    QTemporaryDir home_;
    QString clips_;
    ScriptedUi ui_;
    // Has to stay below ui_, which it refers to: members are destroyed in reverse order, so the
    // override ends while ui_ still exists.
    Ui::Override override_{ui_};
};

TEST_F(Unit1VideoTest, ListsTheChosenFolderAndAppendsOnEveryUse)
{
    auto form = makeWindow({});
    ui_.answers = {clips_, clips_};
    press(*form);
    press(*form);

    // Ends the test on a wrong count, because the checks below index asked[0] and asked[1].
    ASSERT_EQ(ui_.asked.size(), 2u);
    EXPECT_EQ(ui_.asked[0].title, QStringLiteral("Выберите папку с клипами"));
    EXPECT_TRUE(ui_.asked[0].options.testFlag(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(ui_.asked[0].options.testFlag(QFileDialog::ReadOnly)); // no new-folder button
    // The second time the chooser starts in the folder of the first file listed.
    EXPECT_EQ(ui_.asked[1].startFolder, clips_ + QStringLiteral("/Season 1"));

    const RowListModel &list = form->videoList();
    ASSERT_EQ(list.size(), 6);
    const QVector<VideoRow> once = {
        {QStringLiteral("e01.avi"), {"1", "32x24", "00:02", "DivX"}},
        {QStringLiteral("e01.nfo"), {"1", "0x0", "", ""}},
        {QStringLiteral("trailer.mkv"), {"1", "0x0", "", ""}},
    };
    // The file inside Season 1 comes ahead of trailer.mkv, which lies directly in the chosen
    // folder. The second use repeats the same rows in the same order: 3 + 3 = 6.
    EXPECT_EQ(list.rows(), once + once);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("В коллекции: 6 позиций"));
    EXPECT_EQ(form->videoFolder(), clips_ + QStringLiteral("/Season 1"));
    EXPECT_TRUE(videoPageShown(*form));
    EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(Unit1VideoTest, CaptionCountsRowsAddedEarlier)
{
    auto form = makeWindow({});
    // The folder chosen below holds a subfolder but no file, so this row stays the only one. The
    // title must therefore count the whole list, 1, and not what the listing added, 0.
    form->videoList().addRow({QStringLiteral("old.avi"), {"700", "640x480", "90:00", "XVID MPEG-4"}});
    const QString empty = home_.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty + QStringLiteral("/nothing here"));
    ui_.answers = {empty};
    press(*form);
    EXPECT_EQ(form->videoList().size(), 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("В коллекции: 1 позиций"));
    EXPECT_EQ(form->videoFolder(), empty); // no files: the chosen folder stays
}

TEST_F(Unit1VideoTest, VideoFolderWhenTheChooserIsCancelled)
{
    const QString gone = home_.filePath(QStringLiteral("gone"));
    const struct {
        QString saved;
        QString offered;
        QString after;
    } cases[] = {
        {clips_, clips_, clips_},  // an existing folder is offered and kept
        {gone, QString(), QString()}, // a missing one is cleared, though the user cancels
        {QString(), QString(), QString()},
    };
    // No answers are queued, so each press is a cancel, and makeWindow rewrites set.ini in each
    // round, so no case starts from the folder of the one before.
    for (const auto &entry : cases) {
        ui_.asked.clear();
        auto form = makeWindow(entry.saved);
        press(*form);
        ASSERT_EQ(ui_.asked.size(), 1u);
        EXPECT_EQ(ui_.asked[0].startFolder, entry.offered) << entry.saved.toStdString();
        EXPECT_EQ(form->videoFolder(), entry.after) << entry.saved.toStdString();
        EXPECT_TRUE(form->videoList().isEmpty());
        EXPECT_TRUE(videoPageShown(*form));
        // A cancel still turns to the video page but must not put the count in the title, which
        // would read 0 for this empty list.
        EXPECT_NE(form->windowTitle(), QStringLiteral("В коллекции: 0 позиций"));
    }
}

TEST_F(Unit1VideoTest, VideoFolderIsWrittenAtClose)
{
    auto form = makeWindow({});
    ui_.answers = {clips_};
    press(*form);
    // The folder is checked in the file, through a new SettingsFile, so the close has to come
    // first.
    form->close();
    EXPECT_EQ(SettingsFile(home_.filePath(QStringLiteral("set.ini"))).read(settings::kVideoFolder),
              clips_ + QStringLiteral("/Season 1"));
}

} // namespace
