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
//
// A thread's failure never shortens the list: a fetch that fails for want of descriptors gives
// back every file held and leaves the item to the walk, which reads it itself and reports what
// it meets; anything else a thread throws is thrown to the walk at its next call. A stop never
// waits for a thread stuck in the kernel on a share that stopped answering: such a thread is
// left to end on its own, owning with the others what they use.

#include "audio/ByteReader.h"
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
        std::size_t threads = 0;        // threads made
    };

    // `jobs` threads at most, fewer where the descriptor limit leaves too few for them; with
    // fewer than two there are none and every call reads on the caller's thread, as a walk
    // without read-ahead does.
    ReadAhead(int jobs, ReadAheadFor purpose, ClipSize clipSize = {}, Limits limits = Limits());
    // Drops everything not yet handed over. Threads waiting for work end at once; a thread in a
    // system call is not waited for and ends when the call returns.
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The threads have started.
    bool active() const { return !threads_.empty(); }

    // Whether the albums' audio files are guessed among all the formats the probe reads, or
    // among MP3, WMA and Ogg Vorbis only, as the scan's options say; before start().
    void guessMoreFormats(bool moreFormats);

    // Where a walk starts, given exactly as the walk will ask for it. The threads start here when
    // the limits say so, else once the walk's own reads turn out slow. While the walk waits for a
    // thread, `events` (may be null) is let through after a while and asked whether to stop.
    void start(const Path &root, core::ProgressObserver *events = nullptr);

    // listFolder(folder, detail), from what was fetched ahead where it was. `place` is where the
    // folder stands in the walk, so that what lies below it can be fetched ahead when the walk
    // reads it itself. May throw ReadAheadStopped, and what a thread failed with. With
    // `readItself`, what is not handed over is read by it (the walk reads relative to the
    // descriptors it holds) rather than by scan::listFolder.
    FolderListing listFolder(const Path &folder, ListingDetail detail, const WalkPosition *place = nullptr,
                             const std::function<FolderListing()> &readItself = {});
    // The audio file the probe chose, opened and fetched as AudioFile::openAndFetch(file,
    // listedSize) does; nothing when it was not fetched ahead, and the caller opens it itself.
    std::optional<audio::AudioFile> takeAudioFile(const Path &file, std::uint64_t listedSize);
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
    std::vector<std::thread> threads_;
    int jobs_;
    bool started_ = false;
    bool spawnFailed_ = false;
    int slowReads_ = 0;
};

} // namespace scan
