#include "scan/FolderListing.h"

#include "core/Progress.h"
#include "core/platform/Files.h"
#include "scan/FolderListers.h"
#include "tests/support/ScanTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <atomic>

#include <cerrno>
#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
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

const std::map<std::string, Expected, std::less<>> kEveryKind = {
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
            const Expected &expected = kEveryKind.find(entry.name)->second;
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
        names.emplace_back(entry.name);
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
        names.emplace_back(entry.name);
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

namespace {

// The descriptors this process has open now.
std::size_t openDescriptors()
{
    std::size_t open = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++open;
    return open;
}

std::string deepPath(const scan::Path &base, int levels)
{
    std::string deep = base.native();
    for (int i = 0; i < levels; ++i)
        deep += "/" + DeepChain::kName;
    return deep;
}

} // namespace

TEST(FolderListing, AFolderDeeperThanAPathMayBeIsWalkedAndListed)
{
    Tree tree;
    const DeepChain chain(tree.folder("G"), 25);
    const std::string deep = deepPath(tree.path("G"), 25);
    ASSERT_GT(deep.size(), std::size_t(PATH_MAX));
    // By its path, too: the read-ahead lists folders by their paths.
    const scan::FolderListing last = scan::listFolder(deepPath(tree.path("G"), 24), scan::ListingDetail::Kinds);
    EXPECT_TRUE(last.readable);
    ASSERT_EQ(last.entries.size(), 1u);
    EXPECT_EQ(last.entries[0].name, DeepChain::kName);
    EXPECT_EQ(last.entries[0].kind, scan::EntryKind::Folder);
    EXPECT_TRUE(scan::listFolder(deep, scan::ListingDetail::Kinds).entries.empty());

    struct DescriptorsSeen : core::ProgressObserver {
        void processEvents() override { most = std::max(most, openDescriptors()); }
        std::size_t most = 0;
    } seen;
    const std::size_t before = openDescriptors();
    std::vector<scan::ListedFolder> folders;
    scan::listSubFolders(tree.root(), folders, &seen);
    ASSERT_EQ(folders.size(), 26u);
    EXPECT_EQ(folders.back().path, deep);
    EXPECT_EQ(folders.back().files.readError, 0);
    // A descriptor held for each of the first levels only, and none left open.
    EXPECT_LE(seen.most, before + 8);
    EXPECT_EQ(openDescriptors(), before);
    std::vector<scan::Path> files;
    scan::listFiles(tree.root(), files);
    EXPECT_TRUE(files.empty());
}

TEST(FolderListing, AFailedReadIsNoUnreadableFolder)
{
    // A name longer than a file system holds cannot be read: that is a failure to report, not a
    // folder to leave out.
    Tree tree;
    const scan::Path tooLong = tree.path(std::string(NAME_MAX + 1, 'n'));
    try {
        scan::listFolder(tooLong, scan::ListingDetail::Kinds);
        ADD_FAILURE() << "no failure";
    } catch (const core::platform::ReadFailure &failure) {
        EXPECT_EQ(failure.error(), ENAMETOOLONG);
        EXPECT_TRUE(failure.folder());
        EXPECT_EQ(failure.path(), tooLong);
    }
    // The walk reports a failed read too, rather than giving the folders above it as all there
    // is: here it runs out of descriptors a few levels down.
    const DeepChain chain(tree.folder("G"), 25);
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    struct rlimit lowered = limit;
    lowered.rlim_cur = openDescriptors() + 3;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<scan::Path> folders;
    int error = 0;
    try {
        scan::listSubFolders(tree.root(), folders);
    } catch (const core::platform::ReadFailure &failure) {
        error = failure.error();
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(error, EMFILE);
    // So does a look at an entry that fails other than as unreadable: a link to a name longer
    // than a file system holds, named as the folder's entry.
    std::filesystem::create_symlink(std::string(NAME_MAX + 1, 'x'), tree.folder("Links") / "long");
    for (const scan::ListingDetail detail : {scan::ListingDetail::Kinds, scan::ListingDetail::KindsAndSizes}) {
        try {
            scan::listFolder(tree.path("Links"), detail);
            ADD_FAILURE() << "no failure";
        } catch (const core::platform::ReadFailure &failure) {
            EXPECT_EQ(failure.error(), ENAMETOOLONG);
            EXPECT_EQ(failure.path(), tree.path("Links/long"));
        }
    }
    // What only cannot be read by this user stays an unreadable folder.
    for (const int error : {EACCES, EPERM, ENOENT, ENOTDIR, ELOOP})
        EXPECT_TRUE(core::platform::meansUnreadable(error)) << error;
    for (const int error : {EMFILE, ENFILE, ENOMEM, EIO, ENAMETOOLONG})
        EXPECT_FALSE(core::platform::meansUnreadable(error)) << error;
}

TEST(FolderListing, WhatAFolderHoldsIsOpenedRelativeToIt)
{
    // The group is renamed once the walk is in it: what it holds is still found, at the paths the
    // walk found it by, as it is opened through the group's descriptor and not by its old path.
    struct RenameOnEntering : core::ProgressObserver {
        void folderRead(int, const std::string &folder) override
        {
            if (folder == from.native())
                std::filesystem::rename(from, to);
        }
        scan::Path from, to;
    } events;
    Tree tree;
    for (const char *album : {"G/A/CD1/1.mp3", "G/A/CD2/1.mp3", "G/B/1.mp3"})
        tree.file(album, 1);
    events.from = tree.path("G");
    events.to = tree.path("G moved");
    std::vector<scan::Path> folders;
    scan::listSubFolders(tree.root(), folders, &events);
    EXPECT_EQ(folders, (std::vector<scan::Path>{tree.path("G"), tree.path("G/A"), tree.path("G/A/CD1"),
                                                tree.path("G/A/CD2"), tree.path("G/B")}));
}

TEST(FolderListing, OneReadWhereTheFileSystemFillsTheBufferElseReadToTheEnd)
{
    Tree tree;
    tree.file("Small/1.mp3", 1);
    tree.folder("Small/CD1");
    // More names than one read's buffer holds.
    const std::string padding(200, 'x');
    for (int i = 0; i < 400; ++i)
        tree.file("Big/" + std::to_string(i) + padding, 1);
    struct Case {
        scan::ListingEnds::Mode mode;
        const char *folder;
        std::size_t entries;
    };
    std::map<std::pair<std::string, bool>, std::uint64_t> reads;
    for (const Case c : {Case{scan::ListingEnds::Mode::ShortReadEnds, "Small", 2},
                         Case{scan::ListingEnds::Mode::ReadToEnd, "Small", 2},
                         Case{scan::ListingEnds::Mode::ShortReadEnds, "Big", 400},
                         Case{scan::ListingEnds::Mode::ReadToEnd, "Big", 400}}) {
        const bool shortReadEnds = c.mode == scan::ListingEnds::Mode::ShortReadEnds;
        SCOPED_TRACE(std::string(c.folder) + (shortReadEnds ? ", a short read ends it" : ", read to the end"));
        scan::ListingEnds ends(c.mode);
        const std::uint64_t before = scan::entryReadsOnThisThread();
        const scan::Path folder = tree.path(c.folder);
        const scan::FolderListing listing =
            scan::listFolderAt(AT_FDCWD, folder.c_str(), folder.native(), scan::ListingDetail::Kinds, &ends);
        reads[{c.folder, shortReadEnds}] = scan::entryReadsOnThisThread() - before;
        std::set<std::string> names;
        for (const scan::FolderEntry &entry : listing.entries)
            names.emplace(entry.name);
        EXPECT_EQ(names.size(), c.entries);
    }
    const auto readsOf = [&](const char *folder, bool shortReadEnds) { return reads[{folder, shortReadEnds}]; };
    EXPECT_EQ(readsOf("Small", true), 1u);
    EXPECT_EQ(readsOf("Small", false), 2u); // the last one gives nothing
    EXPECT_GE(readsOf("Big", true), 2u);
    EXPECT_EQ(readsOf("Big", false), readsOf("Big", true) + 1);
    // Which file systems are known to fill it.
    for (const long magic : {long(EXT4_SUPER_MAGIC), long(XFS_SUPER_MAGIC), long(BTRFS_SUPER_MAGIC), long(TMPFS_MAGIC)})
        EXPECT_TRUE(scan::ListingEnds::fillsBuffer(magic)) << std::hex << magic;
    for (const long magic : {long(FUSE_SUPER_MAGIC), long(NFS_SUPER_MAGIC), long(SMB_SUPER_MAGIC),
                             long(OVERLAYFS_SUPER_MAGIC), 0L})
        EXPECT_FALSE(scan::ListingEnds::fillsBuffer(magic)) << std::hex << magic;
}

TEST(FolderListing, ACopyNamesItsOwnEntries)
{
    Tree tree;
    tree.file("F/a.mp3", 1);
    tree.file("F/b.mp3", 1);
    std::optional<scan::FolderListing> listing = scan::listFolder(tree.path("F"), scan::ListingDetail::Kinds);
    const scan::FolderListing copy = *listing;
    scan::FolderListing assigned;
    assigned = copy;
    listing.reset();
    for (const scan::FolderListing *each : {&copy, const_cast<const scan::FolderListing *>(&assigned)}) {
        std::set<std::string> names;
        for (const scan::FolderEntry &entry : each->entries) {
            EXPECT_GE(entry.name.data(), each->names.data());
            EXPECT_LT(entry.name.data(), each->names.data() + each->names.size());
            names.emplace(entry.name);
        }
        EXPECT_EQ(names, (std::set<std::string>{"a.mp3", "b.mp3"}));
    }
}

TEST(FolderListing, ASignalCuttingAReadShortEndsNoListing)
{
    // The kernel stops filling the buffer when a signal comes for the reading thread, which leaves
    // room as the end of a folder does. Signals come here all the time while a folder of several
    // reads is listed, with the short read taken as the end wherever it is one.
    Tree tree(testsupport::manyEntriesFolder());
    constexpr std::size_t kEntries = 3000;
    for (std::size_t i = 0; i < kEntries; ++i)
        tree.folder("F/" + std::to_string(i));
    struct sigaction action {};
    action.sa_handler = [](int) {};
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    std::atomic<bool> done{false};
    const pthread_t reader = ::pthread_self();
    std::thread sender([&] {
        while (!done)
            ::pthread_kill(reader, SIGUSR1);
    });
    std::size_t shortListings = 0;
    for (int round = 0; round < 8; ++round) {
        scan::ListingEnds ends(scan::ListingEnds::Mode::ShortReadEnds);
        const scan::Path folder = tree.path("F");
        const scan::FolderListing listing =
            scan::listFolderAt(AT_FDCWD, folder.c_str(), folder.native(), scan::ListingDetail::Kinds, &ends);
        shortListings += listing.entries.size() != kEntries ? 1 : 0;
    }
    done = true;
    sender.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(shortListings, 0u);
}
