#pragma once
// What the video module (libquelmoro-video.so) and the library that loads it share: the table of
// the module's functions, the module's file name and the name of its one entry point. Nothing
// here can be called without the module loaded.

#include "video/VideoProperties.h"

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

} // namespace video
