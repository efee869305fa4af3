// The checked write of every file the program writes, and the removal of its own leftovers.
// Full disks and size limits on every writer: tests/faults.

#include "core/Errors.h"
#include "core/FileWrite.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

// Gives each test a temporary folder of its own, removed with the fixture, and helpers to look at
// what a write left in it.
class FileWriteTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    // Hidden entries are listed because the write's temporary names start with a dot, so a
    // leftover shows up in the comparison. Sorting makes the result independent of the order on
    // disk.
    QStringList entries(const QString &folder) const
    {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // Takes the mode of a link itself, not of its target. The mask drops the file type and keeps
    // the permissions with the setuid, setgid and sticky bits.
    static mode_t modeOf(const QString &file)
    {
        struct stat status {};
        ::lstat(QFile::encodeName(file).constData(), &status);
        return status.st_mode & 07777;
    }
    // Turns the outcome into one string, so that a test compares success and failure alike.
    // Exceptions of other types pass through and fail the test.
    static QString failureText(const QString &file, QByteArrayView bytes, core::ReadOnlyFile rule = core::ReadOnlyFile::Refuse)
    {
        try {
            core::writeFileWhole(file, bytes, rule);
        } catch (const core::CommandError &error) {
            return error.message();
        }
        return QStringLiteral("(written)");
    }
};

// The umask can only be read by setting it, so this sets a value and puts the old one back at
// once. The mask belongs to the whole process, so no other thread should create files meanwhile.
mode_t currentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Sets a file's (or a link's own) modification time this many hours back.
void age(const QString &file, int hours)
{
    // The first entry is the access time, which is left alone. 25 hours, for instance, puts the
    // modification time 90000 seconds back.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - hours * 3600, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

TEST_F(FileWriteTest, NewFileHoldsTheBytesWithTheModeOfAnyCreatedFile)
{
    const QByteArray bytes("line\r\n\0binary\xff", 14);
    core::writeFileWhole(path("new.txt"), bytes);
    EXPECT_EQ(testsupport::readBytes(path("new.txt")), bytes);
    // With the usual umask of 022 this is 0644; a temporary file made with a private mode must be
    // opened up to it.
    EXPECT_EQ(modeOf(path("new.txt")), 0666 & ~currentUmask());
    EXPECT_EQ(entries(dir.path()), QStringList{"new.txt"});

    // Writing no bytes still has to create the file.
    core::writeFileWhole(path("empty.txt"), {});
    EXPECT_TRUE(QFileInfo(path("empty.txt")).isFile());
    EXPECT_EQ(QFileInfo(path("empty.txt")).size(), 0);
}

TEST_F(FileWriteTest, ReplacedFileKeepsItsModeAndIsANewFile)
{
    testsupport::writeBytes(path("set.ini"), "old");
    // 0640 differs from the 0644 a new file gets under umask 022, so there a match shows that the
    // mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(path("set.ini")).constData(), 0640), 0);
    struct stat before {};
    ::stat(QFile::encodeName(path("set.ini")).constData(), &before);
    // A reader that has the old file open keeps reading the old bytes: the new ones are another file.
    QFile reader(path("set.ini"));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    core::writeFileWhole(path("set.ini"), "new content");
    EXPECT_EQ(testsupport::readBytes(path("set.ini")), "new content");
    EXPECT_EQ(modeOf(path("set.ini")), 0640u);
    EXPECT_EQ(reader.readAll(), "old");
    struct stat after {};
    ::stat(QFile::encodeName(path("set.ini")).constData(), &after);
    // The open reader keeps the old inode in use, so its number can't be given to the new file and
    // the comparison is reliable.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(entries(dir.path()), QStringList{"set.ini"});

    // The mode is the old file's also where the umask would take some of it away.
    const mode_t mask = ::umask(022);
    // Under umask 022 a plain creation would cut 0666 to 0644 and 0622 to 0600, so the mode has to
    // be set explicitly after the file is made.
    for (const mode_t mode : {0666u, 0622u}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path("set.ini")).constData(), mode), 0);
        core::writeFileWhole(path("set.ini"), "again");
        EXPECT_EQ(modeOf(path("set.ini")), mode) << std::oct << mode;
    }
    ::umask(mask);
}

TEST_F(FileWriteTest, LinkIsFollowedToTheFileItNames)
{
    ASSERT_TRUE(QDir().mkpath(path("real")));
    testsupport::writeBytes(path("real/genrebd.txt"), "old");
    ASSERT_TRUE(QFile::link(path("real/genrebd.txt"), path("genrebd.txt")));
    // The new file must replace the target, not the link. Renaming over the link would leave the
    // old bytes in real/ and cut the tie between the two names.
    core::writeFileWhole(path("genrebd.txt"), "new");
    EXPECT_TRUE(QFileInfo(path("genrebd.txt")).isSymLink());
    EXPECT_EQ(testsupport::readBytes(path("real/genrebd.txt")), "new");
    EXPECT_EQ(entries(path("real")), QStringList{"genrebd.txt"});
}

TEST_F(FileWriteTest, ChainOfLinksIsFollowedLinkByLinkEachByTheSharedFolderRule)
{
    // list.txt -> shared/hop (relative) -> real/list.txt, the middle link in a sticky folder anyone may write.
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    ASSERT_TRUE(QDir().mkpath(path("real")));
    // The same mode as /tmp: anyone may add entries, but only an entry's owner, the folder's owner
    // or root may remove them.
    ASSERT_EQ(::chmod(QFile::encodeName(path("shared")).constData(), 01777), 0);
    testsupport::writeBytes(path("real/list.txt"), "old");
    // A relative target counts from the folder that holds the link, here shared/, and not from the
    // working folder or from the first link.
    ASSERT_EQ(::symlink("../real/list.txt", QFile::encodeName(path("shared/hop")).constData()), 0);
    ASSERT_EQ(::symlink("shared/hop", QFile::encodeName(path("list.txt")).constData()), 0);
    core::writeFileWhole(path("list.txt"), "new");
    EXPECT_EQ(testsupport::readBytes(path("real/list.txt")), "new");
    EXPECT_TRUE(QFileInfo(path("shared/hop")).isSymLink());
    EXPECT_EQ(entries(path("real")), QStringList{"list.txt"});

    // Only root can make the middle link another user's.
    if (::geteuid() != 0)
        return;
    // lchown changes the link itself; chown would follow it and hand over real/list.txt instead.
    ASSERT_EQ(::lchown(QFile::encodeName(path("shared/hop")).constData(), testsupport::kNobody, testsupport::kNobody), 0);
    // The message names both the path that was asked for and the link that stopped the write,
    // which here is one step further along the chain.
    EXPECT_EQ(failureText(path("list.txt"), "planted"),
              QStringLiteral("Не удаётся записать файл \"%1\": ссылка \"%2\" в общей папке принадлежит другому "
                             "пользователю")
                  .arg(QDir::toNativeSeparators(path("list.txt")), QDir::toNativeSeparators(path("shared/hop"))));
    EXPECT_EQ(testsupport::readBytes(path("real/list.txt")), "new");
    EXPECT_EQ(entries(path("real")), QStringList{"list.txt"});

    // The folder's owner may have put the link there: it is followed again once the folder is nobody's too.
    ASSERT_EQ(::chown(QFile::encodeName(path("shared")).constData(), testsupport::kNobody, testsupport::kNobody), 0);
    // Link and folder now have the same owner, which lifts the refusal although the link is still
    // not the writer's and the folder is still sticky.
    core::writeFileWhole(path("list.txt"), "by the owner's link");
    EXPECT_EQ(testsupport::readBytes(path("real/list.txt")), "by the owner's link");
    EXPECT_TRUE(QFileInfo(path("shared/hop")).isSymLink());
}

TEST_F(FileWriteTest, FailureNamesTheFileAndTheReasonAndLeavesEverythingAsItWas)
{
    testsupport::writeBytes(path("plain"), "a file");
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    // Each target fails for a different reason: its folder is absent, its parent is a plain file,
    // or a folder already has the name.
    const struct {
        const char *target;
        const char *reason;
    } cases[] = {
        {"missing/list.txt", "папка не найдена"},
        {"plain/list.txt", "часть пути не является папкой"},
        {"folder", "на этом месте папка"},
    };
    for (const auto &c : cases) {
        const QString target = path(QString::fromUtf8(c.target));
        EXPECT_EQ(failureText(target, "bytes"),
                  QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(target, QString::fromUtf8(c.reason)));
    }
    EXPECT_EQ(testsupport::readBytes(path("plain")), "a file");
    EXPECT_TRUE(QDir(path("folder")).isEmpty());
    // The exact list shows that the missing folder wasn't created and that no temporary file
    // stayed behind.
    EXPECT_EQ(entries(dir.path()), (QStringList{"folder", "plain"}));
}

TEST_F(FileWriteTest, ReadOnlyFileIsRefusedOrReplacedAsAsked)
{
    // The refusal, which every writer asks for, is tested as an unprivileged user in the settings
    // and base tests; here the other choice: the folder decides.
    testsupport::writeBytes(path("kept.txt"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path("kept.txt")).constData(), 0444), 0);
    // Putting a new file in place of the old one needs write permission on the folder, not on the
    // file, so mode 0444 alone doesn't prevent it.
    core::writeFileWhole(path("kept.txt"), "new", core::ReadOnlyFile::Replace);
    EXPECT_EQ(testsupport::readBytes(path("kept.txt")), "new");
    // The replacement is read-only again, although it had to be written first.
    EXPECT_EQ(modeOf(path("kept.txt")), 0444u);
    EXPECT_EQ(entries(dir.path()), QStringList{"kept.txt"});
}

TEST_F(FileWriteTest, LongestNameStillGetsATemporaryFile)
{
    // 255 bytes is the usual longest file name on Linux. The temporary pattern adds 21 characters
    // around the target's name, 276 in all, so the name inside it must be shortened.
    const QString name(255, u'n');
    core::writeFileWhole(path(name), "bytes");
    EXPECT_EQ(testsupport::readBytes(path(name)), "bytes");
    EXPECT_EQ(entries(dir.path()), QStringList{name});
}

TEST_F(FileWriteTest, AFileOfExactlyTheSizeLimitIsWrittenOneByteMoreIsRefused)
{
    constexpr rlim_t kLimit = 4096;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A soft limit can't be raised above the hard one, so the test needs a hard limit of at least
    // 4096 bytes.
    ASSERT_TRUE(saved.rlim_max == RLIM_INFINITY || saved.rlim_max >= kLimit);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the writer can report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered, so the old value can be put back without privileges.
    limit.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const QByteArray whole(kLimit, 'w');
    // Results are kept and checked after the limit is lifted, since it holds for every file the
    // process writes, including a log that the test output may go to.
    const QString fits = failureText(path("fits.txt"), whole);
    // With 4097 bytes the system can accept the first 4096 and refuse only the rest, so a writer
    // has to notice a short write.
    const QString over = failureText(path("over.txt"), whole + 'x');
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(fits, QStringLiteral("(written)"));
    EXPECT_EQ(testsupport::readBytes(path("fits.txt")), whole);
    EXPECT_EQ(over, QStringLiteral("Не удаётся записать файл \"%1\": превышен допустимый размер файла").arg(path("over.txt")));
    EXPECT_EQ(entries(dir.path()), QStringList{"fits.txt"});
}

TEST(WriteTemporaryName, OnlyTheWritesOwnPattern)
{
    // The pattern is the prefix, six letters or digits, a dash, a target name that isn't empty,
    // and ".tmp". Each refused name breaks one part of it, since a looser match could delete a
    // user's file.
    const struct {
        const char *name;
        bool ours;
    } cases[] = {
        {".quelmoro-a1b2c3-set.ini.tmp", true},
        {".quelmoro-ZZZZZZ-mp3List.txt.tmp", true},
        {".quelmoro-a1b2c3-.tmp", false},      // no target name
        {".quelmoro-a1b2c-set.ini.tmp", false}, // five letters
        {".quelmoro-a1b2c3_set.ini.tmp", false},
        {".quelmoro-a1-2c3-set.ini.tmp", false},
        {".quelmoro-a1b2c.-set.ini.tmp", false}, // the sixth is no letter
        {".quelmoro-a1b2c3-set.ini", false},
        {"quelmoro-a1b2c3-set.ini.tmp", false},
        {"set.ini.a1b2c3", false}, // what other programs leave
        {".quelmoro-a1b2c3-set.ini.tmp~", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(core::isWriteTemporaryName(c.name), c.ours) << c.name;
}

TEST_F(FileWriteTest, WriteRemovesOnlyItsOwnStaleTemporaryFiles)
{
    const QString stale = path(".quelmoro-abc123-set.ini.tmp");
    const QString fresh = path(".quelmoro-def456-set.ini.tmp");   // a write going on right now
    const QString foreign = path("set.ini.abc123");               // not our name
    const QString link = path(".quelmoro-ghi789-set.ini.tmp");     // a link, even with our name
    const QString folder = path(".quelmoro-jkl012-set.ini.tmp");   // a folder, even with our name
    testsupport::writeBytes(stale, "cut");
    testsupport::writeBytes(fresh, "being written");
    testsupport::writeBytes(foreign, "someone else's");
    testsupport::writeBytes(path("linked"), "linked");
    ASSERT_TRUE(QFile::link(path("linked"), link));
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::writeBytes(folder + "/kept", "inside");
    // Ages are set after everything is created, because adding "kept" renews the time of its
    // folder. Apart from the fresh file, every entry is old enough, so only its name or type can
    // save it.
    for (const QString &file : {stale, foreign, link, folder + "/kept", folder})
        age(file, 25);
    // 23 hours against 25 above puts the age limit between the two.
    age(fresh, 23);

    // The cleanup is a side effect of an ordinary write into the same folder; nothing else here
    // asks for it.
    core::writeFileWhole(path("set.ini"), "new");
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_EQ(testsupport::readBytes(fresh), "being written");
    EXPECT_EQ(testsupport::readBytes(foreign), "someone else's");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testsupport::readBytes(path("linked")), "linked");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(testsupport::readBytes(folder + "/kept"), "inside");
    EXPECT_EQ(testsupport::readBytes(path("set.ini")), "new");
}

TEST_F(FileWriteTest, StaleTemporaryFileGoesOnlyForItsOwner)
{
    // Run as root, the write runs as nobody in a child process and meets root's file: it stays.
    // Run as an ordinary user (who cannot be anyone else), the same file is the writer's own: it goes.
    const QString stale = path(".quelmoro-abc123-set.ini.tmp");
    testsupport::writeBytes(stale, "cut");
    age(stale, 25);
    // The temporary folder is private to its owner, so nobody couldn't write there. No sticky bit
    // is set, so the folder itself would let nobody delete root's file, and only the writer's own
    // check of the owner keeps it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
    const bool otherUser = ::geteuid() == 0;
    // Ends with 0 when the stale file is as expected, 1 when it isn't and 2 when the write failed.
    // _exit skips destructors, so the child doesn't remove the temporary folder that the parent
    // still uses.
    const auto writeAsNobody = [&] {
        testsupport::dropPrivileges();
        try {
            core::writeFileWhole(dir.filePath(QStringLiteral("set.ini")), "new");
        } catch (const core::CommandError &) {
            ::_exit(2);
        }
        ::_exit(QFileInfo::exists(stale) == otherUser ? 0 : 1);
    };
    // EXPECT_EXIT runs the statement in a child process, so the dropped privileges don't carry
    // over to the later tests.
    EXPECT_EXIT(writeAsNobody(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(QFileInfo::exists(stale), otherUser);
}

namespace {

// Picks the entries by name alone; the marker, the ages and the contents are judged by
// removeStaleEntries.
bool isOursForTest(std::string_view name)
{
    return name.starts_with("ours-");
}

// The files a folder may hold and still be removed. The marker isn't among them because Leftovers
// names it separately.
bool mayHoldForTest(std::string_view name)
{
    return name == "book.xlsx";
}

} // namespace

TEST_F(FileWriteTest, StaleFolderGoesOnlyWhenMarkedAndHoldingNothingButItsOwnStaleFiles)
{
    // A folder goes only if name, marker, contents and all ages agree. Most of the rows that stay
    // spoil one of these conditions, so a failing row points to the rule that broke.
    const struct {
        const char *folder;
        QStringList files;
        int fileAgeHours;
        int folderAgeHours;
        bool removed;
    } cases[] = {
        {"ours-stale", {".mark", "book.xlsx"}, 30, 30, true},
        {"ours-only-marked", {".mark"}, 30, 30, true},
        {"ours-unmarked", {"book.xlsx"}, 30, 30, false}, // the user's own folder, named like ours
        {"ours-empty", {}, 30, 30, false},
        {"ours-fresh", {".mark", "book.xlsx"}, 30, 1, false},
        {"ours-fresh-file", {".mark", "book.xlsx"}, 1, 30, false},
        {"ours-fresh-mark", {".mark", "book.xlsx"}, 30, 30, false},
        {"ours-with-more", {".mark", "book.xlsx", "saved by the user.xlsx"}, 30, 30, false},
        {"theirs-stale", {".mark", "book.xlsx"}, 30, 30, false},
    };
    for (const auto &c : cases) {
        const QString folder = path(QString::fromUtf8(c.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &file : c.files) {
            testsupport::writeBytes(folder + u'/' + file, "x");
            // Makes the marker the one recent entry in that folder, which shows that its age
            // counts as well as the book's.
            const bool freshMark = file == ".mark" && QByteArray(c.folder) == "ours-fresh-mark";
            age(folder + u'/' + file, freshMark ? 1 : c.fileAgeHours);
        }
        // Comes after the files, since creating each one sets the folder's modification time to
        // now.
        age(folder, c.folderAgeHours);
    }
    // A folder of ours holding a folder, a link of ours to a folder that looks like ours, and a
    // plain file of the user's with our name.
    ASSERT_TRUE(QDir().mkpath(path("ours-nested/inner")));
    testsupport::writeBytes(path("ours-nested/.mark"), "");
    age(path("ours-nested/.mark"), 30);
    age(path("ours-nested/inner"), 30);
    age(path("ours-nested"), 30);
    ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
    // These names and ages would pass for our own, so a cleanup that followed the link would
    // delete them.
    for (const char *file : {"elsewhere/book.xlsx", "elsewhere/.mark"}) {
        testsupport::writeBytes(path(file), "x");
        age(path(file), 30);
    }
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("ours-link")));
    age(path("ours-link"), 30);
    testsupport::writeBytes(path("ours-file"), "the user's");
    age(path("ours-file"), 30);

    core::removeStaleEntries(dir.path(), core::Leftovers{isOursForTest, ".mark", mayHoldForTest});
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(path(QString::fromUtf8(c.folder))), !c.removed) << c.folder;
    EXPECT_TRUE(QFileInfo(path("ours-nested/inner")).isDir());
    EXPECT_TRUE(QFileInfo(path("ours-link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path("elsewhere/book.xlsx")));
    EXPECT_EQ(testsupport::readBytes(path("ours-file")), "the user's");
    // A folder that stays must also keep its contents: the book has an allowed name and is old,
    // yet without a marker it isn't touched.
    EXPECT_EQ(entries(path("ours-unmarked")), QStringList{"book.xlsx"});
}

TEST_F(FileWriteTest, MarkedFolderIsFoundAsOurs)
{
    ASSERT_TRUE(QDir().mkpath(path("ours-made")));
    // The result tells whether this call created the marker, so the second call gives false
    // although the folder is marked.
    ASSERT_TRUE(core::markAsOurs(path("ours-made"), ".mark"));
    EXPECT_FALSE(core::markAsOurs(path("ours-made"), ".mark")) << "a marker that is there already was not made here";
    // Creating the marker renewed the folder's time, so both are aged before the cleanup can take
    // them.
    age(path("ours-made/.mark"), 30);
    age(path("ours-made"), 30);
    core::removeStaleEntries(dir.path(), core::Leftovers{isOursForTest, ".mark", mayHoldForTest});
    EXPECT_FALSE(QFileInfo::exists(path("ours-made")));
}
