/*
 * Runs the add-clips command of app::MainWindow against real files and checks the rows, title,
 * status line and stored folder it leaves. Each test writes set.ini, opens the window through the
 * WindowTest base, queues answers in ui.folders and clicks the button with press. Results are read
 * from the window, from the calls ui recorded, and from set.ini once the window has closed. Beyond
 * plain listing and cancelling, the tests cover a close in mid-listing, a folder name outside the
 * code page and a folder that cannot be read.
 */
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/Clips.h"
#include "tests/support/Unprivileged.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cerrno>

#include <sys/stat.h>

namespace {

class VideoWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        clips_ = files_.filePath(QStringLiteral("clips"));
        QDir().mkpath(clips_ + QStringLiteral("/Season 1"));
        // The nested clip is the first file listed, so after a listing the window's video folder
        // is Season 1 and not the folder chosen.
        ASSERT_TRUE(testsupport::makeClip(clips_ + QStringLiteral("/Season 1/e01.avi"),
                                       {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"),
                                        QStringLiteral("DIVX")}));
        ASSERT_TRUE(testsupport::writeBytes(clips_ + QStringLiteral("/Season 1/e01.nfo"), "release notes\r\n"));
        ASSERT_TRUE(testsupport::writeBytes(clips_ + QStringLiteral("/Thumbs.db"), "thumbs"));
        ASSERT_TRUE(testsupport::writeBytes(clips_ + QStringLiteral("/trailer.mkv"), "not really a clip"));
    }

    // The window with `videoFolder` stored as the video folder.
    app::MainWindow &openWith(const QString &videoFolder)
    {
        // Replaces the whole set.ini before open() builds a window on it. A test that needs other
        // settings, or those a closed window saved, must call open() itself.
        writeIni(iniLines({QStringLiteral("[options]"), QStringLiteral("videodir=") + videoFolder}));
        return open();
    }

    // The click is handled before click() returns, so a test can check the list straight after
    // this call.
    void press() { control<QPushButton>("addClipsButton")->click(); }
    bool videoPageShown()
    {
        return control<QTabWidget>("pages")->currentWidget() == control<QWidget>("videoPage");
    }
    // Start folders in the order they were offered, over all windows of a test, since ui outlives
    // each of them. An empty string means the chooser got no start folder.
    QStringList offeredFolders() const
    {
        QStringList result;
        for (const ScriptedUi::Call &call : ui.calls)
            if (call.kind == QLatin1String("chooseFolder"))
                result << call.detail;
        return result;
    }
    // Reads the file anew on each call, so it tells what has been saved and not what the window
    // holds in memory.
    QString storedVideoFolder() const { return settings::SettingsFile(iniPath()).read(settings::kVideoFolder); }

    // Holds the clips apart from the base's folder, where set.ini lies, so settings never mix with
    // the files being listed.
    QTemporaryDir files_;
    QString clips_;
};

TEST_F(VideoWindowTest, ListsTheChosenFolderAndAppendsOnEveryUse)
{
    app::MainWindow &window = openWith({});
    ui.folders = QStringList{clips_, clips_};
    press();
    press();

    // One title per use, so this also checks that the chooser was opened exactly twice.
    EXPECT_EQ(ui.texts(QStringLiteral("chooseFolder")),
              QStringList(2, QStringLiteral("Выберите папку с клипами")));
    EXPECT_TRUE(ui.folderOptions.testFlag(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(ui.folderOptions.testFlag(QFileDialog::ReadOnly)); // no new-folder button
    // The second time the chooser starts in the folder of the first file listed.
    EXPECT_EQ(offeredFolders(), QStringList({QString(), clips_ + QStringLiteral("/Season 1")}));

    const QVector<core::VideoRow> once = {
        {QStringLiteral("e01.avi"), {"1", "32x24", "00:02", "DivX"}},
        {QStringLiteral("e01.nfo"), {"1", "0x0", "", ""}},
        {QStringLiteral("trailer.mkv"), {"1", "0x0", "", ""}},
    };
    // Thumbs.db is missing from both halves, and files with no readable video keep their row with
    // "0x0" and blanks. Two uses of 3 rows give the 6 in the title.
    EXPECT_EQ(window.videoList().rows(), once + once);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("В коллекции: 6 позиций"));
    EXPECT_EQ(window.videoFolder(), clips_ + QStringLiteral("/Season 1"));
    EXPECT_TRUE(videoPageShown());
    EXPECT_TRUE(ui.texts(QStringLiteral("critical")).isEmpty());
}

TEST_F(VideoWindowTest, CaptionCountsRowsAddedEarlier)
{
    app::MainWindow &window = openWith({});
    // Put in before the command runs: the listing finds no file, so the title's 1 can come only
    // from the size of the whole list.
    window.videoList().addRow({QStringLiteral("old.avi"), {"700", "640x480", "90:00", "XVID MPEG-4"}});
    const QString empty = files_.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty + QStringLiteral("/nothing here"));
    ui.folders = QStringList{empty};
    press();
    EXPECT_EQ(window.videoList().size(), 1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("В коллекции: 1 позиций"));
    EXPECT_EQ(window.videoFolder(), empty); // no files: the chosen folder stays
}

TEST_F(VideoWindowTest, CancelKeepsAnExistingVideoFolder)
{
    app::MainWindow &window = openWith(clips_);
    // Taken before the press, because a cancel has to leave whatever title the window opened with.
    const QString caption = window.windowTitle();
    press();
    EXPECT_EQ(offeredFolders(), QStringList{clips_});
    EXPECT_EQ(window.videoFolder(), clips_);
    EXPECT_TRUE(window.videoList().isEmpty());
    EXPECT_EQ(window.windowTitle(), caption);
    EXPECT_TRUE(videoPageShown());
}

TEST_F(VideoWindowTest, VideoFolderThatIsGoneIsClearedEvenOnCancel)
{
    app::MainWindow &window = openWith(files_.filePath(QStringLiteral("gone")));
    press();
    EXPECT_EQ(offeredFolders(), QStringList{QString()});
    EXPECT_TRUE(window.videoFolder().isEmpty());
    // The cleared folder reaches set.ini at the close, so the stored value is checked only after
    // it.
    window.close();
    EXPECT_TRUE(storedVideoFolder().isEmpty());
}

TEST_F(VideoWindowTest, ClosingTheWindowEndsTheListingAndThenCloses)
{
    app::MainWindow &window = openWith({});
    ui.folders = QStringList{clips_};
    // Delivered at the first moment the listing lets events be handled.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    press();
    // Without the close there would be 3 rows. The listing stops after the file in hand, e01.avi,
    // whose row is kept and whose folder is the one stored below.
    EXPECT_EQ(window.videoList().size(), 1); // the file being read when the close came
    EXPECT_TRUE(window.isVisible());         // not closed from inside the command
    // The close put off during the command is carried out here, once control is back in the event
    // loop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(storedVideoFolder(), clips_ + QStringLiteral("/Season 1"));
}

TEST_F(VideoWindowTest, AFolderTheCodePageCannotHoldIsOfferedAgainAfterARestart)
{
    const QString folder = files_.filePath(QStringLiteral("Аниме \u266B 音楽")); // ♫ and 音楽: not in the code page
    ASSERT_TRUE(QDir().mkpath(folder));
    // The file lies directly in the folder, so the folder of the first file listed is the chosen
    // one itself.
    ASSERT_TRUE(testsupport::writeBytes(folder + QStringLiteral("/notes.nfo"), "notes\r\n"));
    app::MainWindow &first = openWith({});
    ui.folders = QStringList{folder};
    press();
    ASSERT_EQ(first.videoFolder(), folder);
    first.close();
    // The line ends on both sides make this match a whole line, so a cut or altered value would
    // fail.
    EXPECT_TRUE(iniContent().contains("\r\nvideodir_utf8=" + folder.toUtf8() + "\r\n")) << iniContent().toStdString();

    // Not openWith, which would overwrite the set.ini just saved. The first window is destroyed
    // here, so `first` must not be used from now on.
    open();
    press(); // the chooser is cancelled
    // The list also holds the first window's empty start folder, so only the last entry belongs to
    // the new window.
    EXPECT_EQ(offeredFolders().last(), folder);
}

} // namespace

// After the listing the status line names the folders it could not read, as the scan's does, and
// a listing that left nothing out leaves no word of the walk behind.
TEST_F(VideoWindowTest, TheStatusNamesTheFoldersTheListingCouldNotRead)
{
    const QString locked = clips_ + QStringLiteral("/Locked");
    ASSERT_TRUE(testsupport::writeBytes(locked + QStringLiteral("/hidden.avi"), "x"));
    // The listing reads on its own thread only, which the test keeps from reading the locked folder.
    writeIni(iniLines({QStringLiteral("[options]"), QStringLiteral("readahead_jobs=1")}));
    // The later listing runs with the file access of another user, who has to get at the clips and
    // set.ini; only the locked folder may be out of reach.
    for (const QString &path : {files_.path(), QFileInfo(iniPath()).path(), iniPath()})
        ASSERT_TRUE(testsupport::giveToCheckingUser(path));
    app::MainWindow &window = open();
    ui.folders = QStringList{clips_, clips_};
    press();
    // The three files of the fixture and hidden.avi, which can still be read at this point.
    EXPECT_EQ(window.videoList().size(), 4);
    EXPECT_EQ(window.statusText(), QString());

    // Mode 0 alone does not stop a process run as root, hence the change of user in the block
    // below.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    {
        // Lasts to the end of the block, so the mode is set back with the test's own rights and
        // the temporary folder can be removed afterwards.
        testsupport::FileAccessAsNobody asNobody;
        ASSERT_TRUE(asNobody.holds());
        press();
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    // 4 rows from before and 3 new ones: an unreadable folder is left out without ending the
    // listing.
    EXPECT_EQ(window.videoList().size(), 7); // the three outside the locked folder again
    EXPECT_EQ(window.statusText(), QStringLiteral(" Не удалось прочитать папок: 1 (") + locked + QStringLiteral(": ") +
                                       core::systemErrorText(EACCES) + u')');
    // An unreadable folder is told in the status line alone, without an error box.
    EXPECT_TRUE(ui.texts(QStringLiteral("critical")).isEmpty());
}
