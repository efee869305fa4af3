#pragma once
// Frame size, duration and codec of a media file's video stream, read from the container headers
// with FFmpeg's libavformat in the video module (loaded at the first read, see VideoModule.h).
// One object serves many files, one at a time.

#include <QString>

#include <cstdint>
#include <filesystem>

namespace video {

// What one read found; all empty ("0x0", no texts) when the file has no readable video stream.
struct VideoStreamInfo {
    int Width = 0;
    int Height = 0;
    QString Duration; // MM:SS, or HH:MM:SS from one hour on
    QString Codec;    // description of the compression code

    QString frameSizeText() const { return QString::number(Width) + QLatin1Char('x') + QString::number(Height); }
};

// How much one read may cost. A file that needs more is taken as unreadable.
struct VideoReadLimits {
    std::int64_t probeBytes = 1 << 20;        // what format detection may look at
    std::int64_t analyzeBytes = 4 << 20;      // what the stream analysis may read, when it is needed
    std::int64_t analyzeMicroseconds = 3'000'000;
    std::int64_t totalBytes = 48ll << 20;     // every byte read from the file, seeks to its end included
    int deadlineMilliseconds = 4000;
};

class VideoProperties {
public:
    std::filesystem::path FileName;
    VideoStreamInfo Video;
    VideoReadLimits limits;

    // Reads FileName into Video; never throws. Each read starts from an empty Video.
    void ReadInfo() noexcept;
};

} // namespace video
