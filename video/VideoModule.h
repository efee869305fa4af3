#pragma once
// The video reader lives in a module of its own (libquelmoro-video.so, next to the executables),
// because it pulls in FFmpeg's libraries, well over a hundred of them. Only listing clips loads it,
// so the window and the scan, tags and export commands start without them.

#include "video/VideoProperties.h"

#include <QString>

#include <filesystem>

namespace video {

// What the module hands out: its one entry point returns this table. `interfaceVersion` guards
// against a module left over from another build of the program.
struct ReaderModule {
    static constexpr int kInterfaceVersion = 1;
    int interfaceVersion = kInterfaceVersion;
    // Reads the video stream's properties of one file into `video` (left empty when unreadable).
    void (*readInfo)(const std::filesystem::path &file, const VideoReadLimits &limits,
                     VideoStreamInfo &video) noexcept = nullptr;
};

// The file name of the module and the name of its entry point.
inline constexpr char kModuleFileName[] = "libquelmoro-video.so";
inline constexpr char kEntryPoint[] = "quelmoro_video_module";

// The module, loaded at the first call and kept for the run; null when it cannot be loaded.
const ReaderModule *readerModule();

// The module, or a CommandError saying which file could not be loaded and why.
const ReaderModule &requireReaderModule();

} // namespace video

extern "C" const video::ReaderModule *quelmoro_video_module();
