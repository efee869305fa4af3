// The video module (libquelmoro-video.so): the one part of the program that uses FFmpeg.

#include "video/module/VideoReader.h"

#include "core/platform/Files.h"
#include "video/module/CodecTable.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <unistd.h>

#include <QSet>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <atomic>
#include <limits>
#include <mutex>

namespace video {

namespace {

using Clock = std::chrono::steady_clock;

// The file as FFmpeg sees it: reads go through here, so that no demuxer can read more than the
// budget or go on past the deadline, whatever the file claims about itself.
struct BoundedFile {
    core::platform::Descriptor fd;
    std::int64_t size = 0;
    std::int64_t position = 0;
    std::int64_t bytesLeft = 0;
    Clock::time_point deadline;
    const std::atomic<bool> *cancelled = nullptr;

    // Past the deadline, or no longer wanted (the listing stopped): either way the read ends here.
    bool expired() const
    {
        return (cancelled && cancelled->load(std::memory_order_relaxed)) || Clock::now() >= deadline;
    }

    static int read(void *opaque, std::uint8_t *buffer, int wanted)
    {
        auto *file = static_cast<BoundedFile *>(opaque);
        if (file->expired())
            return AVERROR_EXIT;
        if (file->bytesLeft <= 0 || file->position >= file->size)
            return AVERROR_EOF;
        const std::int64_t allowed = std::min<std::int64_t>({wanted, file->bytesLeft, file->size - file->position});
        ssize_t got = 0;
        do
            got = ::pread(file->fd.get(), buffer, static_cast<size_t>(allowed), file->position);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return got == 0 ? AVERROR_EOF : AVERROR(EIO);
        file->position += got;
        file->bytesLeft -= got;
        return static_cast<int>(got);
    }

    static std::int64_t seek(void *opaque, std::int64_t offset, int whence)
    {
        auto *file = static_cast<BoundedFile *>(opaque);
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return file->size;
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = file->position; break;
        case SEEK_END: base = file->size; break;
        default: return AVERROR(EINVAL);
        }
        // The offset may come from the file: a sum that overflows is no place in it.
        std::int64_t target = 0;
        if (__builtin_add_overflow(base, offset, &target) || target < 0)
            return AVERROR(EINVAL);
        file->position = target;
        return target;
    }

    static int interrupt(void *opaque) { return static_cast<BoundedFile *>(opaque)->expired() ? 1 : 0; }
};

// Every resource of one read, released in one place whatever way the read ends.
struct OpenFile {
    BoundedFile file;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;

    ~OpenFile()
    {
        if (format)
            avformat_close_input(&format); // leaves a custom AVIOContext to its owner
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        // The file itself is closed after them, with `file`.
    }
};

// A demuxer may not open other files or addresses named inside the one it reads (playlists, SDP).
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

// Demuxers whose "video" is a still picture or text drawn as one (ANSI art, .nfo files).
bool isPictureOrTextFormat(const char *name)
{
    static const QSet<QString> names = {
        QStringLiteral("image2"), QStringLiteral("image2pipe"), QStringLiteral("alias_pix"),
        QStringLiteral("brender_pix"), QStringLiteral("ico"), QStringLiteral("gif"), QStringLiteral("apng"),
        QStringLiteral("txd"), QStringLiteral("fits"), QStringLiteral("tty"), QStringLiteral("bin"),
        QStringLiteral("xbin"), QStringLiteral("adf"), QStringLiteral("idf"), QStringLiteral("ffmetadata"),
    };
    const QString text = QString::fromLatin1(name);
    return names.contains(text) || text.endsWith(QLatin1String("_pipe"));
}

bool isClipStream(const AVStream *stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
           && !(stream->disposition & (AV_DISPOSITION_ATTACHED_PIC | AV_DISPOSITION_TIMED_THUMBNAILS
                                       | AV_DISPOSITION_STILL_IMAGE));
}

// A frame dimension as a count of pixels. A top-down bitmap keeps its rows in reading order by
// storing its height negated; the most negative int has no positive counterpart and counts as none.
int pixels(int dimension)
{
    return dimension == std::numeric_limits<int>::min() ? 0 : std::abs(dimension);
}

// A frame size that no decoder would accept (a damaged header) is no frame size either.
bool hasFrameSize(const AVStream *stream)
{
    const int width = pixels(stream->codecpar->width);
    const int height = pixels(stream->codecpar->height);
    return width > 0 && height > 0
           && av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0, nullptr) >= 0;
}

bool needsStreamAnalysis(const AVFormatContext *format)
{
    if (format->ctx_flags & AVFMTCTX_NOHEADER)
        return true;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (isClipStream(format->streams[i]) && !hasFrameSize(format->streams[i]))
            return true;
    return false;
}

bool isPrintableCode(std::uint32_t tag)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned c = (tag >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// The four-character code of the stream. AVI and ASF store a bitmap header whose kinds 0 to 3 are
// the uncompressed ones; other containers either store a printable code or none at all, and then
// the code the RIFF table (else the QuickTime table) gives for the codec stands in.
QString compressionCode(const AVFormatContext *format, const AVCodecParameters *codec)
{
    const std::uint32_t tag = codec->codec_tag;
    const QString container = QString::fromLatin1(format->iformat->name);
    const bool bitmapHeader = container == QLatin1String("avi") || container == QLatin1String("asf");
    if ((bitmapHeader && tag <= 3) || isPrintableCode(tag))
        return fourccText(tag);

    const AVCodecTag *const riff[] = {avformat_get_riff_video_tags(), nullptr};
    unsigned found = 0;
    if (av_codec_get_tag2(riff, codec->codec_id, &found))
        return fourccText(found);
    const AVCodecTag *const mov[] = {avformat_get_mov_video_tags(), nullptr};
    if (av_codec_get_tag2(mov, codec->codec_id, &found))
        return fourccText(found);
    return QString();
}

std::int64_t streamSeconds(const AVFormatContext *format, const AVStream *stream)
{
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.den > 0
        && stream->time_base.num > 0)
        return av_rescale_rnd(stream->duration, stream->time_base.num, stream->time_base.den, AV_ROUND_DOWN);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return format->duration / AV_TIME_BASE;
    return 0;
}

void quietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool openBounded(OpenFile &open, VideoRead &call)
{
    const std::filesystem::path &path = call.file;
    const VideoReadLimits &limits = call.limits;
    open.file.fd = core::platform::openForReading(path);
    if (!open.file.fd && !core::platform::meansUnreadable(errno)) {
        call.openError = errno;
        return false;
    }
    open.file.cancelled = call.cancelled;
    const std::optional<std::int64_t> size = core::platform::regularFileSize(open.file.fd);
    if (!size || *size <= 0)
        return false;
    open.file.size = *size;
    open.file.bytesLeft = limits.totalBytes;
    open.file.deadline = Clock::now() + std::chrono::milliseconds(limits.deadlineMilliseconds);

    constexpr int kBufferSize = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (!buffer)
        return false;
    open.io = avio_alloc_context(buffer, kBufferSize, 0, &open.file, &BoundedFile::read, nullptr,
                                 &BoundedFile::seek);
    if (!open.io) {
        av_free(buffer);
        return false;
    }

    open.format = avformat_alloc_context();
    if (!open.format)
        return false;
    open.format->pb = open.io;
    open.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    open.format->interrupt_callback = {&BoundedFile::interrupt, &open.file};
    open.format->io_open = &refuseNestedOpen;
    open.format->format_probesize = static_cast<int>(limits.probeBytes);
    open.format->probesize = limits.analyzeBytes;
    open.format->max_analyze_duration = limits.analyzeMicroseconds;

    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // The path is given only for detection by extension; the data come through our own reader.
    const int result = avformat_open_input(&open.format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    return result >= 0; // on failure FFmpeg has freed the context and set it to null
}

} // namespace

QString durationText(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    const auto part = [](std::int64_t value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    const std::int64_t hours = seconds / 3600;
    const QString minutesAndSeconds = part(seconds / 60 % 60) + QLatin1Char(':') + part(seconds % 60);
    return hours > 0 ? part(hours) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}

namespace {

// Everything of one read lives in `call` and in this frame, so that reads on several threads
// share nothing but FFmpeg's own tables, which it only reads.
void readStreamInfo(VideoRead &call) noexcept
{
    VideoStreamInfo &video = call.video;
    video = {};
    call.openError = 0;
    try {
        quietLibraries();
        OpenFile open;
        if (!openBounded(open, call))
            return;
        if (isPictureOrTextFormat(open.format->iformat->name))
            return;
        if (needsStreamAnalysis(open.format) && avformat_find_stream_info(open.format, nullptr) < 0)
            return;

        VideoStreamInfo found;
        bool any = false;
        for (unsigned i = 0; i < open.format->nb_streams; ++i) {
            const AVStream *stream = open.format->streams[i];
            if (!isClipStream(stream) || !hasFrameSize(stream))
                continue;
            const AVCodecParameters *codec = stream->codecpar;
            found.Width = pixels(codec->width);
            found.Height = pixels(codec->height);
            found.Duration = durationText(streamSeconds(open.format, stream));
            found.Codec = codecDescription(compressionCode(open.format, codec));
            any = true;
        }
        if (any)
            video = found;
    } catch (...) {
        video = {}; // only an allocation of ours can throw here; the file then counts as unreadable
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) const video::ReaderModule *quelmoro_video_module()
{
    static const video::ReaderModule table{video::ReaderModule::kInterfaceVersion, &readStreamInfo};
    return &table;
}

} // namespace video
