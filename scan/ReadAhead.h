#pragma once
// Read-ahead for slow file systems. On a network share every system call is a round trip, and a
// walk that waits on each listing and each read in turn spends its time waiting. Here a few
// threads list the folders of a walk and fetch the files its readers will want, in the walk's
// order and a bounded way ahead of it, so that the walk finds them ready. Their number grows
// while the walk waits on them, as far as the share gives more for more requests at once.
//
// The threads only fetch. The walk still asks for every listing and every file itself, in its
// own order, on its own thread, and decides everything from what it is given, which is exactly
// what it would have read itself. What was not fetched ahead (yet) it reads itself.
//
// No folder or file is ever open in two threads at once: what the walk asks for while a thread
// is fetching it is waited for (the walk's next item, never more), and what is only queued is
// taken back and read by the walk. Whatever the walk has gone past is dropped. Everything is
// opened read-only and with access times kept, as the walk itself opens it.
//
// A thread's failure never shortens the list: a fetch that fails for want of descriptors gives
// back every file held and leaves the item to the walk, which reads it itself and reports what
// it meets; anything else a thread throws is thrown to the walk at its next call. A stop never
// waits for a thread stuck in the kernel on a share that stopped answering: such a thread is
// left to end on its own, owning with the others what they use.

#include "audio/ByteReader.h"
#include "scan/FolderFiles.h"
#include "scan/FolderListing.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace core {
class ProgressObserver;
} // namespace core

namespace scan {

// The most threads a read-ahead runs, whatever it starts with.
inline constexpr int kMaxReadAheadJobs = 64;

enum class ReadAheadFor {
    Albums, // folders with the sizes of their files, and each album's chosen audio file
    Clips,  // folders, and the size of every file listed
};

// How far ahead the threads may get, when they start and how many they become. The bounds leave
// work ahead for the most threads: some listings each, and a file each (a file's fetch is a few
// round trips, a listing's one per entry; more files ahead gave no more speed on a 1 ms share).
struct ReadAheadLimits {
    std::size_t folders = 1024;   // listings fetched and not yet asked for
    std::size_t entries = 262144; // entries in them, a few tens of MB at most
    std::size_t files = 64;       // audio files held open with their head and tail (20 KiB each)
    std::size_t clipSizes = 1024;
    // The threads start once this many of the walk's own folder reads took slowRead or longer;
    // 0 starts them at once. On a local disk with a warm cache a read takes some microseconds,
    // and handing work to threads would cost more than it saves.
    int slowReadsToStart = 4;
    std::chrono::microseconds slowRead{1000};
    // One more thread is made whenever the walk asks for an item no thread has fetched yet while
    // every thread is busy and most of the latest fetches took slowRead or longer, up to this many
    // (and what the descriptor limit leaves).
    std::size_t mostThreads = kMaxReadAheadJobs;
    // Seams for tests: called before each thread is made (it may throw as std::thread does) and
    // on a thread before each fetch (it may throw or block, as a failing or stuck system call).
    std::function<void()> beforeThread = {};
    std::function<void(const Path &)> beforeFetch = {};
};

// Thrown to the walk when a stop was asked for while it waited for a thread that does not come
// back with what the walk needs next (a share that stopped answering).
class ReadAheadStopped : public std::exception {
public:
    const char *what() const noexcept override { return "read-ahead stopped"; }
};

class ReadAhead {
public:
    using Limits = ReadAheadLimits;
    // The size of a clip, or nothing when it cannot be opened.
    using ClipSize = std::function<std::optional<std::uint64_t>(const Path &)>;
    // Where an entry stands in the walk: its number and its folders' among their siblings, in
    // walkOrder (the root at {}). Depth-first order is the order of these.
    using WalkPosition = std::vector<std::uint32_t>;

    // What the threads did for the walk, so far.
    struct Stats {
        std::size_t listingsHanded = 0; // listings the walk was given, fetched ahead
        std::size_t filesHanded = 0;    // audio files (or clip sizes) the walk was given
        std::size_t readByScan = 0;     // what the walk asked for with the threads running, and read itself
        std::size_t mostFilesHeld = 0;  // audio files open in the threads at once (fetching or fetched), at most
        std::size_t threads = 0;        // threads made, those of the start and those grown
        std::size_t threadsAtStart = 0; // threads made when they started
        std::size_t mostFetching = 0;   // fetches in flight at once, at most
        std::size_t entryReads = 0;     // getdents64 calls the threads made for their listings
    };

    // `jobs` threads to start with, fewer where the descriptor limit leaves too few for them;
    // with fewer than two there are none and every call reads on the caller's thread, as a walk
    // without read-ahead does. From there they grow up to Limits::mostThreads.
    ReadAhead(int jobs, ReadAheadFor purpose, ClipSize clipSize = {}, Limits limits = Limits());
    // Drops everything not yet handed over. Threads waiting for work end at once; a thread in a
    // system call is not waited for and ends when the call returns. The files held are closed by
    // the threads together, and not waited for either.
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The threads have started.
    bool active() const { return active_; }

    // Whether the albums' audio files are guessed among all the formats the probe reads, or
    // among MP3, WMA and Ogg Vorbis only, as the scan's options say; before start().
    void guessMoreFormats(bool moreFormats);
    // Which album folders the probe reads a file of (the others are left out of the list by
    // their size): no file is fetched for the rest. All of them when not given; before start().
    using AlbumWanted = std::function<bool(const FolderFiles &)>;
    void fetchFilesOnlyOf(AlbumWanted wanted);
    // The walk takes the inode a folder read gives for a folder of `device` as its identity
    // (entryInodesIdentifyFolders), and gives it to listFolder as `known`: the threads then do
    // not look at such folders for it either. Nothing: they look at every folder they list.
    void entryInodesIdentifyFoldersOn(std::optional<dev_t> device);

    // Where a walk starts, given exactly as the walk will ask for it. The threads start here when
    // the limits say so, else once the walk's own reads turn out slow. While the walk waits for a
    // thread, `events` (may be null) is let through after a while and asked whether to stop.
    void start(const Path &root, core::ProgressObserver *events = nullptr);

    // listFolder(folder, detail), from what was fetched ahead where it was. `place` is where the
    // folder stands in the walk, so that what lies below it can be fetched ahead when the walk
    // reads it itself. May throw ReadAheadStopped, and what a thread failed with. With
    // `readItself`, what is not handed over is read by it (the walk reads relative to the
    // descriptors it holds) rather than by scan::listFolder. `known` is the folder's identity as
    // the walk knows it (as listFolderAt takes it): a listing handed over has that identity too.
    // The folder is a path's bytes: the walk asks for every folder, and a Path of each would cost
    // it more than the read.
    FolderListing listFolder(const std::string &folder, ListingDetail detail, const WalkPosition *place = nullptr,
                             const std::function<FolderListing()> &readItself = {},
                             const FolderIdentity *known = nullptr);
    // The audio file the probe chose, opened and fetched as AudioFile::openAndFetch(file,
    // listedSize) does; nothing when it was not fetched ahead, and the caller opens it itself.
    std::optional<audio::AudioFile> takeAudioFile(const std::string &file, std::uint64_t listedSize);
    // An audio file the probe is done with: a thread closes it, as a close on a share is a round
    // trip the walk need not wait for. Closed at once where no thread runs.
    void closeLater(audio::AudioFile &&file);
    // The clip's size as ClipSize gives it, when it was fetched ahead: false when it was not.
    bool takeClipSize(const Path &file, std::optional<std::uint64_t> &size);

    Stats stats() const;
    // Returns once every thread waits for work or for room (for tests: the threads have fetched
    // all they may).
    void waitUntilIdle();

private:
    class Pool;

    void spawn();
    void stop();

    std::shared_ptr<Pool> pool_;
    int jobs_;
    bool active_ = false;
    bool started_ = false;
    bool spawnFailed_ = false;
    int slowReads_ = 0;
};

} // namespace scan
