#pragma once
// A search that may run through the whole of a big file (the MPEG frame search over a file that
// holds no MPEG audio) pauses now and then for whoever runs it: a window handles its events and
// may ask the read to stop.

#include <chrono>
#include <stdexcept>

namespace audio {

class LongReadHook {
public:
    virtual ~LongReadHook() = default;
    // Called every few milliseconds during a long read; false ends the read.
    virtual bool carryOn() = 0;
};

// Thrown out of a reader's LoadFile when its hook asked to stop: the file's results are not known.
class ReadStopped : public std::runtime_error {
public:
    ReadStopped() : std::runtime_error("Reading stopped") {}
};

// Calls the hook when `interval` has passed since the start or the last call, so a short read
// never calls it and a long one does at a steady pace, whatever the speed of the disk.
class LongReadPacer {
public:
    static constexpr std::chrono::milliseconds kInterval{20};

    explicit LongReadPacer(LongReadHook *hook) : hook_(hook), next_(Clock::now() + kInterval) {}

    // Throws ReadStopped when the hook says so.
    void step()
    {
        if (!hook_)
            return;
        const Clock::time_point now = Clock::now();
        if (now < next_)
            return;
        if (!hook_->carryOn())
            throw ReadStopped();
        next_ = Clock::now() + kInterval;
    }

private:
    using Clock = std::chrono::steady_clock;
    LongReadHook *hook_;
    Clock::time_point next_;
};

} // namespace audio
