// How many reads a folder's listing takes on the file systems a collection lives on: one where
// the file system fills the buffer as far as the entries fit (a tmpfs here), the folder read to
// the end where it is not known to (a FUSE share), and every entry found on both.

#include "scan/FolderListers.h"
#include "scan/FolderListing.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/ScanTree.h"
#include "tests/support/SlowShare.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using testsupport::Tree;

namespace {

constexpr std::size_t kBigFolder = 300;

// An album, a folder holding only a folder, and one of more entries than one read's buffer holds.
void makeCollection(const Tree &tree)
{
    tree.file("G/A/01.mp3", 1000);
    tree.file("G/A/cover.jpg", 10);
    tree.folder("G/Only/CD1");
    for (std::size_t i = 0; i < kBigFolder; ++i)
        tree.file("G/Big/" + std::to_string(i) + std::string(100, 'x') + ".mp3", i + 1);
}

struct Walked {
    std::vector<std::string> folders; // relative to the root
    std::uint64_t bigBytes = 0; // every file of the big folder adds its size
    std::uint64_t reads = 0;
};

Walked walk(const std::string &root)
{
    Walked walked;
    std::vector<scan::ListedFolder> folders;
    const std::uint64_t before = scan::entryReadsOnThisThread();
    scan::listSubFolders(root, folders);
    walked.reads = scan::entryReadsOnThisThread() - before;
    for (const scan::ListedFolder &folder : folders) {
        walked.folders.push_back(folder.path.substr(root.size()));
        if (folder.path.ends_with("/Big"))
            walked.bigBytes = folder.files.visibleBytes;
    }
    return walked;
}

const std::vector<std::string> kFolders = {"/G", "/G/A", "/G/Big", "/G/Only", "/G/Only/CD1"};

} // namespace

TEST(ListingEnds, OneReadPerFolderWhereTheFileSystemFillsTheBuffer)
{
    const testsupport::Tmpfs tmpfs("size=16m");
    ASSERT_TRUE(tmpfs.mounted()) << tmpfs.error();
    const Tree tree(tmpfs.path());
    makeCollection(tree);
    const Walked walked = walk(tree.root().native());
    EXPECT_EQ(walked.folders, kFolders);
    EXPECT_EQ(walked.bigBytes, kBigFolder * (kBigFolder + 1) / 2);
    // One read for each folder, the root's included, and one more for the big one's rest.
    EXPECT_EQ(walked.reads, kFolders.size() + 2);
}

TEST(ListingEnds, ElsewhereEachFolderIsReadToTheEnd)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const Tree tree(work.path());
    makeCollection(tree);
    const QString mountPoint = work.filePath(QStringLiteral("share"));
    const testsupport::SlowShare share(QString::fromStdString(tree.root().native()), mountPoint);
    ASSERT_TRUE(share.mounted());
    const Walked walked = walk(mountPoint.toStdString());
    EXPECT_EQ(walked.folders, kFolders);
    EXPECT_EQ(walked.bigBytes, kBigFolder * (kBigFolder + 1) / 2);
    // At least a read with entries and the one that gives none, for every folder.
    EXPECT_GE(walked.reads, 2 * (kFolders.size() + 1) + 1);
}

TEST(ListingEnds, FoldersKeepTheirIdentitiesWithoutALookAtEach)
{
    // On a tmpfs a folder's identity comes from its entry; a bind mount in the tree still shows
    // the folder it makes visible a second time, which is then not entered again.
    const testsupport::Tmpfs tmpfs("size=16m");
    ASSERT_TRUE(tmpfs.mounted()) << tmpfs.error();
    const Tree tree(tmpfs.path());
    tree.file("G/A/01.mp3", 1000);
    tree.folder("G/A/CD1");
    tree.folder("G/B");
    tree.folder("G/C");
    const auto identities = [&] {
        std::vector<scan::ListedFolder> folders;
        scan::listSubFolders(tree.root(), folders);
        std::vector<std::string> walked;
        for (const scan::ListedFolder &folder : folders) {
            walked.push_back(folder.path.substr(tree.root().native().size()));
            struct stat info {};
            EXPECT_EQ(::stat(folder.path.c_str(), &info), 0);
            EXPECT_EQ(folder.files.folder, (scan::FolderIdentity{info.st_dev, info.st_ino})) << folder.path;
        }
        return walked;
    };
    EXPECT_EQ(identities(), (std::vector<std::string>{"/G", "/G/A", "/G/A/CD1", "/G/B", "/G/C"}));
    ASSERT_EQ(::mount(tree.path("G/A").c_str(), tree.path("G/B").c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    EXPECT_EQ(identities(), (std::vector<std::string>{"/G", "/G/A", "/G/A/CD1", "/G/C"}));
    ::umount2(tree.path("G/B").c_str(), MNT_DETACH);
}
