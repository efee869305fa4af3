// Opening the collection's files and folders for reading: the flags the descriptors carry, what is
// refused and with which error, and the open without O_NOATIME on files of other owners. The
// readers' own handling of folders, FIFOs and vanished files is tested with them (ByteReaderTest,
// FolderListingTest, ClipListTest), the access times on a strictatime mount in ClipAccessTimeTest.

#include "core/platform/Files.h"
#include "tests/support/TagBytes.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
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
