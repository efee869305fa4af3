#include "scan/ReadAhead.h"

#include "core/Progress.h"
#include "core/platform/Files.h"
#include "scan/FolderListers.h"
#include "scan/FolderProbe.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>

// The pool's state, all under its one mutex. Items are of two kinds, folders (listings) and files
// (an album's audio file, or a clip's size), each keyed by its path and standing at its place in
// the walk. What holds after every step under the lock (checked in debug builds):
//
//  1. An item is Queued, Fetching or Done. queued[kind] holds exactly the keys (place, path) of
//     the Queued items, done[kind] exactly those of the Done ones. fetching[kind] counts the
//     fetches in flight, of items still there or dropped meanwhile.
//  2. Only a Done item holds anything: a listing (heldEntries is the sum of their entries) or an
//     open audio file. A file dropped is closed once the lock is let go (a close on a share is a
//     round trip), except when the descriptors ran out: then at once.
//  3. Bounds: done[kind] + fetching[kind] never exceeds the kind's limit (folders; files for
//     albums; clip sizes for clips), so no more files are ever open in the threads than allowed.
//     The entries held may pass theirs by the listings in flight, as a listing is not cut.
//     Files the walk gave back to be closed count against the files' limit until closed.
//  4. No Queued or Done item lies before its kind's cursor, the walk's place: what the walk has
//     passed is dropped at once, and nothing it has passed is queued again.
//  5. A folder (by identity) is expanded, its planned items queued, at most once.
//  6. Threads: those made and the one being made never pass the number wanted, which never
//     passes the most the descriptors and the limits allow; one thread at a time makes another.

namespace scan {

namespace {

// The walk waits for an item a thread fetches in slices of this, and once it has waited
// kPatience lets events through between slices and gives up when a stop is asked for. On a
// working disk or share no wait comes near it, so events and stops are exactly those of a walk
// without threads.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
constexpr auto kPatience = std::chrono::milliseconds(250);
// Descriptors left to the rest of the program (the scan's own reads, the window, the files it
// writes) when the limit is shared out among the threads.
constexpr std::size_t kReservedDescriptors = 16;
// The pool grows only while most of this many of the latest fetches were slow: one slow fetch
// on a local disk (the machine busy elsewhere) is no share.
constexpr int kFetchesWeighed = 16;
// Files the walk is done with, waiting for a thread to close them, at most; past this the walk
// closes them itself.
constexpr std::size_t kClosingAtMost = 64;

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

} // namespace

class ReadAhead::Pool : public std::enable_shared_from_this<ReadAhead::Pool> {
public:
    enum Kind { FolderKind = 0, FileKind = 1, kKinds = 2 };

    Pool(ReadAheadFor purpose, ClipSize clipSize, Limits limits)
        : purpose_(purpose), clipSize_(std::move(clipSize)), limits_(std::move(limits)),
          detail_(purpose == ReadAheadFor::Albums ? ListingDetail::KindsAndSizes : ListingDetail::Kinds),
          fileLimit_(purpose == ReadAheadFor::Albums ? limits_.files : limits_.clipSizes)
    {
    }

    ReadAheadFor purpose() const { return purpose_; }
    ListingDetail detail() const { return detail_; }
    const Limits &limits() const { return limits_; }

    void queueRoot(const Path &root);
    // Before the threads are made: at most `most` threads in all, each a slot of its own, and
    // `files` files.
    void prepare(std::size_t most, std::size_t files);
    // The threads it starts with; `more` is false when no more could be made.
    void threadsMade(std::vector<std::thread> &&made, bool more);
    // The body of thread `slot`.
    void work(std::size_t slot);
    // Marks the stop and drops everything; the files held are left to the threads to close.
    void stop();
    // Waits a while for the threads to close what they were left.
    void waitForCloses(std::chrono::milliseconds patience);
    // Hands over the threads, each with whether it is in a system call (not to be waited for).
    std::vector<std::pair<std::thread, bool>> takeThreads();
    void engage(const WalkPosition &place, const Path &folder, const FolderListing &listing);
    void setEvents(core::ProgressObserver *events) { events_ = events; }
    // A file the walk is done with, for a thread to close; false when the walk is to close it.
    bool closeLater(audio::AudioFile &file);
    void setMoreFormats(bool moreFormats) { moreFormats_ = moreFormats; }
    void setAlbumWanted(AlbumWanted wanted) { albumWanted_ = std::move(wanted); }
    void setEntryInodesOn(std::optional<dev_t> device);

    // The item handed over, or nothing when the caller is to read it itself (see take()).
    struct Item;
    std::optional<Item> take(Kind kind, const std::string &path, std::optional<WalkPosition> *expandAfter,
                             const WalkPosition *readingAt);
    void expandRead(const WalkPosition &place, const Path &folder, const FolderListing &listing);
    void counted(std::size_t Stats::*counter);
    Stats stats();
    void waitUntilIdle();

    enum class State { Queued, Fetching, Done };
    struct Item {
        WalkPosition place;
        State state = State::Queued;
        bool expanded = false; // its sub-folders and files were queued
        std::uint64_t listedSize = 0;
        FolderIdentity known{}; // a folder's identity as the walk will know it, when it will
        FolderListing listing;
        std::size_t entries = 0;
        audio::AudioFile audio;
        std::optional<std::uint64_t> clipSize;
    };

private:
    using Key = std::pair<WalkPosition, std::string>;
    struct Job {
        Kind kind;
        std::string path;
        WalkPosition place;
        std::uint64_t listedSize;
        bool survey = false; // a folder above the walk, listed again for what follows in it
        FolderIdentity known{};
        std::optional<dev_t> entryInodesOn{}; // as it was when the job was taken
    };
    struct Planned {
        Kind kind;
        WalkPosition place;
        std::string path;
        std::uint64_t listedSize = 0;
        FolderIdentity known{};
    };
    // What a thread brought back from one job, got without the lock.
    struct Fetched {
        Item item;
        std::vector<Planned> plan;
        int failedWith = 0; // a read failure (core::platform::ReadFailure): the walk reads it itself
    };

    // `ends` is the thread's own: it asks each file system once whether a short read ends a listing.
    Fetched fetch(const Job &job, ListingEnds &ends) const;
    void settle(const Job &job, Fetched &&fetched);
    // The walk asks for an item no thread has fetched yet: one more thread, when all are busy
    // on a share slow enough for that to be what the walk waits for.
    void wantAnotherThread();
    // Most of the latest fetches took slowRead or longer: a share.
    bool fetchesSlow() const;
    // Makes the threads wanted, on thread `slot`, the lock let go meanwhile.
    void grow(std::unique_lock<std::mutex> &lock, std::size_t slot);
    void fail(std::exception_ptr failure);
    // After a stop: the files still to close, closed by every thread together.
    void closeLeft(std::unique_lock<std::mutex> &lock);
    std::optional<Job> nextJob();
    bool hasRoom(Kind kind) const;
    bool mayGiveWay(Kind kind) const;
    bool hasRunnableJob() const;
    void requeue(Kind kind, Key key);
    void finish(const Job &job, Fetched &&fetched);
    // What the walk will ask for below a listing: its folders and the files wanted of it.
    // `entryInodesOn` as the walk said last (setEntryInodesOn).
    std::vector<Planned> plan(const WalkPosition &place, const Path &folder, const FolderListing &listing,
                              std::optional<dev_t> entryInodesOn) const;
    std::optional<dev_t> entryInodesOn();
    // Queues a plan, unless the folder was planned already (a second way into it).
    void expand(const FolderListing &listing, std::vector<Planned> &&plan);
    // The walk has come to `place` without asking for anything fetched ahead.
    void advance(Kind kind, const WalkPosition &place);
    // Drops what the walk has passed: everything of `kind` before `place`.
    void passed(Kind kind, const WalkPosition &place);
    void forget(Kind kind, std::map<std::string, Item>::iterator item);
    // Out of descriptors: every file held is given back, and none is held from now on.
    void giveBackFiles();
    void waitWhileFetching(std::unique_lock<std::mutex> &lock, Kind kind, const std::string &path);
    void rethrowFailure() const;
    // Files to close once the lock is let go: a close on a network share is a round trip.
    std::vector<audio::AudioFile> takeClosing();
    void wakeOne();
    std::size_t filesHeld() const;
    void checkInvariants() const;

    const ReadAheadFor purpose_;
    const ClipSize clipSize_;
    const Limits limits_;
    const ListingDetail detail_;

    std::mutex mutex_;
    std::condition_variable wake_;  // for the threads: work queued or room made
    std::condition_variable ready_; // for the walk: an item fetched
    std::condition_variable idleChanged_;
    core::ProgressObserver *events_ = nullptr;
    bool moreFormats_ = true; // set before the threads start
    AlbumWanted albumWanted_; // likewise
    std::optional<dev_t> entryInodesOn_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::size_t threads_ = 0;     // made, and the one being made
    std::size_t wanted_ = 0;      // threads the walk's waits asked for
    std::size_t mostThreads_ = 0; // what the descriptors and the limits allow
    bool making_ = false;         // a thread is making another
    std::vector<std::thread> made_; // by slot
    std::uint32_t slowFetches_ = 0; // the latest fetches, a bit each: took slowRead or longer
    std::size_t atWork_ = 0;        // threads with a job
    std::size_t closingNow_ = 0;    // threads closing what a stop left
    std::vector<bool> working_; // per thread slot: outside the lock, fetching or making a thread
    std::size_t idle_ = 0;      // threads waiting for work or room
    bool walkWaiting_ = false;  // the walk waits for an item a thread is fetching
    std::size_t fileLimit_;     // 0 once the descriptors ran out
    std::map<std::string, Item> items_[kKinds];
    std::set<Key> queued_[kKinds];
    std::set<Key> done_[kKinds];
    std::size_t fetching_[kKinds] = {0, 0};
    std::size_t heldEntries_ = 0;
    std::optional<WalkPosition> cursor_[kKinds];
    std::set<FolderIdentity> expandedFolders_;
    std::deque<std::pair<WalkPosition, std::string>> surveys_;
    std::vector<audio::AudioFile> closing_;
    Stats stats_;
};

void ReadAhead::Pool::queueRoot(const Path &root)
{
    const std::lock_guard lock(mutex_);
    items_[FolderKind][root.native()] = Item{};
    queued_[FolderKind].insert({WalkPosition{}, root.native()});
}

void ReadAhead::Pool::prepare(std::size_t most, std::size_t files)
{
    const std::lock_guard lock(mutex_);
    working_.assign(most, false);
    mostThreads_ = most;
    fileLimit_ = std::min(fileLimit_, files);
}

void ReadAhead::Pool::threadsMade(std::vector<std::thread> &&made, bool more)
{
    const std::lock_guard lock(mutex_);
    made_ = std::move(made);
    threads_ = wanted_ = made_.size();
    if (!more)
        mostThreads_ = threads_;
    stats_.threads = stats_.threadsAtStart = threads_;
    checkInvariants();
}

void ReadAhead::Pool::wantAnotherThread()
{
    // One at a time, each asked for by a wait with those there are.
    if (idle_ > 0 || wanted_ > threads_ || wanted_ >= mostThreads_ || stopping_ || !fetchesSlow())
        return;
    ++wanted_;
}

void ReadAhead::Pool::grow(std::unique_lock<std::mutex> &lock, std::size_t slot)
{
    // Made here rather than on the walk's thread, which goes on meanwhile.
    while (!stopping_ && !making_ && threads_ < wanted_) {
        making_ = true;
        const std::size_t newSlot = threads_++;
        working_[slot] = true;
        lock.unlock();
        std::thread made;
        bool failed = false;
        try {
            if (limits_.beforeThread)
                limits_.beforeThread();
            made = std::thread([pool = shared_from_this(), newSlot] { pool->work(newSlot); });
        } catch (const std::system_error &) {
            failed = true;
        }
        lock.lock();
        working_[slot] = false;
        making_ = false;
        if (failed) {
            // No more threads to be had: the walk goes on with those there are.
            mostThreads_ = wanted_ = --threads_;
            idleChanged_.notify_all();
            break;
        }
        if (stopping_) {
            // The stop has taken the threads there were; this one ends as soon as it runs.
            made.detach();
            break;
        }
        made_.push_back(std::move(made));
        ++stats_.threads;
        checkInvariants();
    }
}

void ReadAhead::Pool::work(std::size_t slot)
{
    std::unique_lock lock(mutex_);
    ListingEnds ends;
    // Nothing a thread meets may end the program or pass unseen: it is the walk's to report.
    try {
        for (;;) {
            if (stopping_) {
                closeLeft(lock);
                return;
            }
            const std::optional<Job> job = nextJob();
            if (!job && !closing_.empty()) {
                // A close on a share is a round trip, and may not come back.
                std::vector<audio::AudioFile> closing = takeClosing();
                working_[slot] = true;
                lock.unlock();
                closing.clear();
                lock.lock();
                working_[slot] = false;
                continue;
            }
            if (!job) {
                ++idle_;
                idleChanged_.notify_all();
                wake_.wait(lock);
                --idle_;
                continue;
            }
            std::vector<audio::AudioFile> closing = takeClosing();
            working_[slot] = true;
            stats_.mostFetching = std::max(stats_.mostFetching, ++atWork_);
            lock.unlock();
            closing.clear();
            const auto begun = std::chrono::steady_clock::now();
            const std::uint64_t entryReadsBefore = entryReadsOnThisThread();
            Fetched fetched = fetch(*job, ends);
            const bool slow = std::chrono::steady_clock::now() - begun >= limits_.slowRead;
            lock.lock();
            stats_.entryReads += entryReadsOnThisThread() - entryReadsBefore;
            working_[slot] = false;
            --atWork_;
            slowFetches_ = ((slowFetches_ << 1) | (slow ? 1u : 0u)) & ((1u << kFetchesWeighed) - 1);
            settle(*job, std::move(fetched));
            grow(lock, slot);
        }
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        working_[slot] = false;
        fail(std::current_exception());
    }
}

ReadAhead::Pool::Fetched ReadAhead::Pool::fetch(const Job &job, ListingEnds &ends) const
{
    Fetched fetched;
    const Path path(job.path);
    try {
        if (limits_.beforeFetch)
            limits_.beforeFetch(path);
        if (job.survey || job.kind == FolderKind) {
            // Read as the walk reads it: one getdents64 where that ends the listing, and no look at
            // the folder for an identity the walk knows already.
            const FolderIdentity *known = job.known == FolderIdentity{} ? nullptr : &job.known;
            fetched.item.listing = listFolderAt(AT_FDCWD, path.c_str(), job.path, detail_, &ends, nullptr, known);
            fetched.item.entries = fetched.item.listing.entries.size();
            fetched.plan = plan(job.place, path, fetched.item.listing, job.entryInodesOn);
        } else if (purpose_ == ReadAheadFor::Albums) {
            audio::AudioFile &audio = fetched.item.audio;
            audio.openAndFetch(path, static_cast<std::int64_t>(std::min<std::uint64_t>(job.listedSize, INT64_MAX)));
            core::platform::failUnlessUnreadable(path, audio.openError());
        } else {
            fetched.item.clipSize = clipSize_(path);
        }
    } catch (const core::platform::ReadFailure &failure) {
        fetched = Fetched{};
        fetched.failedWith = failure.error();
    }
    return fetched;
}

void ReadAhead::Pool::settle(const Job &job, Fetched &&fetched)
{
    if (job.survey) {
        if (!stopping_ && !fetched.failedWith)
            expand(fetched.item.listing, std::move(fetched.plan));
    } else if (fetched.failedWith) {
        --fetching_[job.kind];
        // Not handed over: the walk reads it itself and meets the failure itself if it lasts.
        const auto found = items_[job.kind].find(job.path);
        if (found != items_[job.kind].end() && found->second.state == State::Fetching)
            items_[job.kind].erase(found);
        if (outOfDescriptors(fetched.failedWith))
            giveBackFiles();
        if (walkWaiting_)
            ready_.notify_one();
    } else {
        finish(job, std::move(fetched));
    }
    checkInvariants();
}

void ReadAhead::Pool::fail(std::exception_ptr failure)
{
    if (!failure_)
        failure_ = std::move(failure);
    // The scan ends with the failure: nothing more is fetched for it.
    stopping_ = true;
    wake_.notify_all();
    ready_.notify_all();
    idleChanged_.notify_all();
}

void ReadAhead::Pool::rethrowFailure() const
{
    if (failure_)
        std::rethrow_exception(failure_);
}

void ReadAhead::Pool::closeLeft(std::unique_lock<std::mutex> &lock)
{
    ++closingNow_;
    while (!closing_.empty()) {
        std::optional<audio::AudioFile> file(std::move(closing_.back()));
        closing_.pop_back();
        lock.unlock();
        file.reset();
        lock.lock();
    }
    --closingNow_;
    idleChanged_.notify_all();
}

void ReadAhead::Pool::waitForCloses(std::chrono::milliseconds patience)
{
    std::unique_lock lock(mutex_);
    idleChanged_.wait_for(lock, patience, [&] { return closing_.empty() && closingNow_ == 0; });
}

std::vector<std::pair<std::thread, bool>> ReadAhead::Pool::takeThreads()
{
    std::vector<std::pair<std::thread, bool>> threads;
    const std::lock_guard lock(mutex_);
    // One still closing after the wait is on a share that stopped answering.
    const bool leftToClose = !closing_.empty() || closingNow_ > 0;
    for (std::size_t slot = 0; slot < made_.size(); ++slot)
        threads.emplace_back(std::move(made_[slot]), working_[slot] || leftToClose);
    made_.clear();
    return threads;
}

void ReadAhead::Pool::stop()
{
    std::vector<audio::AudioFile> closing;
    std::map<std::string, Item> items[kKinds];
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int kind = 0; kind < kKinds; ++kind) {
            items[kind] = std::exchange(items_[kind], {});
            queued_[kind].clear();
            done_[kind].clear();
            for (auto &[path, item] : items[kind])
                if (item.audio.isOpen())
                    closing_.push_back(std::move(item.audio));
        }
        heldEntries_ = 0;
        // The files held are closed by the threads together, a round trip each on a share;
        // with no thread the caller closes them.
        if (made_.empty())
            closing = takeClosing();
        wake_.notify_all();
        idleChanged_.notify_all();
    }
}

void ReadAhead::Pool::engage(const WalkPosition &place, const Path &folder, const FolderListing &listing)
{
    std::vector<Planned> planned = plan(place, folder, listing, entryInodesOn());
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
    checkInvariants();
}

void ReadAhead::Pool::advance(Kind kind, const WalkPosition &place)
{
    std::optional<WalkPosition> &cursor = cursor_[kind];
    if (cursor && !(*cursor < place))
        return;
    cursor = place;
    passed(kind, place);
}

std::size_t ReadAhead::Pool::filesHeld() const
{
    return done_[FileKind].size() + fetching_[FileKind];
}

bool ReadAhead::Pool::hasRoom(Kind kind) const
{
    const std::size_t held = done_[kind].size() + fetching_[kind];
    if (kind == FolderKind)
        return held < limits_.folders && heldEntries_ < limits_.entries;
    // Those to be closed still hold their descriptors.
    return held + closing_.size() < fileLimit_;
}

bool ReadAhead::Pool::mayGiveWay(Kind kind) const
{
    // When the listings held are all that may be, the latest gives way to an earlier one: the
    // walk cannot go on without its next listing. Files do not give way, as fetching one again
    // costs a share several round trips; a file the probe needs before those held it reads itself.
    return kind == FolderKind && !done_[kind].empty() && !queued_[kind].empty()
           && done_[kind].rbegin()->first > queued_[kind].begin()->first;
}

bool ReadAhead::Pool::hasRunnableJob() const
{
    if (!surveys_.empty())
        return true;
    for (const Kind kind : {FolderKind, FileKind})
        if (!queued_[kind].empty() && (hasRoom(kind) || mayGiveWay(kind)))
            return true;
    return false;
}

std::optional<ReadAhead::Pool::Job> ReadAhead::Pool::nextJob()
{
    if (!surveys_.empty()) {
        auto [place, path] = std::move(surveys_.front());
        surveys_.pop_front();
        return Job{FolderKind, std::move(path), std::move(place), 0, true, {}, entryInodesOn_};
    }
    // The earliest queued item of either kind that may be fetched.
    const auto mayRun = [&](Kind kind) { return !queued_[kind].empty() && (hasRoom(kind) || mayGiveWay(kind)); };
    std::optional<Kind> chosen;
    for (const Kind kind : {FolderKind, FileKind})
        if (mayRun(kind) && (!chosen || queued_[kind].begin()->first < queued_[*chosen].begin()->first))
            chosen = kind;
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
    if (kind == FileKind && purpose_ == ReadAheadFor::Albums)
        stats_.mostFilesHeld = std::max(stats_.mostFilesHeld, filesHeld());
    checkInvariants();
    return Job{kind, key.second, key.first, item.listedSize, false, item.known, entryInodesOn_};
}

void ReadAhead::Pool::requeue(Kind kind, Key key)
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
    queued_[kind].insert(std::move(key));
}

void ReadAhead::Pool::finish(const Job &job, Fetched &&fetched)
{
    --fetching_[job.kind];
    Item &got = fetched.item;
    const auto found = items_[job.kind].find(job.path);
    if (found == items_[job.kind].end() || found->second.state != State::Fetching) {
        if (got.audio.isOpen())
            closing_.push_back(std::move(got.audio));
        return;
    }
    Item &item = found->second;
    const std::optional<WalkPosition> &cursor = cursor_[job.kind];
    if (stopping_ || (cursor && item.place < *cursor)) {
        // The walk went past it meanwhile.
        if (got.audio.isOpen())
            closing_.push_back(std::move(got.audio));
        items_[job.kind].erase(found);
        return;
    }
    item.state = State::Done;
    item.listing = std::move(got.listing);
    item.entries = got.entries;
    item.audio = std::move(got.audio);
    item.clipSize = got.clipSize;
    heldEntries_ += item.entries;
    done_[job.kind].insert({item.place, job.path});
    if (job.kind == FolderKind && !item.expanded) {
        item.expanded = true;
        expand(item.listing, std::move(fetched.plan));
    }
    // Only the walk waits for an item, and only for the one it needs next.
    if (walkWaiting_)
        ready_.notify_one();
}

void ReadAhead::Pool::giveBackFiles()
{
    // Closed at once, under the lock, unlike any other close: the walk is to have the
    // descriptors before it reads what the threads now leave to it. It happens once in a scan.
    std::vector<audio::AudioFile> givenBack = takeClosing();
    for (auto at = done_[FileKind].begin(); at != done_[FileKind].end();) {
        const auto found = items_[FileKind].find(at->second);
        if (found->second.audio.isOpen())
            givenBack.push_back(std::move(found->second.audio));
        items_[FileKind].erase(found);
        at = done_[FileKind].erase(at);
    }
    givenBack.clear();
    // The descriptors are the walk's from now on; the threads still list folders, which holds
    // one only while a listing is read, and no more threads are made to hold more.
    fileLimit_ = 0;
    mostThreads_ = wanted_ = threads_;
}

std::vector<ReadAhead::Pool::Planned> ReadAhead::Pool::plan(const WalkPosition &place, const Path &folder,
                                                            const FolderListing &listing,
                                                            std::optional<dev_t> entryInodesOn) const
{
    std::vector<Planned> planned;
    if (!listing.isFolder)
        return planned;
    // The places are those of the walk, numbered by the walk's own order.
    const std::vector<const FolderEntry *> entries = walkOrder(listing, purpose_ == ReadAheadFor::Clips);
    WalkPosition childPlace = place;
    childPlace.push_back(0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FolderEntry &entry = *entries[i];
        childPlace.back() = static_cast<std::uint32_t>(i);
        // A link to a folder is entered after the rest of the walk, if at all: not worth guessing.
        if (entry.kind == EntryKind::Folder && !entry.link) {
            // The identity the walk will give when it asks for this folder, where it will give one.
            FolderIdentity known = entry.identity;
            if (known == FolderIdentity{} && entryInodesOn)
                known = {*entryInodesOn, static_cast<ino_t>(entry.inode)};
            planned.push_back({FolderKind, childPlace, (folder / entry.name).native(), 0, known});
        }
        else if (purpose_ == ReadAheadFor::Clips && entry.kind == EntryKind::File && !hasDbExtension(entry.name))
            planned.push_back({FileKind, childPlace, (folder / entry.name).native()});
    }
    // Albums are the folders two or more levels below the root.
    if (purpose_ == ReadAheadFor::Albums && place.size() >= 2) {
        const FolderFiles files = filesOf(listing);
        // A file of an album the scan leaves out unread would only be opened and closed again.
        if (!albumWanted_ || albumWanted_(files))
            if (const std::optional<ChosenAudioFile> audio = guessAudioFile(folder, files, moreFormats_);
                audio && audio->listedSize)
                planned.push_back({FileKind, place, audio->path, *audio->listedSize});
    }
    return planned;
}

void ReadAhead::Pool::expand(const FolderListing &listing, std::vector<Planned> &&planned)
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
        at->second.known = next.known;
        queued_[next.kind].insert({std::move(next.place), std::move(next.path)});
        wakeOne();
    }
}

std::optional<dev_t> ReadAhead::Pool::entryInodesOn()
{
    const std::lock_guard lock(mutex_);
    return entryInodesOn_;
}

void ReadAhead::Pool::setEntryInodesOn(std::optional<dev_t> device)
{
    const std::lock_guard lock(mutex_);
    entryInodesOn_ = device;
}

void ReadAhead::Pool::expandRead(const WalkPosition &place, const Path &folder, const FolderListing &listing)
{
    std::vector<Planned> planned = plan(place, folder, listing, entryInodesOn());
    const std::lock_guard lock(mutex_);
    if (!stopping_)
        expand(listing, std::move(planned));
    checkInvariants();
}

void ReadAhead::Pool::forget(Kind kind, std::map<std::string, Item>::iterator found)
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

void ReadAhead::Pool::passed(Kind kind, const WalkPosition &place)
{
    for (std::set<Key> *keys : {&queued_[kind], &done_[kind]})
        while (!keys->empty() && keys->begin()->first < place)
            forget(kind, items_[kind].find(keys->begin()->second));
}

void ReadAhead::Pool::wakeOne()
{
    // Waking threads that find nothing to do is what costs on a fast disk: wake only idle ones.
    if (idle_ > 0)
        wake_.notify_one();
}

bool ReadAhead::Pool::fetchesSlow() const
{
    return std::popcount(slowFetches_) * 2 >= kFetchesWeighed;
}

bool ReadAhead::Pool::closeLater(audio::AudioFile &file)
{
    const std::lock_guard lock(mutex_);
    // Where a close is no round trip, the walk closes at once and holds no descriptor longer.
    if (stopping_ || fileLimit_ == 0 || closing_.size() >= kClosingAtMost || !fetchesSlow())
        return false;
    closing_.push_back(std::move(file));
    wakeOne();
    return true;
}

std::vector<audio::AudioFile> ReadAhead::Pool::takeClosing()
{
    return std::exchange(closing_, {});
}

void ReadAhead::Pool::waitWhileFetching(std::unique_lock<std::mutex> &lock, Kind kind, const std::string &path)
{
    const auto begun = std::chrono::steady_clock::now();
    walkWaiting_ = true;
    for (;;) {
        const auto found = items_[kind].find(path);
        if (failure_ || found == items_[kind].end() || found->second.state != State::Fetching)
            break;
        if (ready_.wait_for(lock, kWaitSlice) == std::cv_status::no_timeout || !events_
            || std::chrono::steady_clock::now() - begun < kPatience)
            continue;
        // A thread that long on one item may be stuck on a share that stopped answering: the
        // user may still stop, and the window must still answer.
        lock.unlock();
        events_->processEventsWhileWaiting();
        const bool stop = events_->stopRequested();
        lock.lock();
        if (stop) {
            walkWaiting_ = false;
            throw ReadAheadStopped();
        }
    }
    walkWaiting_ = false;
    rethrowFailure();
}

std::optional<ReadAhead::Pool::Item> ReadAhead::Pool::take(Kind kind, const std::string &path,
                                                           std::optional<WalkPosition> *expandAfter, const WalkPosition *readingAt)
{
    std::vector<audio::AudioFile> closing;
    std::optional<Item> handed;
    {
        std::unique_lock lock(mutex_);
        rethrowFailure();
        auto found = items_[kind].find(path);
        if (found == items_[kind].end()) {
            // The walk reads it itself: from now on no thread is given it.
            if (readingAt) {
                advance(kind, *readingAt);
                if (expandAfter)
                    *expandAfter = *readingAt;
            }
            closing = takeClosing();
            checkInvariants();
            return std::nullopt;
        }
        const WalkPosition place = found->second.place;
        if (found->second.state != State::Done)
            wantAnotherThread();
        cursor_[kind] = place;
        passed(kind, place);
        waitWhileFetching(lock, kind, path);
        found = items_[kind].find(path);
        if (found == items_[kind].end()) {
            // Its fetch failed: the walk reads it itself.
            if (expandAfter)
                *expandAfter = place;
        } else {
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
        }
        closing = takeClosing();
        // Room for one more.
        wakeOne();
        checkInvariants();
    }
    return handed;
}

void ReadAhead::Pool::counted(std::size_t Stats::*counter)
{
    const std::lock_guard lock(mutex_);
    ++(stats_.*counter);
}

ReadAhead::Stats ReadAhead::Pool::stats()
{
    const std::lock_guard lock(mutex_);
    return stats_;
}

void ReadAhead::Pool::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idleChanged_.wait(lock, [&] { return stopping_ || (idle_ == threads_ && !making_ && !hasRunnableJob()); });
}

void ReadAhead::Pool::checkInvariants() const
{
#ifndef NDEBUG
    // The walk over every item costs what the items number, at every call; a folder of thousands of
    // albums queues thousands, and a debug build would then take minutes. Past this many, only the
    // limits are checked.
    constexpr std::size_t kItemsWalkedAtMost = 1024;
    bool walked = true;
    std::size_t entries = 0;
    for (int k = 0; k < kKinds; ++k) {
        const auto kind = static_cast<Kind>(k);
        const std::size_t limit = kind == FolderKind ? limits_.folders
                                  : purpose_ == ReadAheadFor::Albums ? limits_.files
                                                                     : limits_.clipSizes;
        assert(done_[kind].size() + fetching_[kind] <= limit); // 3
        if (items_[kind].size() > kItemsWalkedAtMost) {
            walked = false;
            continue;
        }
        std::size_t queued = 0, done = 0;
        for (const auto &[path, item] : items_[kind]) {
            const Key key{item.place, path};
            assert((item.state == State::Queued) == queued_[kind].contains(key));   // 1
            assert((item.state == State::Done) == done_[kind].contains(key));       // 1
            assert(item.state == State::Done || (!item.audio.isOpen() && item.listing.entries.empty())); // 2
            assert(item.state == State::Fetching || !cursor_[kind] || !(item.place < *cursor_[kind]));  // 4
            queued += item.state == State::Queued ? 1 : 0;
            done += item.state == State::Done ? 1 : 0;
            if (item.state == State::Done)
                entries += item.entries;
        }
        assert(queued == queued_[kind].size() && done == done_[kind].size()); // 1
    }
    assert(!walked || entries == heldEntries_); // 2
    assert(threads_ <= wanted_ && wanted_ <= mostThreads_ && mostThreads_ <= limits_.mostThreads); // 6
    assert(made_.size() + (making_ ? 1 : 0) == threads_ || stopping_); // 6
    assert(purpose_ != ReadAheadFor::Albums || filesHeld() <= stats_.mostFilesHeld);
#endif
}

ReadAhead::ReadAhead(int jobs, ReadAheadFor purpose, ClipSize clipSize, Limits limits)
    : pool_(std::make_shared<Pool>(purpose, std::move(clipSize), std::move(limits))), jobs_(jobs < 2 ? 0 : jobs)
{
}

ReadAhead::~ReadAhead()
{
    stop();
}

void ReadAhead::start(const Path &root, core::ProgressObserver *events)
{
    if (jobs_ == 0 || started_)
        return;
    started_ = true;
    pool_->setEvents(events);
    if (pool_->limits().slowReadsToStart > 0)
        return;
    pool_->queueRoot(root);
    spawn();
}

void ReadAhead::spawn()
{
    // Every thread holds one descriptor while it fetches, and each file held keeps one: both
    // come out of what the descriptor limit leaves, less a reserve for the rest of the program.
    const std::size_t left = core::platform::descriptorsLeft();
    const std::size_t budget = left > kReservedDescriptors ? left - kReservedDescriptors : 0;
    // The share-out is made for the most threads the pool may grow to.
    const std::size_t most = std::min(pool_->limits().mostThreads, budget / 2);
    const std::size_t threads = std::min(static_cast<std::size_t>(jobs_), most);
    if (threads < 2) {
        spawnFailed_ = true;
        return;
    }
    pool_->prepare(most, budget - most);
    std::vector<std::thread> made;
    made.reserve(threads);
    bool more = true;
    try {
        for (std::size_t slot = 0; slot < threads; ++slot) {
            if (pool_->limits().beforeThread)
                pool_->limits().beforeThread();
            // The thread shares the pool: a stop does not wait for a thread stuck in the kernel,
            // which then finds the pool still there when it comes back.
            made.emplace_back([pool = pool_, slot] { pool->work(slot); });
        }
    } catch (const std::system_error &) {
        // No more threads to be had: the walk reads on with those made, or alone.
        more = false;
    }
    active_ = !made.empty();
    spawnFailed_ = !active_;
    pool_->threadsMade(std::move(made), more);
}

void ReadAhead::stop()
{
    pool_->stop();
    // Not for long: a share that stopped answering may never answer the closes.
    pool_->waitForCloses(kPatience);
    for (auto &[thread, notWaitedFor] : pool_->takeThreads()) {
        // A thread waiting for work ends at once; one in a system call ends when it returns.
        if (notWaitedFor)
            thread.detach();
        else
            thread.join();
    }
}

FolderListing ReadAhead::listFolder(const std::string &folder, ListingDetail detail, const WalkPosition *place,
                                   const std::function<FolderListing()> &readItself, const FolderIdentity *known)
{
    const auto read = [&] { return readItself ? readItself() : scan::listFolder(folder, detail); };
    if (!started_ || detail != pool_->detail())
        return read();
    if (!active()) {
        // Not yet: the threads start where the walk's reads turn out slow.
        const auto begun = std::chrono::steady_clock::now();
        FolderListing listing = read();
        if (!spawnFailed_ && std::chrono::steady_clock::now() - begun >= pool_->limits().slowRead
            && ++slowReads_ >= pool_->limits().slowReadsToStart && place) {
            pool_->engage(*place, folder, listing);
            spawn();
        }
        return listing;
    }
    std::optional<WalkPosition> expandAfter;
    if (std::optional<Pool::Item> item = pool_->take(Pool::FolderKind, folder, &expandAfter, place)) {
        FolderListing listing = std::move(item->listing);
        // The identity is the one the walk's own read would give: the one it knows, else the
        // folder's own. Only a folder opened has one the walk might know.
        if (listing.readable && known) {
            listing.identity = *known;
        } else if (listing.readable && item->known != FolderIdentity{}) {
            // Fetched with one the walk turned out not to know (it stopped trusting the entries'
            // inodes meanwhile, as it does below links): not the walk's own read.
            pool_->counted(&Stats::readByScan);
            return read();
        }
        pool_->counted(&Stats::listingsHanded);
        return listing;
    }
    pool_->counted(&Stats::readByScan);
    FolderListing listing = read();
    // What lies below it is still worth fetching ahead.
    if (expandAfter)
        pool_->expandRead(*expandAfter, folder, listing);
    return listing;
}

std::optional<audio::AudioFile> ReadAhead::takeAudioFile(const std::string &file, std::uint64_t listedSize)
{
    if (!active() || pool_->purpose() != ReadAheadFor::Albums)
        return std::nullopt;
    std::optional<Pool::Item> item = pool_->take(Pool::FileKind, file, nullptr, nullptr);
    // Fetched for a size the probe's listing does not give: not what the probe would open.
    if (!item || item->listedSize != listedSize) {
        pool_->counted(&Stats::readByScan);
        return std::nullopt;
    }
    pool_->counted(&Stats::filesHanded);
    return std::move(item->audio);
}

void ReadAhead::closeLater(audio::AudioFile &&file)
{
    if (active() && pool_->closeLater(file))
        return;
    // No threads, or they have enough to close: closed here and now.
    const audio::AudioFile closing = std::move(file);
}

bool ReadAhead::takeClipSize(const Path &file, std::optional<std::uint64_t> &size)
{
    if (!active() || pool_->purpose() != ReadAheadFor::Clips)
        return false;
    std::optional<Pool::Item> item = pool_->take(Pool::FileKind, file, nullptr, nullptr);
    if (!item) {
        pool_->counted(&Stats::readByScan);
        return false;
    }
    pool_->counted(&Stats::filesHanded);
    size = item->clipSize;
    return true;
}

void ReadAhead::guessMoreFormats(bool moreFormats)
{
    pool_->setMoreFormats(moreFormats);
}

void ReadAhead::fetchFilesOnlyOf(AlbumWanted wanted)
{
    pool_->setAlbumWanted(std::move(wanted));
}

void ReadAhead::entryInodesIdentifyFoldersOn(std::optional<dev_t> device)
{
    pool_->setEntryInodesOn(device);
}

ReadAhead::Stats ReadAhead::stats() const
{
    return pool_->stats();
}

void ReadAhead::waitUntilIdle()
{
    if (active())
        pool_->waitUntilIdle();
}

} // namespace scan
