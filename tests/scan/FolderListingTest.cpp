#include "scan/FolderListing.h"

#include "core/Progress.h"
#include "core/platform/Files.h"
#include "scan/FolderListers.h"
#include "tests/support/ScanTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::kMB;
using testsupport::Tree;

namespace {

// One entry of each kind the walk meets.
void makeEveryKind(const Tree &tree)
{
    tree.file("F/track.mp3", 3 * kMB);
    tree.file("F/.hidden", 5);
    tree.folder("F/CD1");
    tree.folder("F/.cache");
    std::filesystem::create_symlink(tree.path("F/track.mp3"), tree.path("F/to track.mp3"));
    std::filesystem::create_directory_symlink(tree.path("F/CD1"), tree.path("F/to CD1"));
    std::filesystem::create_symlink(tree.path("F/gone"), tree.path("F/dangling"));
    ASSERT_EQ(::mkfifo(tree.path("F/pipe").c_str(), 0644), 0);
}

struct Expected {
    scan::EntryKind kind;
    bool link;
    std::uint64_t size; // with sizes asked for
};

const std::map<std::string, Expected> kEveryKind = {
    {"track.mp3", {scan::EntryKind::File, false, 3 * kMB}},
    {".hidden", {scan::EntryKind::File, false, 5}},
    {"CD1", {scan::EntryKind::Folder, false, 0}},
    {".cache", {scan::EntryKind::Folder, false, 0}},
    {"to track.mp3", {scan::EntryKind::File, true, 3 * kMB}},
    {"to CD1", {scan::EntryKind::Folder, true, 0}},
    {"dangling", {scan::EntryKind::Other, true, 0}},
    {"pipe", {scan::EntryKind::Other, false, 0}},
};

scan::FolderIdentity identityOf(const scan::Path &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_dev, info.st_ino};
}

} // namespace

TEST(FolderListing, CarriesKindsAndTheSizesOfFiles)
{
    Tree tree;
    makeEveryKind(tree);
    for (const auto detail : {scan::ListingDetail::Kinds, scan::ListingDetail::KindsAndSizes}) {
        const bool sized = detail == scan::ListingDetail::KindsAndSizes;
        SCOPED_TRACE(sized ? "with sizes" : "kinds only");
        const scan::FolderListing listing = scan::listFolder(tree.path("F"), detail);
        EXPECT_TRUE(listing.isFolder);
        EXPECT_TRUE(listing.readable);
        EXPECT_EQ(listing.identity, identityOf(tree.path("F")));
        ASSERT_EQ(listing.entries.size(), kEveryKind.size());
        for (const scan::FolderEntry &entry : listing.entries) {
            SCOPED_TRACE(entry.name);
            ASSERT_TRUE(kEveryKind.contains(entry.name));
            const Expected &expected = kEveryKind.at(entry.name);
            EXPECT_EQ(entry.kind, expected.kind);
            EXPECT_EQ(entry.link, expected.link);
            if (sized) {
                EXPECT_EQ(entry.size, expected.size);
            }
            // A link's folder is known by what it leads to, before it is entered.
            if (entry.name == "to CD1") {
                EXPECT_EQ(entry.identity, identityOf(tree.path("F/CD1")));
            }
        }
    }
}

TEST(FolderListing, UnknownEntryTypeIsLearntFromTheEntryItself)
{
    // Some file systems give DT_UNKNOWN for every entry: the kinds must come out the same.
    Tree tree;
    makeEveryKind(tree);
    const int folder = ::open(tree.path("F").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (const auto &[name, expected] : kEveryKind) {
        SCOPED_TRACE(name);
        scan::FolderEntry entry;
        scan::classifyEntry(folder, name.c_str(), DT_UNKNOWN, scan::ListingDetail::KindsAndSizes, entry);
        EXPECT_EQ(entry.kind, expected.kind);
        EXPECT_EQ(entry.link, expected.link);
        EXPECT_EQ(entry.size, expected.size);
        if (expected.kind == scan::EntryKind::Folder) {
            EXPECT_EQ(entry.identity, identityOf(tree.path("F/" + name)));
        }
    }
    scan::FolderEntry gone;
    scan::classifyEntry(folder, "vanished", DT_UNKNOWN, scan::ListingDetail::KindsAndSizes, gone);
    EXPECT_EQ(gone.kind, scan::EntryKind::Other);
    ::close(folder);
}

TEST(FolderListing, WhatIsNoFolder)
{
    Tree tree;
    tree.file("a.mp3", 10);
    EXPECT_FALSE(scan::listFolder(tree.path("a.mp3"), scan::ListingDetail::Kinds).isFolder);
    EXPECT_FALSE(scan::listFolder(tree.path("missing"), scan::ListingDetail::Kinds).isFolder);
    const scan::FolderListing empty = scan::listFolder(tree.folder("empty"), scan::ListingDetail::Kinds);
    EXPECT_TRUE(empty.isFolder);
    EXPECT_TRUE(empty.readable);
    EXPECT_TRUE(empty.entries.empty());
}

TEST(FolderListing, ManyEntriesTakeSeveralReadsOfTheFolder)
{
    Tree tree;
    // Longer names than the read buffer holds at once.
    const std::string padding(200, 'x');
    for (int i = 0; i < 400; ++i)
        tree.file("F/" + std::to_string(i) + padding, 1);
    const scan::FolderListing listing = scan::listFolder(tree.path("F"), scan::ListingDetail::KindsAndSizes);
    std::vector<std::string> names;
    for (const scan::FolderEntry &entry : listing.entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 400u);
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST(SubFolderLister, EachFolderComesWithWhatItsOneReadGaveOfItsFiles)
{
    Tree tree;
    tree.file("G/A/01.mp3", 2 * kMB);
    tree.file("G/A/.hidden.mp3", 7 * kMB);
    tree.file("G/A/CD1/01.mp3", kMB);
    tree.file("G/B/cover.jpg", 100);
    tree.link("G/Linked", tree.path("G/A/CD1"));   // entered already by its real path
    tree.link("H/Elsewhere", tree.path("G/B"));
    std::filesystem::create_symlink(tree.path("G/A/01.mp3"), tree.path("G/B/again.mp3"));

    std::vector<scan::Path> plain;
    scan::listSubFolders(tree.root(), plain);
    std::vector<scan::ListedFolder> listed;
    scan::listSubFolders(tree.root(), listed);

    ASSERT_EQ(listed.size(), plain.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].path);
        EXPECT_EQ(listed[i].path, plain[i]);
        const scan::FolderFiles again = scan::readFolderFiles(listed[i].path);
        EXPECT_EQ(listed[i].files.visibleBytes, again.visibleBytes);
        EXPECT_TRUE(listed[i].files == again);
    }
    const auto album = std::find_if(listed.begin(), listed.end(),
                                    [&](const scan::ListedFolder &f) { return f.path == tree.path("G/B"); });
    ASSERT_NE(album, listed.end());
    EXPECT_EQ(album->files.visibleBytes, 2 * kMB + 100); // the link counts as the file it leads to
    EXPECT_EQ(album->files.files(scan::ChoosableKind::Mp3), (std::vector<scan::ListedFile>{{"again.mp3", 2 * kMB}}));
    const auto first = std::find_if(listed.begin(), listed.end(),
                                    [&](const scan::ListedFolder &f) { return f.path == tree.path("G/A"); });
    ASSERT_NE(first, listed.end());
    // A hidden file may be chosen, though its size does not count.
    EXPECT_EQ(first->files.files(scan::ChoosableKind::Mp3),
              (std::vector<scan::ListedFile>{{".hidden.mp3", 7 * kMB}}));
}

TEST(SubFolderLister, EventsAsManyWithTheFilesAsWithout)
{
    struct CountingObserver : core::ProgressObserver {
        void processEvents() override { ++calls; }
        int calls = 0;
    };
    Tree tree;
    tree.file("G/A/1.mp3", 1);
    tree.file("G/A/2.mp3", 1);
    tree.file("G/B/1.mp3", 1);
    tree.file("top.txt", 1);
    CountingObserver withPaths, withFiles;
    std::vector<scan::Path> plain;
    scan::listSubFolders(tree.root(), plain, &withPaths);
    std::vector<scan::ListedFolder> listed;
    scan::listSubFolders(tree.root(), listed, &withFiles);
    EXPECT_EQ(withFiles.calls, 7);
    EXPECT_EQ(withFiles.calls, withPaths.calls);
}

TEST(FolderListing, OnlyDotAndDotDotAreLeftOut)
{
    // Names that start with dots are entries like any other.
    Tree tree;
    tree.folder("F/..album");
    tree.file("F/...", 1);
    tree.file("F/..mp3", 1);
    std::vector<std::string> names;
    for (const scan::FolderEntry &entry : scan::listFolder(tree.path("F"), scan::ListingDetail::Kinds).entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"...", "..album", "..mp3"}));
}

namespace {

// A chain of folders below `base`, made and removed through descriptors, deeper than a path
// may be: PATH_MAX counts the whole path, the kernel only each name.
class DeepChain {
public:
    DeepChain(const scan::Path &base, int levels) : base_(base), levels_(levels)
    {
        int at = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < levels && at >= 0; ++i) {
            ::mkdirat(at, kName.c_str(), 0755);
            const int next = ::openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(at);
            at = next;
        }
        if (at >= 0)
            ::close(at);
    }
    ~DeepChain() { remove(::open(base_.c_str(), O_RDONLY | O_DIRECTORY), levels_); }

    static inline const std::string kName = std::string(200, 'd');

private:
    static void remove(int at, int levels)
    {
        if (at < 0)
            return;
        if (levels > 0) {
            remove(::openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY), levels - 1);
            ::unlinkat(at, kName.c_str(), AT_REMOVEDIR);
        }
        ::close(at);
    }
    scan::Path base_;
    int levels_;
};

} // namespace

TEST(FolderListing, AFailedReadIsNoUnreadableFolder)
{
    // A folder whose path is longer than a path may be cannot be read by its path: that is a
    // failure to report, not a folder to leave out.
    Tree tree;
    const DeepChain chain(tree.folder("G"), 25);
    std::string deep = tree.path("G").native();
    for (int i = 0; i < 25; ++i)
        deep += "/" + DeepChain::kName;
    try {
        scan::listFolder(deep, scan::ListingDetail::Kinds);
        ADD_FAILURE() << "no failure";
    } catch (const core::platform::ReadFailure &failure) {
        EXPECT_EQ(failure.error(), ENAMETOOLONG);
        EXPECT_TRUE(failure.folder());
        EXPECT_EQ(failure.path(), scan::Path(deep));
    }
    // The walk reports it too, rather than giving the folders above it as all there is.
    std::vector<scan::Path> folders;
    EXPECT_THROW(scan::listSubFolders(tree.root(), folders), core::platform::ReadFailure);
    // What only cannot be read by this user stays an unreadable folder.
    for (const int error : {EACCES, EPERM, ENOENT, ENOTDIR, ELOOP})
        EXPECT_TRUE(core::platform::meansUnreadable(error)) << error;
    for (const int error : {EMFILE, ENFILE, ENOMEM, EIO, ENAMETOOLONG})
        EXPECT_FALSE(core::platform::meansUnreadable(error)) << error;
}
