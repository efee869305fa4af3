#pragma once
// What the video module (libquelmoro-video.so) and the library that loads it share: the table of
// the module's functions, the module's file name and the name of its one entry point. Nothing
// here can be called without the module loaded.

#include "video/VideoProperties.h"

#include <atomic>
#include <filesystem>

namespace video {

// One read of one file: what it is given and what it gives back. Every read has its own, with
// its own FFmpeg context inside the module, so reads on several threads share nothing.
struct VideoRead {
    std::filesystem::path file;
    VideoReadLimits limits;
    // Set from another thread to end the read at its next step; the file then counts as unreadable.
    const std::atomic<bool> *cancelled = nullptr;
    // The video stream's properties; left empty when the file is unreadable.
    VideoStreamInfo video;
    // The errno of an open that failed for a reason that says nothing about the file (no
    // descriptors left, an I/O error), else 0: the empty result then is not the file's.
    int openError = 0;
};

// What the module hands out: its one entry point returns this table. `interfaceVersion` guards
// against a module left over from another build of the program.
struct ReaderModule {
    static constexpr int kInterfaceVersion = 2;
    int interfaceVersion = kInterfaceVersion;
    void (*read)(VideoRead &call) noexcept = nullptr;
};

// The file name of the module and the name of its entry point.
inline constexpr char kModuleFileName[] = "libquelmoro-video.so";
inline constexpr char kEntryPoint[] = "quelmoro_video_module";

} // namespace video
