/*
 * Runs video::addClips and its helpers on temporary folders filled with small generated clips,
 * text and sparse files, and compares the resulting rows with expected ones. Two observers look at
 * the live list whenever events are handled: one records its size, the other turns a size into a
 * stop request. The fixture supplies a folder and one VideoProperties object, which all the
 * listings of a test share. The read-ahead test takes a single-job run as its reference and
 * expects the same rows, events and returned folder from runs with more jobs.
 */
#include "video/ClipList.h"

#include "core/Progress.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/Clips.h"
#include "video/VideoProperties.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

scan::Path native(const QString &path)
{
    return scan::nativePath(path);
}

// Records how many rows the list held each time events were handled after a folder or a file.
// Waits on a thread are left out: on a loaded machine one may last long enough to let events
// through, which a listing on a working disk never needs.
class RecordingEvents : public core::ProgressObserver {
public:
    explicit RecordingEvents(const core::RowListModel &list) : list_(list) {}
    void processEvents() override { sizes.push_back(list_.size()); }
    void processEventsWhileWaiting() override {}
    std::vector<int> sizes;

private:
    // Held by reference so that each size is that of the list at that moment; the list must
    // outlive the observer.
    const core::RowListModel &list_;
};

core::RowListModel videoList()
{
    return core::RowListModel(core::RowListModel::videoColumns(), false);
}

// The size is divided by 1048576, rounded down, and one is added: 1048575 gives 0 + 1 = 1, 1048576
// gives 1 + 1 = 2, and 3221225472 gives 3072 + 1 = 3073. Even an empty file therefore shows "1".
TEST(ClipSize, WholeMegabytesPlusOne)
{
    const struct {
        std::uint64_t bytes;
        const char *text;
    } cases[] = {
        {0, "1"}, {1, "1"}, {1048575, "1"}, {1048576, "2"}, {1048577, "2"}, {3221225472ULL, "3073"},
        // Beyond 32 bits the count still holds: 5 TiB.
        {5497558138880ULL, "5242881"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(video::clipSizeText(entry.bytes), QString::fromLatin1(entry.text)) << entry.bytes;
}

class ClipListTest : public ::testing::Test {
protected:
    QString path(const QString &relative) const { return root_.filePath(relative); }
    void makeFolder(const QString &relative) const { QDir(root_.path()).mkpath(relative); }
    // A failed assertion in this helper returns from the helper only; the test body goes on,
    // already marked as failed.
    void makeXvid(const QString &relative) const
    {
        // For a bare name such as "b.avi" the path is ".", which is the root folder itself, so
        // names with and without a folder both work.
        makeFolder(QFileInfo(relative).path());
        ASSERT_TRUE(testsupport::makeClip(path(relative), QStringList{"-c:v", "mpeg4", "-vtag", "XVID"}));
    }
    void makeText(const QString &relative, const QByteArray &text = "some text\r\n") const
    {
        makeFolder(QFileInfo(relative).path());
        ASSERT_TRUE(testsupport::writeBytes(path(relative), text));
    }

    // GoogleTest builds a new fixture for every test, so each starts with an empty folder, which
    // is removed afterwards.
    QTemporaryDir root_;
    // Reused from clip to clip, so values left over from one file would show up in the next row,
    // such as a text file listed after a clip.
    video::VideoProperties info_;
};

TEST_F(ClipListTest, OneRowPerFileInListingOrder)
{
    makeXvid(QStringLiteral("b.avi"));
    makeText(QStringLiteral("c.nfo"), "\x1b[1;31m ansi art \x1b[0m\r\n");
    makeXvid(QStringLiteral("Sub/b.avi"));
    makeText(QStringLiteral("desktop.ini"));
    // Has no row among the expected ones, while PHOTO.DB and a.db.txt do: neither an upper-case
    // ending nor ".db" inside a name leaves a file out.
    makeText(QStringLiteral("Thumbs.db"));
    makeText(QStringLiteral("PHOTO.DB"));
    makeText(QStringLiteral("a.db.txt"));
    ASSERT_TRUE(testsupport::writeBytes(path(QStringLiteral("empty.avi")), {}));
    // 3221225472 bytes are 3072 MiB, hence the "3073" below; being sparse, the file needs hardly
    // any disk space.
    ASSERT_TRUE(testsupport::makeSparseFile(path(QStringLiteral("huge.mkv")), {}, 3221225472LL));

    core::RowListModel list = videoList();
    video::addClips(native(root_.path()), list, info_, nullptr);

    // Taken from the generated file, because its size depends on the encoder.
    const QString clipSize = video::clipSizeText(static_cast<std::uint64_t>(QFileInfo(path("b.avi")).size()));
    // The order ignores case: PHOTO.DB comes after huge.mkv, where a plain byte comparison would
    // put it first. The file in Sub is listed by its bare name, so two rows read "b.avi".
    const QVector<core::VideoRow> expected = {
        {QStringLiteral("a.db.txt"), {"1", "0x0", "", ""}},
        {QStringLiteral("b.avi"), {clipSize, "32x24", "00:02", "XVID MPEG-4"}},
        {QStringLiteral("c.nfo"), {"1", "0x0", "", ""}},
        {QStringLiteral("desktop.ini"), {"1", "0x0", "", ""}},
        {QStringLiteral("empty.avi"), {"1", "0x0", "", ""}},
        {QStringLiteral("huge.mkv"), {"3073", "0x0", "", ""}},
        {QStringLiteral("PHOTO.DB"), {"1", "0x0", "", ""}},
        {QStringLiteral("b.avi"), {clipSize, "32x24", "00:02", "XVID MPEG-4"}},
    };
    EXPECT_EQ(list.rows(), expected);
}

TEST_F(ClipListTest, AppendsOnEveryUseAndHandlesEventsAfterEachFile)
{
    makeXvid(QStringLiteral("one.avi"));
    makeText(QStringLiteral("two.txt"));

    core::RowListModel list = videoList();
    list.addRow({QStringLiteral("earlier.avi"), {"5", "720x576", "01:30", "DivX"}});
    RecordingEvents events(list);
    video::addClips(native(root_.path()), list, info_, &events);
    // The same folder again: 1 earlier row + 2 + 2 = 5, with rows 3 and 4 repeating rows 1 and 2.
    // Nothing is cleared or merged.
    video::addClips(native(root_.path()), list, info_, &events);

    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.row(0).name, QStringLiteral("earlier.avi"));
    EXPECT_EQ(list.row(1), list.row(3));
    EXPECT_EQ(list.row(2), list.row(4));
    EXPECT_EQ(list.row(2).cells, QStringList({"1", "0x0", "", ""})); // the text after the clip
    // Each new row was in the list by the next time events were handled.
    for (int rows : {2, 3, 4, 5})
        EXPECT_NE(std::find(events.sizes.begin(), events.sizes.end(), rows), events.sizes.end()) << rows;
}

TEST_F(ClipListTest, NewVideoFolderIsTheFolderOfTheFirstFile)
{
    // "A" sorts before "b.avi", so the first file listed lies in A/Deeper.
    makeFolder(QStringLiteral("A/Empty"));
    makeText(QStringLiteral("A/Deeper/x.txt"));
    makeText(QStringLiteral("b.avi"));
    core::RowListModel list = videoList();
    // The result is the folder directly holding the file, neither the root nor "A".
    EXPECT_EQ(video::addClips(native(root_.path()), list, info_, nullptr), native(path("A/Deeper")));

    QTemporaryDir flat;
    ASSERT_TRUE(testsupport::writeBytes(flat.filePath(QStringLiteral("clip.avi")), "x"));
    // The list still holds the rows of the first call, so the result follows the first file of
    // this walk and not the first row of the list.
    EXPECT_EQ(video::addClips(native(flat.path()), list, info_, nullptr), native(flat.path()));
}

TEST_F(ClipListTest, FolderWithoutFilesAddsNothingAndStaysTheVideoFolder)
{
    makeFolder(QStringLiteral("only/folders"));
    // Adds no row and does not count as a first file, so the folder passed in comes back
    // unchanged, as it does for one that does not exist.
    makeText(QStringLiteral("only/Thumbs.db"));
    core::RowListModel list = videoList();
    const scan::Path folder = native(path(QStringLiteral("only")));
    EXPECT_EQ(video::addClips(folder, list, info_, nullptr), folder);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(video::addClips(native(path(QStringLiteral("missing"))), list, info_, nullptr),
              native(path(QStringLiteral("missing"))));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(ClipListTest, FileThatCannotBeOpenedHasNoSizeButARow)
{
    // A clip only its owner may write, listed by another user.
    makeXvid(QStringLiteral("locked.avi"));
    // Write-only for the owner refuses reading to either user the check may run as: nobody when
    // the test runs as root, otherwise the owner.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("locked.avi")), QFileDevice::WriteOwner));
    // Another user needs read permission to list the folder and execute permission to reach the
    // file in it; without them the file would not be found at all.
    ASSERT_TRUE(QFile::setPermissions(root_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ReadOther | QFile::ExeOther));
    // Runs in a child process, so the dropped privileges do not affect later tests. The list is
    // lost with the child, so the verdict travels as its exit status: 0 for the expected row, 1
    // for anything else, 3 when the privileges could not be dropped. The size is checked first, so
    // that row(0) is not read from an empty list.
    const auto listAsUser = [this] {
        testsupport::dropPrivileges();
        core::RowListModel list = videoList();
        video::addClips(native(root_.path()), list, info_, nullptr);
        ::_exit(list.size() == 1 && list.row(0) == core::VideoRow({QStringLiteral("locked.avi"), {"-", "0x0", "", ""}})
                    ? 0
                    : 1);
    };
    EXPECT_EXIT(listAsUser(), ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

// A file gone between listing and reading (or one that cannot be opened) still gets its row.
TEST(ClipRow, FileThatIsGoneHasNoSize)
{
    QTemporaryDir folder;
    video::VideoProperties info;
    EXPECT_FALSE(video::fileBytes(native(folder.filePath(QStringLiteral("gone.avi")))).has_value());
    // The "-" keeps a file that could not be read apart from an empty one, which shows "1".
    EXPECT_EQ(video::clipRow(native(folder.filePath(QStringLiteral("gone.avi"))), info),
              core::VideoRow({QStringLiteral("gone.avi"), {"-", "0x0", "", ""}}));
}

} // namespace

namespace {

// Asks for the stop once the list holds `rows` rows, as closing the window does.
class StoppingEvents : public core::ProgressObserver {
public:
    StoppingEvents(const core::RowListModel &list, int rows) : list_(list), rows_(rows) {}
    // Once set, the request stays set. It can only arise while events are handled, so with a limit
    // of 2 it comes after the second row is in the list.
    void processEvents() override { stop_ = stop_ || list_.size() >= rows_; }
    bool stopRequested() const override { return stop_; }

private:
    const core::RowListModel &list_;
    int rows_;
    bool stop_ = false;
};

TEST(ClipListStop, EndsAfterTheFileDuringWhichItWasRequested)
{
    QTemporaryDir folder;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        ASSERT_TRUE(testsupport::writeBytes(folder.filePath(QString::fromLatin1(name)), "x"));
    core::RowListModel list = videoList();
    StoppingEvents events(list, 2);
    video::VideoProperties info;
    // A stopped listing still returns the folder of its first file.
    EXPECT_EQ(video::addClips(native(folder.path()), list, info, &events), native(folder.path()));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.row(1).name, QStringLiteral("b.txt"));
}

} // namespace

namespace {

// With threads taking the listings and the sizes ahead, the rows are the same, in the same order.
TEST_F(ClipListTest, SameRowsWithReadAhead)
{
    makeXvid(QStringLiteral("b.avi"));
    for (int folder = 0; folder < 8; ++folder)
        for (int file = 0; file < 6; ++file) {
            const QString name = QStringLiteral("F%1/%2/clip %3.%4")
                                     .arg(folder % 4)
                                     .arg(folder)
                                     .arg(file)
                                     .arg(file % 3 ? QStringLiteral("mkv") : QStringLiteral("db"));
            makeFolder(QFileInfo(name).path());
            // The clip names repeat from folder to folder, so the size tells their rows apart:
            // folder 5, file 2 has 5 * 1048576 + 2000 bytes and shows "6", while folder 0 shows
            // "1". A size given to the wrong folder's row would be noticed.
            ASSERT_TRUE(testsupport::makeSparseFile(path(name), {}, qint64(folder) * 1048576 + file * 1000));
        }
    // A real clip deep in the tree, so that properties as well as sizes must land in the right
    // row.
    ASSERT_TRUE(QFile::copy(path("b.avi"), path("F2/2/b.avi")));
    ASSERT_TRUE(QFile::link(path("F1"), path("F3/link to F1")));
    makeFolder(QStringLiteral("empty"));

    core::RowListModel without = videoList();
    RecordingEvents eventsWithout(without);
    // One job gives the reference for the rows, the events and the returned folder.
    const scan::Path firstWithout = video::addClips(native(root_.path()), without, info_, &eventsWithout, 1);
    // Guards against comparing lists that are empty or nearly so, which would match without
    // proving anything.
    ASSERT_GT(without.size(), 30);
    // The threads at once, as on a slow share, and only after a few of the walk's own reads.
    const scan::ReadAheadLimits atOnce{.slowReadsToStart = 0};
    const scan::ReadAheadLimits later{.slowReadsToStart = 4, .slowRead = {}};
    for (const auto &[jobs, limits] : {std::pair{2, atOnce}, std::pair{8, atOnce}, std::pair{8, later}}) {
        core::RowListModel with = videoList();
        RecordingEvents events(with);
        EXPECT_EQ(video::addClips(native(root_.path()), with, info_, &events, jobs, limits), firstWithout) << jobs;
        EXPECT_EQ(with.rows(), without.rows()) << jobs;
        // The whole sequence must match, so threads may neither add rows in batches between events
        // nor cause additional event handling.
        EXPECT_EQ(events.sizes, eventsWithout.sizes) << jobs;
    }
}

} // namespace
