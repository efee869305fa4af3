#pragma once
// The average bitrate of the lossless readers: the audio's bytes over the duration.

#include <cstdint>
#include <limits>

namespace audio {

// Whole kbit/s, truncated; 0 when the duration is not positive. A damaged header can give a
// duration of a few nanoseconds, so the quotient is capped before it becomes an integer.
inline std::uint32_t averageKbps(std::int64_t bytes, double seconds)
{
    if (!(seconds > 0) || bytes <= 0)
        return 0;
    const double kbps = double(bytes) * 8 / seconds / 1000;
    constexpr double kMax = double(std::numeric_limits<std::uint32_t>::max());
    return kbps >= kMax ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(kbps);
}

} // namespace audio
