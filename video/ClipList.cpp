#include "video/ClipList.h"

#include "core/Progress.h"
#include "core/platform/Files.h"
#include "scan/ReadAhead.h"
#include "video/VideoProperties.h"
#include "video/VideoModule.h"

#include <cerrno>
#include <vector>

namespace video {

QString clipSizeText(std::uint64_t bytes)
{
    return QString::number(bytes / 1048576 + 1);
}

std::optional<std::uint64_t> fileBytes(const scan::Path &file)
{
    const core::platform::Descriptor opened = core::platform::openForReading(file);
    if (!opened)
        core::platform::failUnlessUnreadable(file, errno);
    const std::optional<std::int64_t> size = core::platform::regularFileSize(opened);
    if (!size)
        return std::nullopt;
    return static_cast<std::uint64_t>(*size);
}

core::VideoRow clipRow(const scan::Path &file, VideoProperties &info, scan::ReadAhead *readAhead)
{
    core::VideoRow row;
    row.name = scan::pathText(file.filename());
    std::optional<std::uint64_t> bytes;
    if (!readAhead || !readAhead->takeClipSize(file, bytes))
        bytes = fileBytes(file);
    row.cells << (bytes ? clipSizeText(*bytes) : QStringLiteral("-"));
    info.FileName = file;
    info.ReadInfo();
    row.cells << info.Video.frameSizeText() << info.Video.Duration << info.Video.Codec;
    return row;
}

scan::Path addClips(const scan::Path &folder, core::RowListModel &list, VideoProperties &info,
                    core::ProgressObserver *events, int readAheadJobs, const scan::ReadAheadLimits &limits,
                    scan::UnreadFolders *unread)
{
    // Without the reader every clip would show as unreadable; better to say why at once.
    requireReaderModule();
    // FFmpeg's look at a clip stays on this thread, one clip at a time: only the listings and
    // the sizes are fetched ahead.
    std::vector<scan::Path> files;
    try {
        scan::ReadAhead readAhead(readAheadJobs, scan::ReadAheadFor::Clips, fileBytes, limits);
        readAhead.start(folder, events);
        scan::listFiles(folder, files, events, &readAhead, unread);
        for (const scan::Path &file : files) {
            // The row is whole before it joins the list, so what runs during the event handling
            // below (even the clear command) never meets a half-made row.
            list.addRow(clipRow(file, info, &readAhead));
            if (events) {
                events->processEvents();
                // Closing the window asks a long command to end; the rows made so far stay.
                if (events->stopRequested())
                    break;
            }
        }
    } catch (const scan::ReadAheadStopped &) {
        // Stopped while waiting for a share that does not answer: the rows made so far stay.
    } catch (const core::platform::ReadFailure &failure) {
        scan::throwReadFailure(failure);
    }
    if (files.empty())
        return folder;
    // parent_path keeps the separator of the root folder itself.
    return files.front().parent_path();
}

} // namespace video
