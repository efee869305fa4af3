// The clip listing on a file system that records every read (strictatime): the clips are read,
// and every access time stays as it was.

#include "video/ClipList.h"
#include "video/VideoProperties.h"

#include "tests/support/PrivateMounts.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>

#include <filesystem>

TEST(ClipAccessTime, ListingKeepsTheAccessTimesOfClipsAndFolders)
{
    testsupport::Tmpfs disk("size=16m,mode=0755", MS_STRICTATIME);
    ASSERT_TRUE(disk.mounted()) << disk.error();
    ASSERT_TRUE(QDir(disk.path()).mkpath(QStringLiteral("Sub")));
    ASSERT_TRUE(testsupport::makeClip(disk.filePath(QStringLiteral("a.avi")),
                                   {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"), QStringLiteral("XVID")}));
    ASSERT_TRUE(testsupport::makeClip(disk.filePath(QStringLiteral("Sub/b.mkv")), {QStringLiteral("-c:v"), QStringLiteral("ffv1")}));
    ASSERT_TRUE(testsupport::writeBytes(disk.filePath(QStringLiteral("notes.txt")), "not a clip\r\n"));

    // Access times long before the modification: any read the kernel counts would move them.
    const std::filesystem::path root = QFile::encodeName(disk.path()).toStdString();
    std::vector<std::filesystem::path> paths{root};
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(entry.path());
    const struct timespec aged[2] = {{1000, 0}, {0, UTIME_OMIT}};
    for (const auto &path : paths)
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), aged, AT_SYMLINK_NOFOLLOW), 0) << path;

    core::RowListModel list(core::RowListModel::videoColumns(), false);
    video::VideoProperties info;
    video::addClips(root, list, info, nullptr);
    // The clips were really read.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.row(0).cell(1), "32x24");
    EXPECT_EQ(list.row(2).cell(1), "32x24");

    for (const auto &path : paths) {
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_atim.tv_sec, 1000) << path;
    }
}
