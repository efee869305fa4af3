#include "scan/FolderListers.h"

#include "core/Codepage.h"
#include "core/Errors.h"
#include "core/Locale.h"
#include "core/text/Utf.h"
#include "core/Progress.h"
#include "core/platform/Files.h"
#include "scan/ReadAhead.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <queue>
#include <string>
#include <utility>

#include <fcntl.h>

namespace scan {
namespace {

constexpr std::uint64_t kMegabyte = 1048576;

// UTF-16 text compared by code point: units from U+E000 on come after the surrogates that make
// up the characters beyond U+FFFF, where plain unit order puts them before.
int inCodePointOrder(char16_t unit)
{
    return unit >= 0xE000 ? unit - 0x800 : unit >= 0xD800 ? unit + 0x2000 : unit;
}

int compareByCodePoint(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i)
        if (a[i] != b[i])
            return inCodePointOrder(a[i].unicode()) < inCodePointOrder(b[i].unicode()) ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

enum class Want { Folders, FoldersWithFiles, Files };

// The folders a walk has entered: open addressing in one array, as a node per folder (a set's)
// costs an allocation and a cache miss for each. No file has inode 0 on Linux, so it marks a free
// slot; should a file system give it all the same, such folders are kept aside.
class IdentitySet {
public:
    // Whether `identity` was not in the set yet.
    bool insert(const FolderIdentity &identity)
    {
        if (identity.inode == 0) {
            if (std::find(zeroInodes_.begin(), zeroInodes_.end(), identity) != zeroInodes_.end())
                return false;
            zeroInodes_.push_back(identity);
            return true;
        }
        // At most three quarters full, so that a probe stays short.
        if ((count_ + 1) * 4 > slots_.size() * 3)
            grow();
        if (place(slots_, identity)) {
            ++count_;
            return true;
        }
        return false;
    }

private:
    static std::size_t hashOf(const FolderIdentity &identity)
    {
        // Inodes of one device are mostly dense; the device is mixed in for bind mounts and links
        // to other disks, and the product spreads both over the high bits taken.
        const auto key = static_cast<std::uint64_t>(identity.inode)
                         ^ (static_cast<std::uint64_t>(identity.device) * 0xC2B2AE3D27D4EB4FULL);
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20);
    }

    static bool place(std::vector<FolderIdentity> &table, const FolderIdentity &identity)
    {
        const std::size_t mask = table.size() - 1;
        for (std::size_t i = hashOf(identity) & mask;; i = (i + 1) & mask) {
            if (table[i].inode == 0) {
                table[i] = identity;
                return true;
            }
            if (table[i] == identity)
                return false;
        }
    }

    void grow()
    {
        std::vector<FolderIdentity> larger(slots_.empty() ? 64 : slots_.size() * 2);
        for (const FolderIdentity &slot : slots_)
            if (slot.inode != 0)
                place(larger, slot);
        slots_ = std::move(larger);
    }

    std::vector<FolderIdentity> slots_;
    std::size_t count_ = 0;
    std::vector<FolderIdentity> zeroInodes_;
};

// A folder can be reached by its real path and through links to it (or to a folder above it).
// It is listed once, under its real path when it has one: the walk first goes through real
// folders only and puts links to folders aside; then it enters the links, earliest in walk order
// first, each only when its folder has not been entered yet (which also ends link loops). What a
// link leads to is listed at the link's place, as if the link had been entered when it was met.
//
// Each folder is read once (listFolderAt), relative to the descriptor of the folder above it,
// which stays open while what it holds is walked: a name is looked up in its folder, not the
// whole path again. Descriptors are held for the first kHeldLevels levels of a walk only, so a
// deep tree cannot use up the process's descriptors; below them a folder is opened by its path
// from the deepest folder held (or, when the read-ahead handed a listing over, from the nearest
// one above it that is held). A path of any length is reached that way.
constexpr std::size_t kHeldLevels = 8;

class Walker {
public:
    Walker(Want want, core::ProgressObserver *events, ReadAhead *readAhead = nullptr, int endOnStopAt = 0,
           UnreadFolders *unread = nullptr)
        : want_(want), events_(events), readAhead_(readAhead), endOnStopAt_(endOnStopAt), unread_(unread)
    {
    }

    void walk(const Path &root)
    {
        core::platform::Descriptor topDescriptor;
        FolderListing top = read(root.native(), {}, topDescriptor);
        if (!top.isFolder)
            return;
        visited_.insert(top.identity);
        // Below a root on most local disks a folder's entry says what it is: no look at it.
        if (topDescriptor && entryInodesIdentifyFolders(topDescriptor.get()))
            entryInodesOn_ = top.identity.device;
        if (readAhead_)
            readAhead_->entryInodesIdentifyFoldersOn(entryInodesOn_);
        walkFolder(root.native(), {}, std::move(top), std::move(topDescriptor));
        // What links lead to may be anywhere.
        entryInodesOn_.reset();
        if (readAhead_)
            readAhead_->entryInodesIdentifyFoldersOn(entryInodesOn_);
        realFound_ = found_.size();
        enteringLinks_ = true;
        while (!links_.empty() && !ended_) {
            // The earliest link in walk order; links met meanwhile come later than it.
            const Link link = links_.top();
            links_.pop();
            if (!visited_.insert(link.identity))
                continue;
            anchor_ = link.anchor;
            core::platform::Descriptor descriptor;
            FolderListing listing = read(link.path, link.place, descriptor);
            found(link.place, link.path, listing);
            walkFolder(link.path, link.place, std::move(listing), std::move(descriptor));
        }
        if (found_.size() > realFound_)
            putInWalkOrder();
    }

    void takeFolders(std::vector<Path> &out)
    {
        out.reserve(out.size() + found_.size());
        for (ListedFolder &found : found_)
            out.emplace_back(std::move(found.path));
        found_ = {};
    }
    // The found list itself where the caller's is empty: at 100,000 albums a second list would
    // double what the walk holds at its end.
    void takeFolders(std::vector<ListedFolder> &out)
    {
        if (out.empty()) {
            out = std::move(found_);
        } else {
            out.reserve(out.size() + found_.size());
            std::move(found_.begin(), found_.end(), std::back_inserter(out));
        }
        found_ = {};
    }

private:
    // Where an entry stands in the walk: the positions of it and its folders among their
    // siblings; depth-first order is the order of these.
    using WalkPosition = ReadAhead::WalkPosition;
    struct Link {
        WalkPosition place;
        std::string path;
        FolderIdentity identity;
        std::size_t anchor; // how many real folders (or files) come before it in walk order
        // The queue's top is its greatest element: the one that comes first must be greatest.
        friend bool operator<(const Link &a, const Link &b) { return b.place < a.place; }
    };
    // A descriptor held open for a folder being walked, and the length of its path.
    struct Held {
        int descriptor;
        std::size_t pathLength;
    };

    // Paths are kept as their bytes: a std::filesystem::path holds a part per name, so one per
    // level of a deep tree would cost the square of its depth.
    // Reads `folder`, relative to the deepest folder held above it; `descriptor` gets the folder's
    // own when it is to be held.
    FolderListing read(const std::string &folder, const WalkPosition &place, core::platform::Descriptor &descriptor,
                       const FolderIdentity *known = nullptr)
    {
        int at = AT_FDCWD;
        const char *name = folder.c_str();
        if (!held_.empty()) {
            at = held_.back().descriptor;
            name += held_.back().pathLength;
            while (*name == '/')
                ++name;
        }
        struct Read {
            int at;
            const char *name;
            const std::string &folder;
            core::platform::Descriptor *keep;
            const FolderIdentity *known;
        } const read{at, name, folder, held_.size() < kHeldLevels ? &descriptor : nullptr, known};
        // Two pointers' worth: a std::function holds that much without an allocation.
        const auto readItself = [this, &read] {
            return listFolderAt(read.at, read.name, read.folder, detail(), &ends_, read.keep, read.known);
        };
        if (!readAhead_)
            return readItself();
        return readAhead_->listFolder(folder, detail(), &place, readItself, known);
    }

    ListingDetail detail() const
    {
        return want_ == Want::FoldersWithFiles ? ListingDetail::KindsAndSizes : ListingDetail::Kinds;
    }

    void found(const WalkPosition &place, const std::string &folder, const FolderListing &listing)
    {
        if (want_ == Want::Files)
            return;
        deepEnough_ = deepEnough_ || (endOnStopAt_ > 0 && place.size() >= std::size_t(endOnStopAt_));
        ListedFolder &added = found_.emplace_back(ListedFolder{folder, {}});
        noteFoundAt(place);
        if (want_ == Want::FoldersWithFiles)
            added.files = filesOf(listing);
    }

    // The real folders are found in walk order and need no place kept. What links led to is
    // found after them, and each knows how many real ones come before it: the same number as
    // came before the link that led there, since the real walk did not go through the link.
    void noteFoundAt(const WalkPosition &place)
    {
        if (!enteringLinks_)
            return;
        places_.push_back(place);
        anchors_.push_back(anchor_);
    }

    // Each thing a link led to goes to its place among the real ones.
    void putInWalkOrder()
    {
        std::vector<std::size_t> order(found_.size() - realFound_);
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return places_[a] < places_[b]; });
        std::vector<ListedFolder> sorted;
        sorted.reserve(found_.size());
        std::size_t real = 0;
        for (const std::size_t i : order) {
            for (; real < anchors_[i]; ++real)
                sorted.push_back(std::move(found_[real]));
            sorted.push_back(std::move(found_[realFound_ + i]));
        }
        for (; real < realFound_; ++real)
            sorted.push_back(std::move(found_[real]));
        found_ = std::move(sorted);
        places_ = {};
        anchors_ = {};
    }


    void walkFolder(const std::string &folder, const WalkPosition &place, FolderListing listing,
                    core::platform::Descriptor descriptor)
    {
        // What this folder holds is opened relative to it while it is walked.
        struct HeldHere {
            std::vector<Held> *held;
            ~HeldHere()
            {
                if (held)
                    held->pop_back();
            }
        } heldHere{nullptr};
        if (descriptor) {
            held_.push_back({descriptor.get(), folder.size()});
            heldHere.held = &held_;
        }
        if (events_)
            events_->folderRead(++foldersSeen_, folder);
        if (unread_ && listing.isFolder && !listing.readable)
            noteUnread(folder, place, listing.error != 0 ? listing.error : EIO);
        // This level's buffers, reused from folder to folder (a deque does not move them while
        // deeper levels are added).
        if (levels_.size() <= place.size())
            levels_.resize(place.size() + 1);
        Level &level = levels_[place.size()];
        // The sub-folder lister has no use for the order of what is not a folder: such entries
        // are only counted.
        std::vector<const FolderEntry *> &entries = level.order;
        walkOrder(listing, want_ == Want::Files, entries);
        for (std::size_t i = entries.size(); i < listing.entries.size() && events_; ++i)
            events_->processEvents();
        if (stopSeen())
            return;

        WalkPosition &childPlace = level.childPlace;
        childPlace = place;
        childPlace.push_back(0);
        // One path for every entry of the folder, as std::filesystem::path's "/" joins them.
        std::string &child = level.child;
        child = folder;
        if (!folder.empty() && folder.back() != '/')
            child += '/';
        const std::size_t childStart = child.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const FolderEntry &entry = *entries[i];
            childPlace.back() = static_cast<std::uint32_t>(i);
            if (events_)
                events_->processEvents();
            if (stopSeen())
                return;
            if (entry.kind == EntryKind::Folder) {
                child.resize(childStart);
                child += entry.name;
                if (entry.link) {
                    links_.push({childPlace, child, entry.identity, enteringLinks_ ? anchor_ : found_.size()});
                    continue;
                }
                core::platform::Descriptor descriptor;
                // A folder whose type was not given was looked at already.
                FolderIdentity identity = entry.identity;
                if (identity == FolderIdentity{} && entryInodesOn_)
                    identity = {*entryInodesOn_, static_cast<ino_t>(entry.inode)};
                FolderListing inside =
                    read(child, childPlace, descriptor, identity == FolderIdentity{} ? nullptr : &identity);
                if (!inside.isFolder || !visited_.insert(inside.identity))
                    continue; // vanished meanwhile, or a folder entered already (a bind mount)
                found(childPlace, child, inside);
                walkFolder(child, childPlace, std::move(inside), std::move(descriptor));
                if (ended_)
                    return;
            } else if (want_ == Want::Files && entry.kind == EntryKind::File && !hasDbExtension(entry.name)) {
                child.resize(childStart);
                child += entry.name;
                found_.push_back({child, {}});
                noteFoundAt(childPlace);
            }
        }
    }

    // Links are entered after the real folders, so the first in walk order is the one with the
    // earliest place, not the first met.
    void noteUnread(const std::string &folder, const WalkPosition &place, int error)
    {
        if (unread_->count++ == 0 || place < firstUnreadPlace_) {
            unread_->first = folder;
            unread_->firstError = error;
            firstUnreadPlace_ = place;
        }
    }

    // A stop request ends the walk once it has found a folder endOnStopAt_ levels below the
    // root (never when 0); what was found so far stands.
    bool stopSeen()
    {
        ended_ = ended_ || (deepEnough_ && events_ && events_->stopRequested());
        return ended_;
    }

    Want want_;
    core::ProgressObserver *events_;
    ReadAhead *readAhead_;
    int endOnStopAt_;
    UnreadFolders *unread_;
    WalkPosition firstUnreadPlace_;
    bool deepEnough_ = false;
    int foldersSeen_ = 0;
    bool ended_ = false;
    IdentitySet visited_;
    std::vector<ListedFolder> found_;
    // From the first link entered on: where each folder (or file) found stands in the walk, and
    // how many of the real ones come before it.
    std::vector<WalkPosition> places_;
    std::vector<std::size_t> anchors_;
    bool enteringLinks_ = false;
    std::size_t realFound_ = 0;
    std::size_t anchor_ = 0;
    std::priority_queue<Link> links_;
    std::vector<Held> held_;
    // What walkFolder needs for a folder of each depth: the entries in walk order, the place and
    // the path of the entry at hand.
    struct Level {
        std::vector<const FolderEntry *> order;
        WalkPosition childPlace;
        std::string child;
    };
    std::deque<Level> levels_;
    ListingEnds ends_;
    // The root's device, while the folders' entries give their identities (entryInodesIdentifyFolders).
    std::optional<dev_t> entryInodesOn_;
};

} // namespace

void listSubFolders(const Path &root, std::vector<Path> &folders, core::ProgressObserver *events)
{
    Walker walker(Want::Folders, events);
    walker.walk(root);
    walker.takeFolders(folders);
}

void listSubFolders(const Path &root, std::vector<ListedFolder> &folders, core::ProgressObserver *events,
                    ReadAhead *readAhead, int endOnStopAt, UnreadFolders *unread)
{
    Walker walker(Want::FoldersWithFiles, events, readAhead, endOnStopAt, unread);
    walker.walk(root);
    walker.takeFolders(folders);
}

void listFiles(const Path &root, std::vector<Path> &files, core::ProgressObserver *events, ReadAhead *readAhead,
               UnreadFolders *unread)
{
    Walker walker(Want::Files, events, readAhead, 0, unread);
    walker.walk(root);
    walker.takeFolders(files);
}

namespace {

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

QString asciiFolded(std::string_view name)
{
    QString folded(static_cast<qsizetype>(name.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < name.size(); ++i)
        folded[static_cast<qsizetype>(i)] = QLatin1Char(upperAscii(name[i]));
    return folded;
}

// The order of the folded forms of an ASCII name and of a name folded with foldedName, as
// compareByCodePoint gives it: ASCII units are their own code points.
int compareAsciiFolded(std::string_view ascii, QStringView folded)
{
    const std::size_t common = std::min(ascii.size(), static_cast<std::size_t>(folded.size()));
    for (std::size_t i = 0; i < common; ++i) {
        const int x = static_cast<unsigned char>(upperAscii(ascii[i]));
        const int y = inCodePointOrder(folded[static_cast<qsizetype>(i)].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    const auto length = static_cast<std::size_t>(folded.size());
    return ascii.size() == length ? 0 : ascii.size() < length ? -1 : 1;
}

} // namespace

bool isAscii(std::string_view name)
{
    // Eight bytes at a time: the walk asks this of nearly every name it sorts.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + sizeof bits <= name.size(); i += sizeof bits) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + i, sizeof word);
        bits |= word;
    }
    for (; i < name.size(); ++i)
        bits |= static_cast<unsigned char>(name[i]);
    return (bits & kHighBits) == 0;
}

bool comesBeforeAscii(std::string_view a, std::string_view b)
{
    // An ASCII name folds to its ASCII upper case, and is valid UTF-8, so its bytes break a tie.
    const std::size_t common = std::min(a.size(), b.size());
    // Equal bytes fold alike, so the common start is passed over eight bytes at a time: sibling
    // names often share most of theirs ("Group 0001", "Group 0002").
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= common; i += sizeof(std::uint64_t)) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y)
            break;
    }
    for (; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        if (const char x = upperAscii(a[i]), y = upperAscii(b[i]); x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

std::vector<const FolderEntry *> walkOrder(const FolderListing &listing, bool everyEntry)
{
    std::vector<const FolderEntry *> entries;
    walkOrder(listing, everyEntry, entries);
    return entries;
}

void walkOrder(const FolderListing &listing, bool everyEntry, std::vector<const FolderEntry *> &entries)
{
    entries.clear();
    std::size_t wanted = listing.entries.size();
    if (!everyEntry)
        wanted = static_cast<std::size_t>(std::count_if(listing.entries.begin(), listing.entries.end(),
                                                        [](const FolderEntry &entry) { return entry.kind == EntryKind::Folder; }));
    entries.reserve(wanted);
    std::size_t notAscii = 0;
    for (const FolderEntry &entry : listing.entries)
        if (everyEntry || entry.kind == EntryKind::Folder) {
            entries.push_back(&entry);
            notAscii += isAscii(entry.name) ? 0 : 1;
        }
    if (notAscii == 0) {
        // Most collections: no folded text at all.
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry *a, const FolderEntry *b) { return comesBeforeAscii(a->name, b->name); });
        return;
    }
    // Only the names that are not ASCII are folded, each once rather than at every comparison.
    struct Sorted {
        const FolderEntry *entry;
        const QString *folded; // null for an ASCII name
    };
    std::vector<QString> folded;
    folded.reserve(notAscii);
    std::vector<Sorted> sorted;
    sorted.reserve(entries.size());
    for (const FolderEntry *entry : entries) {
        const QString *key = nullptr;
        if (!isAscii(entry->name))
            key = &folded.emplace_back(foldedName(entry->name));
        sorted.push_back({entry, key});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Sorted &a, const Sorted &b) {
        const std::string_view x = a.entry->name, y = b.entry->name;
        if (!a.folded && !b.folded)
            return comesBeforeAscii(x, y);
        if (a.folded && b.folded)
            return comesBeforeFolded(*a.folded, x, *b.folded, y);
        // One of each: a tie of the folded forms (an "ı" against an "I") is rare enough to fold the
        // ASCII name for.
        const int byFolded = a.folded ? -compareAsciiFolded(y, *a.folded) : compareAsciiFolded(x, *b.folded);
        if (byFolded != 0)
            return byFolded < 0;
        return comesBeforeFolded(a.folded ? *a.folded : asciiFolded(x), x, b.folded ? *b.folded : asciiFolded(y), y);
    });
    for (std::size_t i = 0; i < sorted.size(); ++i)
        entries[i] = sorted[i].entry;
}

bool hasDbExtension(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot) == ".db";
}

bool comesBefore(std::string_view a, std::string_view b)
{
    return comesBeforeFolded(foldedName(a), a, foldedName(b), b);
}

QString foldedName(std::string_view name)
{
    // Character by character, as the file system's table of upper-case forms does: no letter
    // turns into two ("ß" stays), as it would with QString::toUpper.
    const QString text = nameText(name);
    QString folded;
    folded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        folded.append(QChar::fromUcs4(QChar::toUpper(c)));
    }
    return folded;
}

bool comesBeforeFolded(const QString &foldedA, std::string_view a, const QString &foldedB, std::string_view b)
{
    if (const int byFolded = compareByCodePoint(foldedA, foldedB); byFolded != 0)
        return byFolded < 0;
    // Valid UTF-8 is in code point order byte by byte.
    if (!core::text::utf::isValidUtf8(a) || !core::text::utf::isValidUtf8(b))
        if (const int byText = compareByCodePoint(nameText(a), nameText(b)); byText != 0)
            return byText < 0;
    return a < b;
}

QString sizeText(std::uint64_t bytes)
{
    return sizeText(bytes, core::locale::decimalSeparator());
}

QString sizeText(std::uint64_t bytes, QChar decimalSeparator)
{
    // Whole numbers, so the cut decimal is exact however large the folder.
    QString text = QString::number(bytes / kMegabyte);
    const std::uint64_t rest = bytes % kMegabyte;
    if (rest != 0) {
        text += decimalSeparator;
        text += QChar(u'0' + static_cast<char16_t>(rest * 10 / kMegabyte));
    }
    return text;
}

QString nameText(std::string_view name)
{
    if (core::text::utf::isValidUtf8(name))
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return core::fromCp1251(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
}

void throwReadFailure(const core::platform::ReadFailure &failure)
{
    throw core::CommandError(failure.folder() ? QStringLiteral("Не удаётся прочитать папку")
                                              : QStringLiteral("Не удаётся прочитать файл"),
                             pathText(failure.path()), core::systemErrorText(failure.error()));
}

QString pathText(const Path &path)
{
    return pathText(std::string_view(path.native()));
}

QString pathText(std::string_view native)
{
    if (core::text::utf::isValidUtf8(native))
        return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
    // Each name on its own: a collection on a UTF-8 disk may hold folders copied from an old one.
    QString text;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = native.find('/', begin);
        text += nameText(native.substr(begin, slash == std::string::npos ? slash : slash - begin));
        if (slash == std::string::npos)
            return text;
        text += u'/';
        begin = slash + 1;
    }
}

namespace {

constexpr char16_t kEscapedByte = 0xDC00; // plus the byte, from 0x80 on

bool isEscapedByte(QChar c)
{
    return c.unicode() >= kEscapedByte + 0x80 && c.unicode() <= kEscapedByte + 0xFF;
}

} // namespace

Path nativePath(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), isEscapedByte))
        return Path(QFile::encodeName(text).toStdString());
    std::string bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isEscapedByte(text[i]))
            continue;
        bytes += QFile::encodeName(text.mid(start, i - start)).toStdString();
        if (i < text.size())
            bytes += static_cast<char>(text[i].unicode() - kEscapedByte);
        start = i + 1;
    }
    return Path(bytes);
}

QString argumentText(std::string_view bytes)
{
    if (core::text::utf::isValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Byte by byte: the longest valid UTF-8 sequence at each place, else the byte escaped.
    QString text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0xC2 && lead <= 0xF4)
            length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead < 0x80 || (length > 1 && i + length <= bytes.size() && core::text::utf::isValidUtf8(bytes.substr(i, length)))) {
            text += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(length));
            i += length;
        } else {
            text += QChar(static_cast<char16_t>(kEscapedByte + lead));
            ++i;
        }
    }
    return text;
}

} // namespace scan
