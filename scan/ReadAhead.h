#pragma once
// Read-ahead for slow file systems. On a network share every system call is a round trip, and a
// walk that waits on each listing and each read in turn spends its time waiting. Here a few
// threads list the folders of a walk and fetch the files its readers will want, in the walk's
// order and a bounded way ahead of it, so that the walk finds them ready.
//
// The threads only fetch. The walk still asks for every listing and every file itself, in its
// own order, on its own thread, and decides everything from what it is given, which is exactly
// what it would have read itself. What was not fetched ahead (yet) it reads itself.
//
// No folder or file is ever open in two threads at once: what the walk asks for while a thread
// is fetching it is waited for (the walk's next item, never more), and what is only queued is
// taken back and read by the walk. Whatever the walk has gone past is dropped. Everything is
// opened read-only and with access times kept, as the walk itself opens it.

#include "audio/ByteReader.h"
#include "scan/FolderListing.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace scan {

enum class ReadAheadFor {
    Albums, // folders with the sizes of their files, and each album's chosen audio file
    Clips,  // folders, and the size of every file listed
};

// How far ahead the threads may get, and when they start.
struct ReadAheadLimits {
    std::size_t folders = 512;    // listings fetched and not yet asked for
    std::size_t entries = 262144; // entries in them, a few tens of MB at most
    std::size_t files = 64;       // audio files held open with their head and tail
    std::size_t clipSizes = 1024;
    // The threads start once this many of the walk's own folder reads took slowRead or longer;
    // 0 starts them at once. On a local disk with a warm cache a read takes some microseconds,
    // and handing work to threads would cost more than it saves.
    int slowReadsToStart = 4;
    std::chrono::microseconds slowRead{1000};
};

class ReadAhead {
public:
    using Limits = ReadAheadLimits;
    // The size of a clip, or nothing when it cannot be opened.
    using ClipSize = std::function<std::optional<std::uint64_t>(const Path &)>;

    // `jobs` threads; with fewer than two there are none and every call reads on the caller's
    // thread, as a walk without read-ahead does.
    ReadAhead(int jobs, ReadAheadFor purpose, ClipSize clipSize = {}, Limits limits = Limits());
    ~ReadAhead(); // stop()
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The threads have started.
    bool active() const { return !threads_.empty(); }

    // Whether the albums' audio files are guessed among all the formats the probe reads, or
    // among MP3, WMA and Ogg Vorbis only, as the scan's options say; before start().
    void guessMoreFormats(bool moreFormats) { moreFormats_ = moreFormats; }

    // Where a walk starts, given exactly as the walk will ask for it. The threads start here when
    // the limits say so, else once the walk's own reads turn out slow.
    void start(const Path &root);
    // Drops everything not yet handed over and waits for each thread's call in progress to end.
    void stop();

    // listFolder(folder, detail), from what was fetched ahead where it was. `place` is where the
    // folder stands in the walk (the root at {}), so that what lies below it can be fetched ahead
    // when the walk reads it itself.
    using WalkPosition = std::vector<std::uint32_t>;
    FolderListing listFolder(const Path &folder, ListingDetail detail, const WalkPosition *place = nullptr);
    // The audio file the probe chose, opened and fetched as AudioFile::openAndFetch(file,
    // listedSize) does; nothing when it was not fetched ahead, and the caller opens it itself.
    std::optional<audio::AudioFile> takeAudioFile(const Path &file, std::uint64_t listedSize);
    // The clip's size as ClipSize gives it, when it was fetched ahead: false when it was not.
    bool takeClipSize(const Path &file, std::optional<std::uint64_t> &size);

    // A walk position is where an entry stands in the walk: its position and its folders' among
    // their siblings, in the walk's name order. Depth-first order is the order of these.

private:
    enum Kind { FolderKind = 0, FileKind = 1, kKinds = 2 };
    enum class State { Queued, Fetching, Done };
    struct Item {
        WalkPosition place;
        State state = State::Queued;
        bool expanded = false;       // its sub-folders and files were queued
        std::uint64_t listedSize = 0;
        FolderListing listing;
        std::size_t entries = 0;
        audio::AudioFile audio;
        std::optional<std::uint64_t> clipSize;
    };
    using Key = std::pair<WalkPosition, std::string>;
    struct Job {
        Kind kind;
        std::string path;
        WalkPosition place;
        std::uint64_t listedSize;
        bool survey = false; // a folder above the walk, listed again for what follows in it
    };
    struct Planned {
        Kind kind;
        WalkPosition place;
        std::string path;
        std::uint64_t listedSize = 0;
    };

    void work();
    std::optional<Job> nextJob();
    bool hasRoom(Kind kind) const;
    void requeue(Kind kind, Key key);
    void finish(const Job &job, Item &&fetched, std::vector<Planned> &&plan);
    // What the walk will ask for below a listing: its folders and the files wanted of it.
    std::vector<Planned> plan(const WalkPosition &place, const Path &folder, const FolderListing &listing) const;
    // Queues a plan, unless the folder was planned already (a second way into it).
    void expand(const FolderListing &listing, std::vector<Planned> &&plan);
    void spawn();
    // Starts the threads at a folder the walk has just read itself.
    void engage(const WalkPosition &place, const Path &folder, const FolderListing &listing);
    // The walk has come to `place` without asking for anything fetched ahead.
    void advance(Kind kind, const WalkPosition &place);
    // Drops what the walk has passed: everything of `kind` before `place`.
    void passed(Kind kind, const WalkPosition &place);
    void forget(Kind kind, std::map<std::string, Item>::iterator item);
    // Files to close once the lock is let go: a close on a network share is a round trip.
    std::vector<audio::AudioFile> takeClosing();
    void wakeOne();
    // The item handed over, or nothing when the caller is to read it itself; `expandAfter` is
    // set when that read should be expanded. `readingAt`: where the caller stands in the walk,
    // for an item that was never queued.
    std::optional<Item> take(Kind kind, const std::string &path, std::optional<WalkPosition> *expandAfter = nullptr,
                             const WalkPosition *readingAt = nullptr);

    const ReadAheadFor purpose_;
    const ClipSize clipSize_;
    const Limits limits_;
    const int jobs_;
    ListingDetail detail_;
    bool moreFormats_ = true;
    bool started_ = false;
    int slowReads_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;  // for the threads: work queued or room made
    std::condition_variable ready_; // for the walk: an item fetched
    bool stopping_ = false;
    int idle_ = 0;             // threads waiting for work or room
    bool walkWaiting_ = false; // the walk waits for an item a thread is fetching
    std::map<std::string, Item> items_[kKinds];
    std::set<Key> queued_[kKinds];
    std::set<Key> done_[kKinds];
    std::size_t fetching_[kKinds] = {0, 0};
    std::size_t heldEntries_ = 0;
    std::optional<WalkPosition> cursor_[kKinds];
    std::set<FolderIdentity> expandedFolders_;
    std::deque<std::pair<WalkPosition, std::string>> surveys_;
    std::vector<audio::AudioFile> closing_;
    std::vector<std::thread> threads_;
};

} // namespace scan
