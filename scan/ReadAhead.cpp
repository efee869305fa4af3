#include "scan/ReadAhead.h"

#include "scan/FolderListers.h"
#include "scan/FolderProbe.h"

#include <QString>

#include <algorithm>
#include <climits>

namespace scan {

ReadAhead::ReadAhead(int jobs, ReadAheadFor purpose, ClipSize clipSize, Limits limits)
    : purpose_(purpose), clipSize_(std::move(clipSize)), limits_(limits), jobs_(jobs < 2 ? 0 : jobs),
      detail_(purpose == ReadAheadFor::Albums ? ListingDetail::KindsAndSizes : ListingDetail::Kinds)
{
}

ReadAhead::~ReadAhead()
{
    stop();
}

void ReadAhead::start(const Path &root)
{
    if (jobs_ == 0 || started_)
        return;
    started_ = true;
    if (limits_.slowReadsToStart > 0)
        return;
    {
        const std::lock_guard lock(mutex_);
        items_[FolderKind][root.native()] = Item{};
        queued_[FolderKind].insert({WalkPosition{}, root.native()});
    }
    spawn();
}

void ReadAhead::spawn()
{
    threads_.reserve(static_cast<std::size_t>(jobs_));
    for (int i = 0; i < jobs_; ++i)
        threads_.emplace_back([this] { work(); });
}

void ReadAhead::engage(const WalkPosition &place, const Path &folder, const FolderListing &listing)
{
    std::vector<Planned> planned = plan(place, folder, listing);
    {
        const std::lock_guard lock(mutex_);
        cursor_[FolderKind] = place;
        expand(listing, std::move(planned));
        // What follows this folder in the folders above it is not known yet: a thread lists them
        // again, the nearest first.
        Path above = folder;
        WalkPosition abovePlace = place;
        while (!abovePlace.empty()) {
            above = above.parent_path();
            abovePlace.pop_back();
            surveys_.emplace_back(abovePlace, above.native());
        }
    }
    spawn();
}

void ReadAhead::advance(Kind kind, const WalkPosition &place)
{
    std::optional<WalkPosition> &cursor = cursor_[kind];
    if (cursor && !(*cursor < place))
        return;
    cursor = place;
    passed(kind, place);
}

void ReadAhead::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
    threads_.clear();
    for (int kind = 0; kind < kKinds; ++kind) {
        items_[kind].clear();
        queued_[kind].clear();
        done_[kind].clear();
    }
    closing_.clear();
}

void ReadAhead::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_)
            return;
        const std::optional<Job> job = nextJob();
        if (!job) {
            ++idle_;
            wake_.wait(lock);
            --idle_;
            continue;
        }
        std::vector<audio::AudioFile> closing = takeClosing();
        lock.unlock();
        closing.clear();
        Item fetched;
        std::vector<Planned> planned;
        const Path path(job->path);
        if (job->survey) {
            const FolderListing listing = scan::listFolder(path, detail_);
            planned = plan(job->place, path, listing);
            lock.lock();
            if (!stopping_)
                expand(listing, std::move(planned));
            continue;
        }
        if (job->kind == FolderKind) {
            fetched.listing = scan::listFolder(path, detail_);
            fetched.entries = fetched.listing.entries.size();
            planned = plan(job->place, path, fetched.listing);
        } else if (purpose_ == ReadAheadFor::Albums) {
            fetched.audio.openAndFetch(path, static_cast<std::int64_t>(std::min<std::uint64_t>(job->listedSize, INT64_MAX)));
        } else {
            fetched.clipSize = clipSize_(path);
        }
        lock.lock();
        finish(*job, std::move(fetched), std::move(planned));
    }
}

bool ReadAhead::hasRoom(Kind kind) const
{
    const std::size_t held = done_[kind].size() + fetching_[kind];
    if (kind == FolderKind)
        return held < limits_.folders && heldEntries_ < limits_.entries;
    return held < (purpose_ == ReadAheadFor::Albums ? limits_.files : limits_.clipSizes);
}

std::optional<ReadAhead::Job> ReadAhead::nextJob()
{
    // The earliest queued item of either kind that may be fetched. When the listings held are all
    // that may be, the latest gives way to an earlier one: the walk cannot go on without its next
    // listing. Files do not give way, as fetching one again costs a share several round trips;
    // a file the probe needs before those held it reads itself.
    const auto mayGiveWay = [&](Kind kind) {
        return kind == FolderKind && !done_[kind].empty() && done_[kind].rbegin()->first > queued_[kind].begin()->first;
    };
    const auto mayRun = [&](Kind kind) { return !queued_[kind].empty() && (hasRoom(kind) || mayGiveWay(kind)); };
    std::optional<Kind> chosen;
    for (const Kind kind : {FolderKind, FileKind})
        if (mayRun(kind) && (!chosen || queued_[kind].begin()->first < queued_[*chosen].begin()->first))
            chosen = kind;
    if (!surveys_.empty()) {
        auto [place, path] = std::move(surveys_.front());
        surveys_.pop_front();
        return Job{FolderKind, std::move(path), std::move(place), 0, true};
    }
    if (!chosen)
        return std::nullopt;
    const Kind kind = *chosen;
    while (!hasRoom(kind) && mayGiveWay(kind))
        requeue(kind, *done_[kind].rbegin());
    if (!hasRoom(kind))
        return std::nullopt;

    const Key key = *queued_[kind].begin();
    queued_[kind].erase(queued_[kind].begin());
    Item &item = items_[kind].at(key.second);
    item.state = State::Fetching;
    ++fetching_[kind];
    return Job{kind, key.second, key.first, item.listedSize};
}

void ReadAhead::requeue(Kind kind, Key key)
{
    Item &item = items_[kind].at(key.second);
    heldEntries_ -= item.entries;
    item.entries = 0;
    item.listing = {};
    item.clipSize.reset();
    if (item.audio.isOpen())
        closing_.push_back(std::move(item.audio));
    item.state = State::Queued;
    done_[kind].erase(key);
    queued_[kind].insert(key);
}

void ReadAhead::finish(const Job &job, Item &&fetched, std::vector<Planned> &&planned)
{
    --fetching_[job.kind];
    const auto found = items_[job.kind].find(job.path);
    if (found == items_[job.kind].end() || found->second.state != State::Fetching)
        return;
    Item &item = found->second;
    const std::optional<WalkPosition> &cursor = cursor_[job.kind];
    if (stopping_ || (cursor && item.place < *cursor)) {
        // The walk went past it meanwhile.
        if (fetched.audio.isOpen())
            closing_.push_back(std::move(fetched.audio));
        items_[job.kind].erase(found);
        return;
    }
    item.state = State::Done;
    item.listing = std::move(fetched.listing);
    item.entries = fetched.entries;
    item.audio = std::move(fetched.audio);
    item.clipSize = fetched.clipSize;
    heldEntries_ += item.entries;
    done_[job.kind].insert({item.place, job.path});
    if (job.kind == FolderKind && !item.expanded) {
        item.expanded = true;
        expand(item.listing, std::move(planned));
    }
    // Only the walk waits for an item, and only for the one it needs next.
    if (walkWaiting_)
        ready_.notify_one();
}

std::vector<ReadAhead::Planned> ReadAhead::plan(const WalkPosition &place, const Path &folder,
                                                const FolderListing &listing) const
{
    std::vector<Planned> planned;
    if (!listing.isFolder)
        return planned;
    // The places are those of the walk: the sub-folder lister numbers a folder's sub-folders in
    // name order, the file lister all its entries.
    std::vector<std::pair<QString, const FolderEntry *>> entries;
    for (const FolderEntry &entry : listing.entries)
        if (purpose_ == ReadAheadFor::Clips || entry.kind == EntryKind::Folder)
            entries.emplace_back(foldedName(entry.name), &entry);
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return comesBeforeFolded(a.first, a.second->name, b.first, b.second->name);
    });
    WalkPosition childPlace = place;
    childPlace.push_back(0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FolderEntry &entry = *entries[i].second;
        childPlace.back() = static_cast<std::uint32_t>(i);
        // A link to a folder is entered after the rest of the walk, if at all: not worth guessing.
        if (entry.kind == EntryKind::Folder && !entry.link)
            planned.push_back({FolderKind, childPlace, (folder / entry.name).native()});
        else if (purpose_ == ReadAheadFor::Clips && entry.kind == EntryKind::File && !hasDbExtension(entry.name))
            planned.push_back({FileKind, childPlace, (folder / entry.name).native()});
    }
    // Albums are the folders two or more levels below the root.
    if (purpose_ == ReadAheadFor::Albums && place.size() >= 2)
        if (const std::optional<ChosenAudioFile> audio = guessAudioFile(folder, filesOf(listing), moreFormats_);
            audio && audio->listedSize)
            planned.push_back({FileKind, place, audio->path.native(), *audio->listedSize});
    return planned;
}

void ReadAhead::expand(const FolderListing &listing, std::vector<Planned> &&planned)
{
    // The same folder by a second way (a bind mount, say) is walked once; so it is fetched once,
    // which also ends a loop of such ways.
    if (!listing.isFolder || !expandedFolders_.insert(listing.identity).second)
        return;
    for (Planned &next : planned) {
        // Not what the walk has passed, nor what it is reading now.
        const std::optional<WalkPosition> &cursor = cursor_[next.kind];
        if (cursor && !(*cursor < next.place))
            continue;
        const auto [at, added] = items_[next.kind].try_emplace(next.path);
        if (!added)
            continue;
        at->second.place = next.place;
        at->second.listedSize = next.listedSize;
        queued_[next.kind].insert({std::move(next.place), std::move(next.path)});
        wakeOne();
    }
}

void ReadAhead::forget(Kind kind, std::map<std::string, Item>::iterator found)
{
    Item &item = found->second;
    if (item.state == State::Done) {
        heldEntries_ -= item.entries;
        done_[kind].erase({item.place, found->first});
    } else {
        queued_[kind].erase({item.place, found->first});
    }
    if (item.audio.isOpen())
        closing_.push_back(std::move(item.audio));
    items_[kind].erase(found);
}

void ReadAhead::passed(Kind kind, const WalkPosition &place)
{
    for (std::set<Key> *keys : {&queued_[kind], &done_[kind]})
        while (!keys->empty() && keys->begin()->first < place)
            forget(kind, items_[kind].find(keys->begin()->second));
}

void ReadAhead::wakeOne()
{
    // Waking threads that find nothing to do is what costs on a fast disk: wake only idle ones.
    if (idle_ > 0)
        wake_.notify_one();
}

std::vector<audio::AudioFile> ReadAhead::takeClosing()
{
    return std::exchange(closing_, {});
}

std::optional<ReadAhead::Item> ReadAhead::take(Kind kind, const std::string &path,
                                               std::optional<WalkPosition> *expandAfter, const WalkPosition *readingAt)
{
    std::vector<audio::AudioFile> closing;
    std::optional<Item> handed;
    {
        std::unique_lock lock(mutex_);
        const auto found = items_[kind].find(path);
        if (found == items_[kind].end()) {
            // The walk reads it itself: from now on no thread is given it.
            if (readingAt) {
                advance(kind, *readingAt);
                if (expandAfter)
                    *expandAfter = *readingAt;
            }
            closing = takeClosing();
            return std::nullopt;
        }
        const WalkPosition place = found->second.place;
        cursor_[kind] = place;
        passed(kind, place);
        walkWaiting_ = true;
        ready_.wait(lock, [&] { return found->second.state != State::Fetching; });
        walkWaiting_ = false;
        Item &item = found->second;
        if (item.state == State::Done) {
            heldEntries_ -= item.entries;
            done_[kind].erase({place, path});
            handed = std::move(item);
        } else {
            // Only queued: the walk reads it itself rather than wait for a thread to get to it.
            if (expandAfter && !item.expanded)
                *expandAfter = place;
            queued_[kind].erase({place, path});
        }
        items_[kind].erase(found);
        closing = takeClosing();
        // Room for one more.
        wakeOne();
    }
    return handed;
}

FolderListing ReadAhead::listFolder(const Path &folder, ListingDetail detail, const WalkPosition *place)
{
    if (!started_ || detail != detail_)
        return scan::listFolder(folder, detail);
    if (!active()) {
        // Not yet: the threads start where the walk's reads turn out slow.
        const auto begun = std::chrono::steady_clock::now();
        FolderListing listing = scan::listFolder(folder, detail);
        if (std::chrono::steady_clock::now() - begun >= limits_.slowRead && ++slowReads_ >= limits_.slowReadsToStart
            && place)
            engage(*place, folder, listing);
        return listing;
    }
    std::optional<WalkPosition> expandAfter;
    if (std::optional<Item> item = take(FolderKind, folder.native(), &expandAfter, place))
        return std::move(item->listing);
    FolderListing listing = scan::listFolder(folder, detail);
    if (expandAfter) {
        // What lies below it is still worth fetching ahead.
        std::vector<Planned> planned = plan(*expandAfter, folder, listing);
        const std::lock_guard lock(mutex_);
        expand(listing, std::move(planned));
    }
    return listing;
}

std::optional<audio::AudioFile> ReadAhead::takeAudioFile(const Path &file, std::uint64_t listedSize)
{
    if (!active() || purpose_ != ReadAheadFor::Albums)
        return std::nullopt;
    std::optional<Item> item = take(FileKind, file.native());
    // Fetched for a size the probe's listing does not give: not what the probe would open.
    if (!item || item->listedSize != listedSize)
        return std::nullopt;
    return std::move(item->audio);
}

bool ReadAhead::takeClipSize(const Path &file, std::optional<std::uint64_t> &size)
{
    if (!active() || purpose_ != ReadAheadFor::Clips)
        return false;
    std::optional<Item> item = take(FileKind, file.native());
    if (!item)
        return false;
    size = item->clipSize;
    return true;
}

} // namespace scan
