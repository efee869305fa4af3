#include "scan/FolderListers.h"

#include "core/Progress.h"
#include "tests/support/ScanTree.h"
#include "tests/support/Locale.h"
#include "tests/support/Unprivileged.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::kMB;
using testsupport::Tree;
using Names = std::vector<std::string>;

namespace {

using testsupport::RussianLocale;

Names subFolders(const Tree &tree, const scan::Path &root)
{
    std::vector<scan::Path> folders;
    scan::listSubFolders(root, folders);
    return tree.relative(folders);
}

Names files(const Tree &tree, const scan::Path &root)
{
    std::vector<scan::Path> found;
    scan::listFiles(root, found);
    return tree.relative(found);
}

// The size cell of a folder read on its own, as the album scan makes it when the walk handed over
// no listing.
QString folderSize(const scan::Path &folder)
{
    return scan::sizeText(scan::readFolderFiles(folder).visibleBytes);
}

struct CountingObserver : core::ProgressObserver {
    void processEvents() override { ++calls; }
    int calls = 0;
};

} // namespace

TEST(SubFolderLister, DepthFirstEachFolderBeforeItsContents)
{
    Tree tree;
    tree.folder("B");
    tree.folder("A/A2");
    tree.folder("A/A1/deep");
    tree.file("A/file.mp3", 10);
    EXPECT_EQ(subFolders(tree, tree.root()), (Names{"A", "A/A1", "A/A1/deep", "A/A2", "B"}));
}

TEST(SubFolderLister, SiblingsInNameOrderIgnoringCaseThenExact)
{
    Tree tree;
    for (const char *name : {"b", "a", "B", "C", "Ёж", "ель", "Альбом", "альбом", "10", "9"})
        tree.folder(name);
    EXPECT_EQ(subFolders(tree, tree.root()),
              (Names{"10", "9", "a", "B", "b", "C", "Ёж", "Альбом", "альбом", "ель"}));
}

TEST(SubFolderLister, SiblingsInTheUpperCaseOrderOfTheFileSystem)
{
    // "_" and "[" sort after the letters, Ё before А; a name in Windows-1251 bytes takes the
    // place of its letters.
    Tree tree;
    for (const char *name : {"_Misc", "[Live]", "Zed", "ёлка", "Ёлка", "Абба", "\xC0\xE1\xE1\xE0" /* Абба */, "Вия"})
        tree.folder(name);
    EXPECT_EQ(subFolders(tree, tree.root()),
              (Names{"Zed", "[Live]", "_Misc", "Ёлка", "ёлка", "\xC0\xE1\xE1\xE0", "Абба", "Вия"}));
}

TEST(NameOrder, UpperCaseFormThenCodePointThenBytes)
{
    const std::pair<std::string, std::string> inOrder[] = {
        {"Z", "_a"}, {"z", "[x]"}, {"Yak", "\\x"}, {"Z", "^"}, {"Z", "`"},   // after the letters
        {"1", "A"},  {"A", "a"},   {"a", "B"},     {"Ab", "aC"},               // case only on a tie
        {"Ёж", "Альбом"}, {"ёж", "Альбом"}, {"Ёж", "ёж"}, {"ёж", "Жук"},     // Ё is U+0401
        {"SS", "\xC3\x9F"}, {"t", "\xC3\x9F"},                                // ß stays one letter
        {"\xEF\xBC\xA1", "\xF0\x9F\x98\x80"},                                // U+FF21 before U+1F600
        {"\xC0", "\xD0\x91"},                                                   // Windows-1251 А before Б
        {"\xD0\x90", "\xE0"},                                                   // А before а (E0 in Windows-1251)
        {"\xDF", "\xD1\x8F"},                                                   // Я (DF in Windows-1251) before я
        {"\xC0", "\xD0\x90"},                                                   // the same А: by the bytes
    };
    for (const auto &[first, second] : inOrder) {
        SCOPED_TRACE(first + " < " + second);
        EXPECT_TRUE(scan::comesBefore(first, second));
        EXPECT_FALSE(scan::comesBefore(second, first));
    }
    EXPECT_FALSE(scan::comesBefore("Same", "Same"));
}

// A listing made in memory, its entries of the kinds given, in the order given.
scan::FolderListing listingOf(const std::vector<std::pair<std::string, scan::EntryKind>> &entries)
{
    scan::FolderListing listing;
    listing.isFolder = listing.readable = true;
    for (const auto &[name, kind] : entries)
        listing.names.insert(listing.names.end(), name.c_str(), name.c_str() + name.size() + 1);
    std::size_t at = 0;
    for (const auto &[name, kind] : entries) {
        listing.entries.push_back({std::string_view(listing.names.data() + at, name.size()), kind});
        at += name.size() + 1;
    }
    return listing;
}

TEST(NameOrder, WalkOrderSortsAsciiAndOtherNamesByTheSameRule)
{
    // Listed in no particular order; sorted, they must come as `expected` says, and every pair
    // as comesBefore orders it.
    const std::vector<std::string> names = {
        "b", "_Misc", "\xD0\x81\xD0\xB6" /* Ёж */, "[Live]", "ZED", "Zed", "zed", "Ab", "aB", "AB",
        "\xC4\xB1x" /* ıx: its upper case is I */, "IX", "ix", "Iy", "\xC5\xBF" /* ſ: upper case S */, "S", "t",
        "\xC3\x9F" /* ß */, "SS", "\xE2\x84\xAA" /* Kelvin sign */, "K", "~", "10", "9", "\xC0" /* А in 1251 */,
        "\xD0\x90" /* А */, "\xC3\xA9" /* é */, "E", "F", "a", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1",
    };
    const std::vector<std::string> expected = {
        "10", "9", "a", "AB", "Ab", "aB", "b", "E", "F", "IX", "ix", "\xC4\xB1x", "Iy", "K", "S", "\xC5\xBF",
        "SS", "t", "ZED", "Zed", "zed", "[Live]", "_Misc", "~", "\xC3\xA9" /* É */, "\xC3\x9F", "\xD0\x81\xD0\xB6",
        "\xC0", "\xD0\x90", "\xE2\x84\xAA", "\xEF\xBC\xA1", "\xF0\x9F\x98\x80",
    };
    for (const bool everyEntry : {true, false}) {
        SCOPED_TRACE(everyEntry ? "every entry" : "folders only");
        // Files among the folders: the folders' order is the same without them.
        std::vector<std::pair<std::string, scan::EntryKind>> entries;
        for (const std::string &name : names) {
            entries.emplace_back(name, scan::EntryKind::Folder);
            entries.emplace_back(name + ".mp3", scan::EntryKind::File);
        }
        const scan::FolderListing listing = listingOf(entries);
        std::vector<std::string> sorted;
        for (const scan::FolderEntry *entry : scan::walkOrder(listing, everyEntry))
            if (entry->kind == scan::EntryKind::Folder)
                sorted.emplace_back(entry->name);
        EXPECT_EQ(sorted, expected);
        const std::vector<const scan::FolderEntry *> order = scan::walkOrder(listing, everyEntry);
        ASSERT_EQ(order.size(), everyEntry ? entries.size() : names.size());
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            SCOPED_TRACE(std::string(order[i]->name) + " < " + std::string(order[i + 1]->name));
            EXPECT_TRUE(scan::comesBefore(order[i]->name, order[i + 1]->name));
        }
    }
}

TEST(NameOrder, WalkOrderOfAsciiNamesOnly)
{
    // No name to fold: "_" and "[" after the letters, case only on a tie, a prefix first.
    const scan::FolderListing listing =
        listingOf({{"_x", scan::EntryKind::Folder}, {"abc", scan::EntryKind::Folder}, {"[x", scan::EntryKind::Folder},
                   {"ABC", scan::EntryKind::Folder}, {"Abc", scan::EntryKind::Folder}, {"ab", scan::EntryKind::Folder},
                   {"z", scan::EntryKind::File}, {"Z", scan::EntryKind::Folder}, {"@", scan::EntryKind::Folder}});
    std::vector<std::string> sorted;
    for (const scan::FolderEntry *entry : scan::walkOrder(listing, false))
        sorted.emplace_back(entry->name);
    EXPECT_EQ(sorted, (std::vector<std::string>{"@", "ab", "ABC", "Abc", "abc", "Z", "[x", "_x"}));
    EXPECT_TRUE(scan::walkOrder(listingOf({{"a.mp3", scan::EntryKind::File}}), false).empty());
}

TEST(SubFolderLister, RootWithOrWithoutFinalSeparator)
{
    Tree tree;
    tree.folder("G/A");
    std::vector<scan::Path> plain, slashed;
    scan::listSubFolders(tree.root(), plain);
    scan::listSubFolders(tree.root().native() + "/", slashed);
    EXPECT_EQ(plain, slashed);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1].native(), tree.root().native() + "/G/A"); // no doubled or final "/"
}

TEST(SubFolderLister, EmptyMissingAndFileRootsGiveNothing)
{
    Tree tree;
    tree.file("only-a-file.mp3", 5);
    EXPECT_TRUE(subFolders(tree, tree.root()).empty());
    EXPECT_TRUE(subFolders(tree, tree.path("missing")).empty());
    EXPECT_TRUE(subFolders(tree, tree.path("only-a-file.mp3")).empty());
}

TEST(SubFolderLister, AppendsToTheCallersList)
{
    Tree tree;
    tree.folder("X");
    std::vector<scan::Path> folders{"earlier"};
    scan::listSubFolders(tree.root(), folders);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], scan::Path("earlier"));
    // The walk that hands on each folder's files, into an empty list and into one already filled.
    tree.file("Y/a.mp3", 1);
    std::vector<scan::ListedFolder> listed;
    scan::listSubFolders(tree.root(), listed);
    scan::listSubFolders(tree.root(), listed);
    ASSERT_EQ(listed.size(), 4u);
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i].path, tree.path(i % 2 == 0 ? "X" : "Y").native()) << i;
    EXPECT_EQ(listed[3].files.files(scan::ChoosableKind::Mp3).size(), 1u);
}

TEST(SubFolderLister, HiddenFoldersAndNamesThatAreNotUtf8)
{
    Tree tree;
    tree.folder(".hidden/inner");
    const std::string latin1 = "Caf\xe9"; // not valid UTF-8
    tree.folder(latin1 + "/Album");
    const Names listed = subFolders(tree, tree.root());
    EXPECT_EQ(listed, (Names{".hidden", ".hidden/inner", latin1, latin1 + "/Album"}));
    // The native bytes survive, so the folder can still be read.
    tree.file(latin1 + "/Album/x.mp3", 3 * kMB);
    EXPECT_EQ(scan::readFolderFiles(tree.path(latin1 + "/Album")).visibleBytes, 3 * kMB);
}

TEST(SubFolderLister, FollowsFolderLinksButEntersNoFolderTwice)
{
    Tree tree;
    Tree outside;
    outside.folder("Album/CD1");
    tree.folder("Group/Real/Disc");
    tree.link("Group/Outside", outside.root());
    tree.link("Group/Real/Disc/up", tree.path("Group")); // a loop
    tree.link("Group/Same", tree.path("Group/Real"));   // a second way into Real
    tree.link("Group/Root", tree.root());              // a way back to the root
    tree.link("Group/Broken", tree.path("nowhere"));
    EXPECT_EQ(subFolders(tree, tree.root()),
              (Names{"Group", "Group/Outside", "Group/Outside/Album", "Group/Outside/Album/CD1",
                     "Group/Real", "Group/Real/Disc"}));
}

TEST(SubFolderLister, EntersNoFolderTwiceInALargeWalk)
{
    // Enough folders that what remembers them grows several times before the links are entered:
    // a link to each of them, and one back to the root, adds nothing.
    Tree tree;
    Names expected;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", i);
        tree.folder(name);
        expected.emplace_back(name);
    }
    for (int i = 0; i < 300; i += 7) {
        char name[16], target[16];
        std::snprintf(name, sizeof name, "z%03d", i);
        std::snprintf(target, sizeof target, "f%03d", i);
        tree.link(name, tree.path(target));
    }
    tree.link("f299/back", tree.root());
    EXPECT_EQ(subFolders(tree, tree.root()), expected);
}

TEST(SubFolderLister, RealPathWinsOverLinksMetFirst)
{
    // Links that sort before their targets, as a collector's favourites folder does.
    Tree outside;
    outside.folder("Live/CD1");
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> links; // link, target below the tree
        Names expected;
    } cases[] = {
        {"favourite before the real album",
         {{"AAA_Favourites/best album", "Pink Floyd/The Wall"}},
         {"AAA_Favourites", "Pink Floyd", "Pink Floyd/The Wall", "Pink Floyd/The Wall/CD2"}},
        {"link to a group above its albums",
         {{"AAA/group", "Pink Floyd"}},
         {"AAA", "Pink Floyd", "Pink Floyd/The Wall", "Pink Floyd/The Wall/CD2"}},
        {"a folder only links reach keeps the first link's path, at the link's place",
         {{"AAA/first", "@outside"}, {"Pink Floyd/second", "@outside"}},
         {"AAA", "AAA/first", "AAA/first/Live", "AAA/first/Live/CD1", "Pink Floyd", "Pink Floyd/The Wall",
          "Pink Floyd/The Wall/CD2"}},
        {"a link inside a link's folder to a real folder",
         {{"AAA/outer", "@outside"}, {"@outside/Live/back", "Pink Floyd/The Wall"}},
         {"AAA", "AAA/outer", "AAA/outer/Live", "AAA/outer/Live/CD1", "Pink Floyd", "Pink Floyd/The Wall",
          "Pink Floyd/The Wall/CD2"}},
    };
    for (const auto &c : cases) {
        Tree tree;
        tree.folder("Pink Floyd/The Wall/CD2");
        const auto target = [&](const std::string &name) {
            return name.starts_with("@outside") ? outside.root() / name.substr(std::min<std::size_t>(9, name.size()))
                                                : tree.path(name);
        };
        for (const auto &[link, to] : c.links) {
            if (link.starts_with("@outside"))
                std::filesystem::create_directory_symlink(target(to), target(link));
            else
                tree.link(link, target(to));
        }
        EXPECT_EQ(subFolders(tree, tree.root()), c.expected) << c.name;
        for (const auto &[link, to] : c.links)
            if (link.starts_with("@outside"))
                std::filesystem::remove(target(link));
    }
}

TEST(SubFolderLister, WhatLinksLeadToComesAtTheLinksPlace)
{
    // Links between real folders, and one inside a linked folder to another folder outside:
    // all is found after the real walk, and each goes back to where its link stands.
    Tree outside, further;
    outside.file("Live/CD1/c.avi", 1);
    further.file("X/x.avi", 1);
    // Before CD1 in walk order, but entered after it.
    std::filesystem::create_directory_symlink(further.root(), outside.path("Live/A_more"));
    Tree tree;
    tree.file("A/a1/a.avi", 1);
    tree.link("M", outside.root());
    tree.file("Z/z1/z.avi", 1);
    tree.link("ZZ", further.path("X"));
    tree.file("zzz.avi", 1);
    EXPECT_EQ(subFolders(tree, tree.root()), (Names{"A", "A/a1", "M", "M/Live", "M/Live/A_more", "M/Live/A_more/X",
                                                    "M/Live/CD1", "Z", "Z/z1"}));
    EXPECT_EQ(files(tree, tree.root()),
              (Names{"A/a1/a.avi", "M/Live/A_more/X/x.avi", "M/Live/CD1/c.avi", "Z/z1/z.avi", "zzz.avi"}));
}

TEST(SubFolderLister, UnreadableFolderIsListedButNotEntered)
{
    // Root may read any folder: the check runs as an unprivileged user in a child process.
    Tree tree;
    tree.folder("A/Locked/Inside");
    tree.folder("B");
    ::chmod(tree.root().c_str(), 0755);
    ::chmod(tree.path("A").c_str(), 0755);
    ::chmod(tree.path("A/Locked").c_str(), 0);
    const auto walkAsNobody = [&tree] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const bool ok = subFolders(tree, tree.root()) == Names{"A", "A/Locked", "B"} &&
                        folderSize(tree.path("A/Locked")) == "0";
        ::_exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(walkAsNobody(),
        ::testing::ExitedWithCode(0), "");
    ::chmod(tree.path("A/Locked").c_str(), 0755);
}

TEST(SubFolderLister, LetsEventsBeHandledBeforeEachEntry)
{
    Tree tree;
    tree.file("G/A/1.mp3", 1);
    tree.file("G/A/2.mp3", 1);
    tree.file("G/B/1.mp3", 1);
    tree.file("top.txt", 1);
    // Entries: G, top.txt, A, B, and three files.
    CountingObserver observer;
    std::vector<scan::Path> folders;
    scan::listSubFolders(tree.root(), folders, &observer);
    EXPECT_EQ(observer.calls, 7);
    CountingObserver fileObserver;
    std::vector<scan::Path> found;
    scan::listFiles(tree.root(), found, &fileObserver);
    EXPECT_EQ(fileObserver.calls, 7);
}

TEST(FileLister, FilesOfASubFolderComeAtItsPlace)
{
    Tree tree;
    tree.file("a.avi", 1);
    tree.file("M/x.mkv", 1);
    tree.file("M/N/y.mp4", 1);
    tree.file("z.avi", 1);
    tree.file(".hidden.avi", 1);
    EXPECT_EQ(files(tree, tree.root()), (Names{".hidden.avi", "a.avi", "M/N/y.mp4", "M/x.mkv", "z.avi"}));
}

TEST(FileLister, SkipsOnlyTheExactDbExtension)
{
    Tree tree;
    // The extension starts at the last dot: "my.photos.db" is skipped, "my.db.avi" is not.
    for (const char *name : {"Thumbs.db", "PHOTO.DB", "x.Db", ".db", "a.db.avi", "db", "a.dbx", "b.db", "my.photos.db"})
        tree.file(name, 1);
    EXPECT_EQ(files(tree, tree.root()), (Names{"a.db.avi", "a.dbx", "db", "PHOTO.DB", "x.Db"}));
}

TEST(FileLister, OnlyRegularFilesThroughLinksToo)
{
    Tree tree;
    tree.file("real.avi", 1);
    std::filesystem::create_symlink(tree.path("real.avi"), tree.path("link.avi"));
    std::filesystem::create_symlink(tree.path("gone.avi"), tree.path("dangling.avi"));
    ASSERT_EQ(::mkfifo(tree.path("pipe.avi").c_str(), 0644), 0);
    EXPECT_EQ(files(tree, tree.root()), (Names{"link.avi", "real.avi"}));
}

TEST(FileLister, LinkLoopEnds)
{
    Tree tree;
    tree.file("A/clip.avi", 1);
    tree.link("A/again", tree.path("A"));
    tree.link("A/root", tree.root());
    EXPECT_EQ(files(tree, tree.root()), (Names{"A/clip.avi"}));
}

TEST_F(RussianLocale, SizeTextCutsToOneDecimal)
{
    const struct {
        std::uint64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0"},
        {1, "0,0"},
        {kMB, "1"},
        {kMB + kMB / 2, "1,5"},
        {10 * kMB, "10"},
        {12 * kMB + kMB / 20, "12,0"}, // 12.05: cut, not rounded
        {kMB - 1, "0,9"},
        {10 * kMB + kMB / 10 + 1, "10,1"},
        {(std::uint64_t(1) << 42) + 1, "4194304,0"}, // beyond 32 bits
    };
    for (const auto &c : cases)
        EXPECT_EQ(scan::sizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(SizeText, SeparatorFollowsTheLocale)
{
    const testsupport::LocalePin english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(scan::sizeText(kMB + kMB / 2), "1.5");
}

TEST_F(RussianLocale, FolderSizeCountsOnlyVisibleFilesDirectlyInside)
{
    Tree tree;
    tree.file("Album/01.mp3", kMB);
    tree.file("Album/02.mp3", kMB / 2);
    tree.file("Album/.hidden", 5 * kMB);
    tree.file("Album/CD1/big.mp3", 50 * kMB);
    tree.file("Album/.cache/big.mp3", 50 * kMB);
    std::filesystem::create_symlink(tree.path("Album/01.mp3"), tree.path("Album/again.mp3"));
    std::filesystem::create_symlink(tree.path("gone.mp3"), tree.path("Album/dangling.mp3"));
    std::filesystem::create_symlink(tree.path("Album/CD1"), tree.path("Album/folderlink"));
    EXPECT_EQ(folderSize(tree.path("Album")), "2,5"); // a link to a file counts as that file
    EXPECT_EQ(folderSize(tree.path("Album").native() + "/"), "2,5");
    EXPECT_EQ(folderSize(tree.path("Album/CD1")), "50");
    // The same read keeps the first MP3 file in name order: no folder, no dangling link.
    const auto names = [&](const std::string &folder) {
        Names found;
        const scan::FolderFiles read = scan::readFolderFiles(tree.path(folder));
        for (const scan::ListedFile &file : read.files(scan::ChoosableKind::Mp3))
            found.push_back(std::string(file.name));
        return found;
    };
    EXPECT_EQ(names("Album"), Names{"01.mp3"});
    tree.folder("Links/a.mp3");
    std::filesystem::create_symlink(tree.path("gone.mp3"), tree.path("Links/b.mp3"));
    std::filesystem::create_symlink(tree.path("Album/CD1"), tree.path("Links/c.mp3"));
    std::filesystem::create_symlink(tree.path("Album/02.mp3"), tree.path("Links/d.mp3"));
    EXPECT_EQ(names("Links"), Names{"d.mp3"});
}

TEST_F(RussianLocale, FolderWithOnlySubFoldersOrMissingIsZero)
{
    Tree tree;
    tree.file("Group/Album/a.mp3", 100 * kMB);
    EXPECT_EQ(folderSize(tree.path("Group")), "0");
    EXPECT_EQ(folderSize(tree.path("missing")), "0");
}

TEST(PathText, RoundTripsValidNames)
{
    const scan::Path path("/music/Группа/Альбом & <\"'>");
    EXPECT_EQ(scan::pathText(path), QString::fromUtf8("/music/Группа/Альбом & <\"'>"));
    EXPECT_EQ(scan::nativePath(scan::pathText(path)), path);
}

// Both walks count the folders they could not read, the root included, and name the first in
// walk order: a link is entered after the real folders, but its place comes first here.
TEST(FolderListers, CountTheFoldersTheyCouldNotRead)
{
    Tree tree;
    tree.file("root/B/b.txt", 1);
    tree.file("root/B/Locked/x.txt", 1);
    tree.folder("root/Locked too");
    tree.folder("outside/Locked");
    tree.link("root/A link", tree.path("outside/Locked"));
    ASSERT_TRUE(testsupport::giveToCheckingUser(QString::fromStdString(tree.root().native())));
    const char *const locked[] = {"root/B/Locked", "root/Locked too", "outside/Locked"};
    for (const char *folder : locked)
        ASSERT_EQ(::chmod(tree.path(folder).c_str(), 0), 0);
    const struct {
        const char *name;
        std::string root;
        int count;
        std::string first;
    } cases[] = {
        {"collection", "root", 3, "root/A link"},
        {"locked root", "root/Locked too", 1, "root/Locked too"},
        {"a folder that is not there", "root/none", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scan::UnreadFolders viaFiles, viaFolders;
        std::vector<scan::Path> files;
        std::vector<scan::ListedFolder> folders;
        {
            testsupport::FileAccessAsNobody asNobody;
            ASSERT_TRUE(asNobody.holds());
            scan::listFiles(tree.path(c.root), files, nullptr, nullptr, &viaFiles);
            scan::listSubFolders(tree.path(c.root), folders, nullptr, nullptr, 0, &viaFolders);
        }
        for (const scan::UnreadFolders *unread : {&viaFiles, &viaFolders}) {
            EXPECT_EQ(unread->count, c.count);
            EXPECT_EQ(unread->first, c.count > 0 ? tree.path(c.first) : scan::Path());
            EXPECT_EQ(unread->firstError, c.count > 0 ? EACCES : 0);
        }
    }
    for (const char *folder : locked)
        ::chmod(tree.path(folder).c_str(), 0755);
}

TEST(ArgumentText, EveryByteComesBackAsItWas)
{
    const struct {
        std::string bytes;
        QString text; // as nameText would show the whole, "" where it only needs to come back
    } cases[] = {
        {"/music/Группа", QStringLiteral("/music/Группа")},
        {"/old/\xCA\xE8\xED\xEE", QStringLiteral("/old/Кино")},       // Windows-1251
        {"/mixed/Кино/\xCA\xE8\xED\xEE", QString()},                   // UTF-8 and Windows-1251 in one path
        {"/cut/\xD0", QString()},                                       // a sequence cut short
        {"/overlong/\xC0\xAF", QString()},                              // "/" written the long way
        {"/surrogate/\xED\xA0\x80", QString()},                         // a surrogate written as UTF-8
        {"/escape-like/\xED\xB2\x80", QString()},                       // what an escaped byte would be in UTF-8
        {"\xFF\xFE", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString text = scan::argumentText(c.bytes);
        EXPECT_EQ(scan::nativePath(text).native(), c.bytes);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(scan::pathText(scan::nativePath(text)), c.text);
        }
    }
}
