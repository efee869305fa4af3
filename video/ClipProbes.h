#pragma once
// Clips probed on threads of their own. On a share every read is a round trip, and FFmpeg's look
// at one clip makes several; a listing that probes one clip after the other spends its time
// waiting. Here a few threads probe the listed clips in the listing's order, a bounded way ahead
// of it, each read with its own FFmpeg context (one per clip and thread, never shared).
//
// The listing still takes the results one by one, in its order, on its own thread, and makes the
// rows there from what it is handed, which is what it would have read itself. A clip that a thread
// could not read for a reason that says nothing about the clip (no descriptors left, an I/O
// error) is handed back, and the listing reads it itself and meets the failure itself if it lasts;
// after a thread ran out of descriptors the listing reads every clip not yet probed itself.
//
// A stop drops what is queued and cancels the probes running; it never waits long for a thread
// stuck in the kernel on a share that stopped answering: such a thread is left to end on its
// own, owning with the others what they use.

#include "scan/FolderListing.h"
#include "video/VideoProperties.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace core {
class ProgressObserver;
} // namespace core

namespace video {

// How far ahead the threads may get, and seams for tests.
struct ClipProbeLimits {
    // Clips given to the threads and not yet taken by the listing, at most; 0: four per thread.
    std::size_t ahead = 0;
    // Called on a thread before each probe (it may throw as a failing read does, or block as a
    // read on a dead share).
    std::function<void(const scan::Path &)> beforeProbe = {};
    // Called before each thread is made (it may throw as std::thread does).
    std::function<void()> beforeThread = {};
};

class ClipProbes {
public:
    // What was read of one clip: its length (nothing when it cannot be opened) and its video stream.
    struct Facts {
        std::optional<std::uint64_t> bytes;
        VideoStreamInfo video;
    };
    // A clip's length when it is known already (fetched ahead with the listing).
    using KnownBytes = std::optional<std::optional<std::uint64_t>>;

    // `jobs` threads at most, fewer where the descriptor limit leaves too few beside the
    // `otherThreads` reading for the listing (one descriptor each); with fewer than two there are
    // none, and the listing probes every clip itself. Reads are bounded by `read`. While the
    // listing waits long for a thread, `events` (may be null) is let through and asked whether to stop.
    ClipProbes(int jobs, const VideoReadLimits &read, core::ProgressObserver *events, std::size_t otherThreads = 0,
               ClipProbeLimits limits = {});
    // The stop: drops what is queued, cancels the probes running and lets their threads end.
    ~ClipProbes();
    ClipProbes(const ClipProbes &) = delete;
    ClipProbes &operator=(const ClipProbes &) = delete;

    // Threads were made.
    bool active() const { return !threads_.empty(); }
    std::size_t threads() const { return threads_.size(); }
    // Another clip may be given.
    bool hasRoom() const;
    // Queues the next clip of the listing.
    void give(const scan::Path &file, KnownBytes bytes = {});
    // The facts of the earliest clip given and not yet taken, once a thread has read them;
    // nothing when the listing is to read that clip itself. Throws scan::ReadAheadStopped when a
    // stop was asked for while it waited for a thread that does not come back.
    std::optional<Facts> take();

private:
    class Pool;

    std::shared_ptr<Pool> pool_;
    std::vector<std::thread> threads_;
};

} // namespace video
