#pragma once
// Built into the video module (libquelmoro-video.so) alone, over FFmpeg: nothing outside
// video/module/ includes this, as the library and the programs do not link it; they reach the
// reader through the module's table (video/VideoModule.h).

#include "video/ModuleInterface.h"

#include <QString>

#include <cstdint>

namespace video {

// Whole seconds as MM:SS under an hour and HH:MM:SS from an hour on, each part two digits or more.
QString durationText(std::int64_t seconds);

} // namespace video

// The module's one entry point, looked up by name (kEntryPoint) when the module is loaded.
extern "C" const video::ReaderModule *quelmoro_video_module();
