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

core::VideoRow clipRow(const scan::Path &file, const std::optional<std::uint64_t> &bytes, const VideoStreamInfo &video)
{
    core::VideoRow row;
    row.name = scan::pathText(file.filename());
    row.cells << (bytes ? clipSizeText(*bytes) : QStringLiteral("-"));
    row.cells << video.frameSizeText() << video.Duration << video.Codec;
    return row;
}

core::VideoRow clipRow(const scan::Path &file, VideoProperties &info, scan::ReadAhead *readAhead)
{
    std::optional<std::uint64_t> bytes;
    if (!readAhead || !readAhead->takeClipSize(file, bytes))
        bytes = fileBytes(file);
    info.FileName = file;
    info.ReadInfo();
    return clipRow(file, bytes, info.Video);
}

namespace {

// The next row from the probes' threads, keeping them supplied with the clips that follow:
// `given` counts the clips of `files` handed to them so far. A size fetched ahead with the
// listing is passed on, so that no file is open in two threads at once.
core::VideoRow probedRow(const std::vector<scan::Path> &files, std::size_t index, std::size_t &given,
                         ClipProbes &probes, scan::ReadAhead &readAhead, VideoProperties &info)
{
    while (given < files.size() && probes.hasRoom()) {
        std::optional<std::uint64_t> bytes;
        ClipProbes::KnownBytes known;
        if (readAhead.takeClipSize(files[given], bytes))
            known = bytes;
        probes.give(files[given], known);
        ++given;
    }
    if (const std::optional<ClipProbes::Facts> facts = probes.take())
        return clipRow(files[index], facts->bytes, facts->video);
    // Handed back: read here, where what fails ends the listing as it would without the threads.
    return clipRow(files[index], info);
}

} // namespace

scan::Path addClips(const scan::Path &folder, core::RowListModel &list, VideoProperties &info,
                    core::ProgressObserver *events, int readAheadJobs, const scan::ReadAheadLimits &limits,
                    scan::UnreadFolders *unread, const ClipProbeLimits &probeLimits)
{
    // Without the reader every clip would show as unreadable; better to say why at once.
    requireReaderModule();
    std::vector<scan::Path> files;
    try {
        scan::ReadAhead readAhead(readAheadJobs, scan::ReadAheadFor::Clips, fileBytes, limits);
        readAhead.start(folder, events);
        scan::listFiles(folder, files, events, &readAhead, unread);
        // Made once the listing is read, when the read-ahead's threads are all there are.
        ClipProbes probes(readAheadJobs, info.limits, events, readAhead.stats().threads, probeLimits);
        std::size_t given = 0;
        for (std::size_t index = 0; index < files.size(); ++index) {
            // The row is whole before it joins the list, so what runs during the event handling
            // below (even the clear command) never meets a half-made row.
            list.addRow(probes.active() ? probedRow(files, index, given, probes, readAhead, info)
                                        : clipRow(files[index], info, &readAhead));
            if (events) {
                events->processEvents();
                // Closing the window asks a long command to end; the rows made so far stay.
                if (events->stopRequested())
                    break;
            }
        }
    } catch (const scan::ReadAheadStopped &) {
        // Stopped while waiting for a share that does not answer (a listing or a probe): the rows
        // made so far stay.
    } catch (const core::platform::ReadFailure &failure) {
        scan::throwReadFailure(failure);
    }
    if (files.empty())
        return folder;
    // parent_path keeps the separator of the root folder itself.
    return files.front().parent_path();
}

} // namespace video
