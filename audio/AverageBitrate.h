#pragma once
// The average bitrate the rows show for the newer formats: the audio's bytes over the playing time.

#include <cstdint>
#include <limits>

namespace audio {

// Whole kbit/s, truncated; 0 without a playing time. A rate no integer can hold (a few samples
// declared for a big file) is kept to the largest one rather than cast out of range.
inline std::uint32_t averageKbitPerSecond(std::int64_t audioBytes, double seconds)
{
    if (!(seconds > 0) || audioBytes <= 0)
        return 0;
    const double rate = double(audioBytes) * 8.0 / seconds / 1000.0;
    constexpr double kMost = double(std::numeric_limits<std::uint32_t>::max());
    return rate >= kMost ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(rate);
}

} // namespace audio
