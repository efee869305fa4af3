// Opening the collection's files and folders for reading: the flags the descriptors carry, what is
// refused and with which error, and the open without O_NOATIME on files of other owners. The
// readers' own handling of folders, FIFOs and vanished files is tested with them (ByteReaderTest,
// FolderListingTest, ClipListTest), the access times on a strictatime mount in ClipAccessTimeTest.

#include "core/platform/Files.h"
#include "tests/support/TagBytes.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using core::platform::Descriptor;
using testsupport::TempFolder;

namespace {

int statusFlags(const Descriptor &file) { return ::fcntl(file.get(), F_GETFL); }
bool closesOnExec(const Descriptor &file) { return (::fcntl(file.get(), F_GETFD) & FD_CLOEXEC) != 0; }

TEST(PlatformFilesTest, ARegularFileOpensReadOnlyNonBlockingWithoutAccessTimeAndGivesItsSize)
{
    TempFolder folder;
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{100000}}) {
        SCOPED_TRACE(size);
        const Descriptor file = core::platform::openForReading(folder.write("file", std::string(size, 'x')));
        ASSERT_TRUE(file);
        EXPECT_EQ(core::platform::regularFileSize(file), std::int64_t(size));
        // The test's own file (or root's), so O_NOATIME is allowed.
        EXPECT_EQ(statusFlags(file) & (O_ACCMODE | O_NONBLOCK | O_NOATIME), O_RDONLY | O_NONBLOCK | O_NOATIME);
        EXPECT_TRUE(closesOnExec(file));
    }
}

TEST(PlatformFilesTest, AFolderOpensAsAFolderAndHasNoFileSize)
{
    TempFolder folder;
    const Descriptor asFolder = core::platform::openFolder(folder.path(""));
    ASSERT_TRUE(asFolder);
    EXPECT_EQ(statusFlags(asFolder) & (O_ACCMODE | O_DIRECTORY | O_NOATIME), O_RDONLY | O_DIRECTORY | O_NOATIME);
    EXPECT_TRUE(closesOnExec(asFolder));
    EXPECT_FALSE(core::platform::regularFileSize(asFolder));

    // Opened as a file it reads nothing; the size is what tells it apart.
    const Descriptor asFile = core::platform::openForReading(folder.path(""));
    ASSERT_TRUE(asFile);
    EXPECT_FALSE(core::platform::regularFileSize(asFile));
}

TEST(PlatformFilesTest, RefusalsKeepTheSystemsError)
{
    TempFolder folder;
    const auto file = folder.write("file", "data");
    const struct {
        const char *what;
        std::filesystem::path path;
        bool folder;
        int error;
    } cases[] = {
        {"missing file", folder.path("missing"), false, ENOENT},
        {"missing folder", folder.path("missing"), true, ENOENT},
        {"through a file", file / "below", false, ENOTDIR},
        {"a file as a folder", file, true, ENOTDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        const Descriptor opened = c.folder ? core::platform::openFolder(c.path) : core::platform::openForReading(c.path);
        EXPECT_FALSE(opened);
        EXPECT_EQ(errno, c.error);
        EXPECT_FALSE(core::platform::regularFileSize(opened));
    }
}

TEST(PlatformFilesTest, AFifoOpensAtOnceAndIsNoRegularFile)
{
    TempFolder folder;
    const auto fifo = folder.path("song.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Nobody writes to it: an open that waited for a writer would be ended by the alarm.
    const auto openFifo = [&fifo] {
        ::alarm(10);
        const Descriptor asFile = core::platform::openForReading(fifo);
        if (!asFile || core::platform::regularFileSize(asFile))
            ::_exit(1);
        const Descriptor asFolder = core::platform::openFolder(fifo);
        ::_exit(!asFolder && errno == ENOTDIR ? 0 : 2);
    };
    EXPECT_EXIT(openFifo(), ::testing::ExitedWithCode(0), "");
}

// The kernel refuses O_NOATIME with EPERM on a file its caller does not own: root's files, looked
// at as nobody when the test runs as root, as the test's user otherwise.
TEST(PlatformFilesTest, SomeoneElsesFileAndFolderOpenWithoutNoAtime)
{
    const std::filesystem::path file = "/etc/passwd";
    const std::filesystem::path folder = "/etc";
    const auto openAsOtherUser = [&] {
        testsupport::dropPrivileges();
        struct stat fileStatus {};
        struct stat folderStatus {};
        if (::stat(file.c_str(), &fileStatus) != 0 || ::stat(folder.c_str(), &folderStatus) != 0
            || fileStatus.st_uid == ::geteuid() || folderStatus.st_uid == ::geteuid())
            ::_exit(4); // not someone else's: the check would prove nothing
        const Descriptor asFile = core::platform::openForReading(file);
        if (!asFile || (statusFlags(asFile) & O_NOATIME) != 0
            || core::platform::regularFileSize(asFile) != std::int64_t(fileStatus.st_size))
            ::_exit(1);
        const Descriptor asFolder = core::platform::openFolder(folder);
        ::_exit(asFolder && (statusFlags(asFolder) & O_NOATIME) == 0 ? 0 : 2);
    };
    EXPECT_EXIT(openAsOtherUser(), ::testing::ExitedWithCode(0), "");
}

TEST(PlatformFilesTest, TheDescriptorMovesAndClosesOnceWithoutTouchingErrno)
{
    TempFolder folder;
    Descriptor first = core::platform::openForReading(folder.write("file", "data"));
    ASSERT_TRUE(first);
    const int fd = first.get();

    Descriptor second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), fd);
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "still open";

    errno = ENOENT;
    second = Descriptor();
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(second);
    errno = 0;
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace

namespace {

// Folders nested below `base` through descriptors, deeper than a path may be, with a file in the
// deepest; removed the same way.
class BeyondPathMax {
public:
    static constexpr int kLevels = 30;
    explicit BeyondPathMax(const std::filesystem::path &base) : base_(base)
    {
        path_ = base.native();
        int at = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kLevels && at >= 0; ++i) {
            ::mkdirat(at, name(i).c_str(), 0755);
            const int next = ::openat(at, name(i).c_str(), O_RDONLY | O_DIRECTORY);
            ::close(at);
            at = next;
            path_ += "/" + name(i);
        }
        if (at >= 0) {
            ::close(::openat(at, "file", O_WRONLY | O_CREAT, 0644));
            struct stat info {};
            ::fstat(at, &info);
            inode_ = info.st_ino;
            ::close(at);
        }
    }
    ~BeyondPathMax()
    {
        std::vector<int> folders{::open(base_.c_str(), O_RDONLY | O_DIRECTORY)};
        for (int i = 0; i < kLevels; ++i)
            folders.push_back(::openat(folders.back(), name(i).c_str(), O_RDONLY | O_DIRECTORY));
        ::unlinkat(folders.back(), "file", 0);
        for (int i = kLevels; i > 0; --i) {
            ::close(folders[i]);
            ::unlinkat(folders[i - 1], name(i - 1).c_str(), AT_REMOVEDIR);
        }
        ::close(folders[0]);
    }
    // Names of different lengths, so that the parts of a path fall anywhere.
    static std::string name(int level) { return std::string(150 + level % 7 * 13, char('a' + level % 26)); }
    const std::string &path() const { return path_; }
    ino_t inode() const { return inode_; }

private:
    std::filesystem::path base_;
    std::string path_;
    ino_t inode_ = 0;
};

ino_t inodeOf(const Descriptor &open)
{
    struct stat info {};
    return ::fstat(open.get(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST(PlatformFilesTest, AFolderBeyondPathMaxOpensAPartAtATime)
{
    TempFolder folder;
    const BeyondPathMax deep(folder.path(""));
    ASSERT_NE(deep.inode(), 0u);
    ASSERT_GT(deep.path().size(), std::size_t(PATH_MAX));
    const std::size_t before = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    for (const std::string &path : {deep.path(), deep.path() + "/", deep.path() + "//./"}) {
        const Descriptor opened = core::platform::openFolder(path);
        ASSERT_TRUE(opened) << std::strerror(errno);
        EXPECT_EQ(inodeOf(opened), deep.inode());
        EXPECT_EQ(statusFlags(opened) & (O_ACCMODE | O_DIRECTORY | O_NOATIME), O_RDONLY | O_DIRECTORY | O_NOATIME);
        EXPECT_TRUE(closesOnExec(opened));
    }
    // Relative to an open folder, the same.
    const Descriptor base = core::platform::openFolder(folder.path(""));
    const std::string relative = deep.path().substr(folder.path("").native().size());
    const Descriptor opened = core::platform::openFolderAt(base.get(), relative.c_str() + 1);
    EXPECT_EQ(inodeOf(opened), deep.inode());
    // The parts walked are closed once the folder is open.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}), std::ptrdiff_t(before + 2));

    // A part that is not there, or a name longer than any.
    std::string missing = deep.path();
    missing.replace(missing.find(BeyondPathMax::name(3)), BeyondPathMax::name(3).size(), "missing");
    errno = 0;
    EXPECT_FALSE(core::platform::openFolder(missing));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(core::platform::openFolder(folder.path(std::string(PATH_MAX, 'n'))));
    EXPECT_EQ(errno, ENAMETOOLONG);
    // A file that deep is not reached: its path is refused as it stands.
    EXPECT_FALSE(core::platform::openForReading(deep.path() + "/file"));
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(PlatformFilesTest, PathsAroundPathMaxAllOpen)
{
    // The kernel takes a path of PATH_MAX - 1 bytes whole and refuses one of PATH_MAX.
    TempFolder folder;
    const std::string base = folder.path("").native();
    const std::string name(200, 'p');
    std::string chain = base;
    int at = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    std::vector<std::pair<int, std::string>> made; // to remove: the folder and the name in it
    while (PATH_MAX + 1 - chain.size() - 1 > NAME_MAX) { // until the longest last name fits
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
        made.emplace_back(at, name);
        at = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        chain += "/" + name;
    }
    for (const std::size_t length : {std::size_t(PATH_MAX - 1), std::size_t(PATH_MAX), std::size_t(PATH_MAX + 1)}) {
        SCOPED_TRACE(length);
        const std::string last(length - chain.size() - 1, 'q');
        ASSERT_LE(last.size(), std::size_t(NAME_MAX));
        ASSERT_EQ(::mkdirat(at, last.c_str(), 0755), 0);
        struct stat info {};
        ASSERT_EQ(::fstatat(at, last.c_str(), &info, 0), 0);
        const std::string path = chain + "/" + last;
        ASSERT_EQ(path.size(), length);
        const Descriptor opened = core::platform::openFolder(path);
        EXPECT_TRUE(opened) << std::strerror(errno);
        EXPECT_EQ(inodeOf(opened), info.st_ino);
        ::unlinkat(at, last.c_str(), AT_REMOVEDIR);
    }
    ::close(at);
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        ::unlinkat(it->first, it->second.c_str(), AT_REMOVEDIR);
        ::close(it->first);
    }
}
