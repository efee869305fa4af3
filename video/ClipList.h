#pragma once
// The clip list: one video row per file below a folder, with its size and what VideoProperties
// reads of it.

#include "core/RowListModel.h"
#include "scan/FolderListers.h"
#include "scan/ReadAhead.h"
#include "video/ClipProbes.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace core {
class ProgressObserver;
} // namespace core

namespace video {

class VideoProperties;

// The size cell of a clip: whole megabytes (1048576 bytes, remainder dropped) plus one.
QString clipSizeText(std::uint64_t bytes);

// The length of a file opened for reading, or nothing when it cannot be opened
// (core::platform::meansUnreadable); any other failure throws core::platform::ReadFailure.
std::optional<std::uint64_t> fileBytes(const scan::Path &file);

// One row: file name, size cell ("-" without a size), frame size, duration and codec. With
// `readAhead`, the size is taken from it where it was fetched ahead.
core::VideoRow clipRow(const scan::Path &file, VideoProperties &info, scan::ReadAhead *readAhead = nullptr);
// The same row from what was read of the file.
core::VideoRow clipRow(const scan::Path &file, const std::optional<std::uint64_t> &bytes, const VideoStreamInfo &video);

// Lists every file below `folder` and appends one row per file to `list`, in listing order,
// handling pending events after each file; a stop requested there ends the listing after that
// file. The list is neither emptied nor sorted. Throws CommandError when the video module cannot
// be loaded. Returns the
// folder of the first file listed (the new video folder), or `folder` when it holds no files.
// With more than one read-ahead job, threads list the folders and take the files' sizes ahead of
// the listing, and as many threads probe the clips (ClipProbes) with the limits of `info`; the
// rows are still made and added here, one after the other. With one job everything is read here.
// Folders that could not be read are counted in `unread` (may be null).
scan::Path addClips(const scan::Path &folder, core::RowListModel &list, VideoProperties &info,
                    core::ProgressObserver *events, int readAheadJobs = 1, const scan::ReadAheadLimits &limits = {},
                    scan::UnreadFolders *unread = nullptr, const ClipProbeLimits &probeLimits = {});

} // namespace video
