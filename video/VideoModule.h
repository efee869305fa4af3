#pragma once
// The video reader lives in a module of its own (libquelmoro-video.so, next to the executables),
// because it pulls in FFmpeg's libraries, well over a hundred of them. Only listing clips loads it,
// so the window and the scan, tags and export commands start without them. This is the library's
// side: loading the module and finding its table. What is built into the module alone is under
// video/module/, which nothing outside it includes.

#include "video/ModuleInterface.h"

namespace video {

// The module, loaded at the first call and kept for the run; null when it cannot be loaded.
const ReaderModule *readerModule();

// The module, or a CommandError saying which file could not be loaded and why.
const ReaderModule &requireReaderModule();

// One read through the module, on any thread (each call its own); empty when it is not loaded.
void readVideo(VideoRead &call) noexcept;

} // namespace video
