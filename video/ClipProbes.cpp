#include "video/ClipProbes.h"

#include "core/Progress.h"
#include "core/platform/Files.h"
#include "scan/ReadAhead.h"
#include "video/ClipList.h"
#include "video/VideoModule.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

// The pool's state, all under its one mutex. The clips given and not yet taken stand in `clips_`
// in the listing's order, the first of them the listing's `firstIndex_`-th. Each is Queued,
// Probing (a thread reads it), Done (its facts are there) or HandedBack (the listing reads it
// itself). The threads take the Queued ones in order: those before `nextToProbe_` are all
// claimed, those from it on all Queued. Nothing is queued once the stop began; a thread that comes
// back from a probe after it drops what it read.

namespace video {

namespace {

// As the read-ahead waits: in slices, and once the wait has lasted kPatience, events are let
// through between slices and a stop ends it. On a working disk or share no wait comes near it.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
constexpr auto kPatience = std::chrono::milliseconds(250);
// A cancelled probe ends at its next read, within a round trip on a working share; a stop waits
// that long for the threads, so that they end with it, and no longer for one stuck in the kernel.
constexpr auto kStopWait = std::chrono::milliseconds(250);
// Descriptors left to the rest of the program, as the read-ahead leaves them.
constexpr std::size_t kReservedDescriptors = 16;
// Enough clips ahead that no thread waits for the listing to hand it the next one.
constexpr std::size_t kAheadPerThread = 4;

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

} // namespace

class ClipProbes::Pool {
public:
    Pool(const VideoReadLimits &read, core::ProgressObserver *events, ClipProbeLimits limits, std::size_t ahead)
        : read_(read), events_(events), limits_(std::move(limits)), ahead_(ahead)
    {
    }

    const ClipProbeLimits &limits() const { return limits_; }
    void prepare(std::size_t threads) { working_.assign(threads, false); }
    // The body of thread `slot`.
    void work(std::size_t slot);
    bool hasRoom();
    void give(const scan::Path &file, KnownBytes bytes);
    std::optional<Facts> take();
    // Drops what is queued and cancels the probes; the slots of the threads still in a probe
    // after a short wait (not to be waited for).
    std::vector<bool> stop();

private:
    enum class State { Queued, Probing, Done, HandedBack };
    struct Clip {
        scan::Path file; // until a thread claims it
        KnownBytes bytes;
        State state = State::Queued;
        Facts facts;
    };
    struct Probed {
        Facts facts;
        bool handBack = false;
        int failedWith = 0;
    };

    Probed probe(scan::Path file, const KnownBytes &bytes);
    bool hasClaimable() const { return !exhausted_ && nextToProbe_ < firstIndex_ + clips_.size(); }

    const VideoReadLimits read_;
    core::ProgressObserver *const events_;
    const ClipProbeLimits limits_;
    const std::size_t ahead_;
    std::atomic<bool> cancelled_{false}; // read by the module's reads without the lock

    std::mutex mutex_;
    std::condition_variable wake_;  // for the threads: a clip queued, or the stop
    std::condition_variable ready_; // for the listing and the stop: a probe ended
    bool stopping_ = false;
    bool exhausted_ = false; // a thread ran out of descriptors: the listing reads the rest itself
    std::deque<Clip> clips_;
    std::size_t firstIndex_ = 0;
    std::size_t nextToProbe_ = 0;
    std::vector<bool> working_; // per thread slot: outside the lock, probing
    std::size_t probing_ = 0;
};

void ClipProbes::Pool::work(std::size_t slot)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || hasClaimable(); });
        if (stopping_)
            return;
        const std::size_t index = nextToProbe_++;
        Clip &clip = clips_[index - firstIndex_];
        clip.state = State::Probing;
        // Moved out, as the stop may drop the clip while the probe runs; the listing has the name.
        scan::Path file = std::move(clip.file);
        const KnownBytes bytes = clip.bytes;
        working_[slot] = true;
        ++probing_;
        lock.unlock();
        Probed probed = probe(std::move(file), bytes);
        lock.lock();
        working_[slot] = false;
        --probing_;
        ready_.notify_all();
        if (stopping_)
            return;
        Clip &done = clips_[index - firstIndex_];
        if (probed.handBack) {
            done.state = State::HandedBack;
            // The listing needs the descriptors more than the threads do: no more probes.
            if (outOfDescriptors(probed.failedWith))
                exhausted_ = true;
        } else {
            done.state = State::Done;
            done.facts = std::move(probed.facts);
        }
    }
}

ClipProbes::Pool::Probed ClipProbes::Pool::probe(scan::Path file, const KnownBytes &bytes)
{
    // Nothing a thread meets may end the program or pass unseen: what fails here the listing
    // meets again when it reads the clip itself.
    Probed probed;
    try {
        if (limits_.beforeProbe)
            limits_.beforeProbe(file);
        probed.facts.bytes = bytes ? *bytes : fileBytes(file);
        VideoRead call;
        call.file = std::move(file);
        call.limits = read_;
        call.cancelled = &cancelled_;
        readVideo(call);
        if (call.openError) {
            probed.handBack = true;
            probed.failedWith = call.openError;
        } else {
            probed.facts.video = std::move(call.video);
        }
    } catch (const core::platform::ReadFailure &failure) {
        probed.handBack = true;
        probed.failedWith = failure.error();
    } catch (...) {
        probed.handBack = true;
    }
    return probed;
}

bool ClipProbes::Pool::hasRoom()
{
    const std::lock_guard lock(mutex_);
    return clips_.size() < ahead_;
}

void ClipProbes::Pool::give(const scan::Path &file, KnownBytes bytes)
{
    const std::lock_guard lock(mutex_);
    Clip &clip = clips_.emplace_back();
    clip.file = file;
    clip.bytes = bytes;
    if (!exhausted_)
        wake_.notify_one();
}

std::optional<ClipProbes::Facts> ClipProbes::Pool::take()
{
    std::unique_lock lock(mutex_);
    const auto begun = std::chrono::steady_clock::now();
    for (;;) {
        const State state = clips_.front().state;
        if (state == State::Done || state == State::HandedBack || (state == State::Queued && exhausted_))
            break;
        ready_.wait_for(lock, kWaitSlice);
        if (!events_ || std::chrono::steady_clock::now() - begun < kPatience)
            continue;
        // A thread that long on one clip may be stuck on a share that stopped answering: the
        // user may still stop, and the window must still answer.
        lock.unlock();
        events_->processEventsWhileWaiting();
        const bool stop = events_->stopRequested();
        lock.lock();
        if (stop)
            throw scan::ReadAheadStopped();
    }
    std::optional<Facts> facts;
    if (clips_.front().state == State::Done)
        facts = std::move(clips_.front().facts);
    clips_.pop_front();
    ++firstIndex_;
    nextToProbe_ = std::max(nextToProbe_, firstIndex_);
    return facts;
}

std::vector<bool> ClipProbes::Pool::stop()
{
    std::unique_lock lock(mutex_);
    stopping_ = true;
    cancelled_ = true;
    clips_.clear();
    wake_.notify_all();
    ready_.wait_for(lock, kStopWait, [&] { return probing_ == 0; });
    return working_;
}

ClipProbes::ClipProbes(int jobs, const VideoReadLimits &read, core::ProgressObserver *events,
                       std::size_t otherThreads, ClipProbeLimits limits)
{
    if (jobs < 2)
        return;
    // A thread holds one descriptor while it probes (the size is taken before FFmpeg opens the
    // clip), and so does each of the listing's other threads.
    const std::size_t left = core::platform::descriptorsLeft();
    const std::size_t reserved = kReservedDescriptors + otherThreads;
    const std::size_t threads = std::min(static_cast<std::size_t>(jobs), left > reserved ? left - reserved : 0);
    if (threads < 2)
        return;
    const std::size_t ahead = limits.ahead ? limits.ahead : kAheadPerThread * threads;
    pool_ = std::make_shared<Pool>(read, events, std::move(limits), ahead);
    pool_->prepare(threads);
    threads_.reserve(threads);
    try {
        for (std::size_t slot = 0; slot < threads; ++slot) {
            if (pool_->limits().beforeThread)
                pool_->limits().beforeThread();
            // The thread shares the pool: a stop does not wait for a thread stuck in the kernel,
            // which then finds the pool still there when it comes back.
            threads_.emplace_back([pool = pool_, slot] { pool->work(slot); });
        }
    } catch (const std::system_error &) {
        // No more threads to be had: the listing goes on with those made, or alone.
    }
}

ClipProbes::~ClipProbes()
{
    if (!pool_)
        return;
    const std::vector<bool> working = pool_->stop();
    for (std::size_t slot = 0; slot < threads_.size(); ++slot) {
        // A thread waiting for work ends at once; one still in a system call ends when it returns.
        if (working[slot])
            threads_[slot].detach();
        else
            threads_[slot].join();
    }
}

bool ClipProbes::hasRoom() const
{
    return active() && pool_->hasRoom();
}

void ClipProbes::give(const scan::Path &file, KnownBytes bytes)
{
    pool_->give(file, bytes);
}

std::optional<ClipProbes::Facts> ClipProbes::take()
{
    return pool_->take();
}

} // namespace video
