#include "scan/FolderListers.h"

#include "core/Locale.h"
#include "core/Progress.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <queue>
#include <set>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scan {
namespace {

constexpr std::uint64_t kMegabyte = 1048576;

// Opens a folder for reading its entries. O_NOATIME keeps the collection's access times as
// they were; the kernel refuses it on folders of other owners, so fall back without it.
int openFolder(const Path &folder)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = ::open(folder.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(folder.c_str(), flags);
    return fd;
}

// One folder opened for reading; closes itself.
class FolderReader {
public:
    explicit FolderReader(const Path &folder)
    {
        const int fd = openFolder(folder);
        if (fd < 0)
            return;
        dir_ = ::fdopendir(fd);
        if (!dir_)
            ::close(fd);
    }
    ~FolderReader()
    {
        if (dir_)
            ::closedir(dir_);
    }
    FolderReader(const FolderReader &) = delete;
    FolderReader &operator=(const FolderReader &) = delete;

    bool isOpen() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    // The next entry other than "." and "..", or null at the end (or on a read error).
    const dirent *next()
    {
        while (const dirent *entry = ::readdir(dir_)) {
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            return entry;
        }
        return nullptr;
    }

private:
    DIR *dir_ = nullptr;
};

enum class Kind { Folder, File, Other };

struct Identity {
    dev_t device;
    ino_t inode;
    friend auto operator<=>(const Identity &, const Identity &) = default;
};

struct Entry {
    std::string name;
    QString sortKey; // case-folded name
    Kind kind = Kind::Other;
    bool link = false; // a symbolic link (to what `kind` says)
    Identity identity{};
};

// What an entry is, following symbolic links. Folders are looked at closer for their identity,
// links and file systems that do not give the entry type for what they point at.
Kind kindOf(int dirFd, const dirent &entry, Identity &identity, bool &link)
{
    const unsigned char type = entry.d_type;
    link = type == DT_LNK;
    if (type == DT_REG)
        return Kind::File;
    if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN)
        return Kind::Other;
    struct stat info;
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::Other;
        link = S_ISLNK(info.st_mode);
    }
    if (::fstatat(dirFd, entry.d_name, &info, 0) != 0)
        return Kind::Other; // vanished, or a dangling link
    if (S_ISDIR(info.st_mode)) {
        identity = {info.st_dev, info.st_ino};
        return Kind::Folder;
    }
    return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

// The entries of one folder in name order, read and closed before any of them is walked, so
// a deep walk holds one folder open at a time. With foldersOnly, other entries are only
// counted in `others`: their order does not matter to the sub-folder lister.
std::vector<Entry> readEntries(const Path &folder, bool foldersOnly, int &others)
{
    std::vector<Entry> entries;
    others = 0;
    FolderReader reader(folder);
    if (!reader.isOpen())
        return entries;
    while (const dirent *raw = reader.next()) {
        Entry entry;
        entry.kind = kindOf(reader.fd(), *raw, entry.identity, entry.link);
        if (foldersOnly && entry.kind != Kind::Folder) {
            ++others;
            continue;
        }
        entry.name = raw->d_name;
        entry.sortKey = QString::fromUtf8(entry.name).toCaseFolded();
        entries.push_back(std::move(entry));
    }
    // The folded names are made once per entry, not once per comparison as in comesBefore.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int byFolded = QString::compare(a.sortKey, b.sortKey, Qt::CaseSensitive);
        return byFolded != 0 ? byFolded < 0 : a.name < b.name;
    });
    return entries;
}

// A folder can be reached by its real path and through links to it (or to a folder above it).
// It is listed once, under its real path when it has one: the walk first goes through real
// folders only and puts links to folders aside; then it enters the links, earliest in walk order
// first, each only when its folder has not been entered yet (which also ends link loops). What a
// link leads to is listed at the link's place, as if the link had been entered when it was met.
class Walker {
public:
    Walker(bool wantFolders, std::vector<Path> &out, ProgressObserver *events)
        : wantFolders_(wantFolders), out_(out), events_(events)
    {
    }

    void walk(const Path &root)
    {
        struct stat info;
        if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return;
        visited_.insert({info.st_dev, info.st_ino});
        walkFolder(root, {});
        bool linksEntered = false;
        while (!links_.empty()) {
            // The earliest link in walk order; links met meanwhile come later than it.
            const Link link = links_.top();
            links_.pop();
            if (!visited_.insert(link.identity).second)
                continue;
            linksEntered = true;
            if (wantFolders_)
                found_.push_back({link.place, link.path});
            walkFolder(link.path, link.place);
        }
        if (linksEntered)
            std::stable_sort(found_.begin(), found_.end(), [](const Found &a, const Found &b) { return a.place < b.place; });
        out_.reserve(out_.size() + found_.size());
        for (Found &found : found_)
            out_.push_back(std::move(found.path));
    }

private:
    // Where an entry stands in the walk: the positions of it and its folders among their
    // siblings; depth-first order is the order of these.
    using Place = std::vector<std::uint32_t>;
    struct Found {
        Place place;
        Path path;
    };
    struct Link {
        Place place;
        Path path;
        Identity identity;
        // The queue's top is its greatest element: the one that comes first must be greatest.
        friend bool operator<(const Link &a, const Link &b) { return b.place < a.place; }
    };

    void walkFolder(const Path &folder, const Place &place)
    {
        int others = 0;
        std::vector<Entry> entries = readEntries(folder, wantFolders_, others);
        for (int i = 0; i < others && events_; ++i)
            events_->processEvents();
        Place childPlace = place;
        childPlace.push_back(0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Entry &entry = entries[i];
            childPlace.back() = static_cast<std::uint32_t>(i);
            if (events_)
                events_->processEvents();
            if (entry.kind == Kind::Folder) {
                Path child = folder / entry.name;
                if (entry.link) {
                    links_.push({childPlace, std::move(child), entry.identity});
                    continue;
                }
                if (!visited_.insert(entry.identity).second)
                    continue;
                if (wantFolders_)
                    found_.push_back({childPlace, child});
                walkFolder(child, childPlace);
            } else if (!wantFolders_ && entry.kind == Kind::File && !hasDbExtension(entry.name)) {
                found_.push_back({childPlace, folder / entry.name});
            }
        }
    }

    static bool hasDbExtension(const std::string &name)
    {
        const auto dot = name.rfind('.');
        return dot != std::string::npos && name.compare(dot, std::string::npos, ".db") == 0;
    }

    bool wantFolders_;
    std::vector<Path> &out_;
    ProgressObserver *events_;
    std::set<Identity> visited_;
    std::vector<Found> found_;
    std::priority_queue<Link> links_;
};

} // namespace

void listSubFolders(const Path &root, std::vector<Path> &folders, ProgressObserver *events)
{
    Walker(true, folders, events).walk(root);
}

void listFiles(const Path &root, std::vector<Path> &files, ProgressObserver *events)
{
    Walker(false, files, events).walk(root);
}

bool comesBefore(const std::string &a, const std::string &b)
{
    const int byFolded = QString::compare(QString::fromUtf8(a).toCaseFolded(), QString::fromUtf8(b).toCaseFolded(),
                                          Qt::CaseSensitive);
    return byFolded != 0 ? byFolded < 0 : a < b;
}

FolderFiles readFolderFiles(const Path &folder)
{
    FolderFiles files;
    FolderReader reader(folder);
    if (!reader.isOpen())
        return files;
    while (const dirent *entry = reader.next()) {
        if (entry->d_type == DT_DIR)
            continue;
        struct stat info;
        if (::fstatat(reader.fd(), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue; // vanished, a dangling link, or no file
        files.names.emplace_back(entry->d_name);
        if (entry->d_name[0] != '.')
            files.visibleBytes += static_cast<std::uint64_t>(info.st_size);
    }
    return files;
}

std::uint64_t folderBytes(const Path &folder)
{
    return readFolderFiles(folder).visibleBytes;
}

QString sizeText(std::uint64_t bytes)
{
    // Whole numbers, so the cut decimal is exact however large the folder.
    QString text = QString::number(bytes / kMegabyte);
    const std::uint64_t rest = bytes % kMegabyte;
    if (rest != 0) {
        text += locale::decimalSeparator();
        text += QChar(u'0' + static_cast<char16_t>(rest * 10 / kMegabyte));
    }
    return text;
}

QString folderSizeText(const Path &folder)
{
    return sizeText(folderBytes(folder));
}

QString pathText(const Path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

Path nativePath(const QString &text)
{
    return Path(QFile::encodeName(text).toStdString());
}

} // namespace scan
