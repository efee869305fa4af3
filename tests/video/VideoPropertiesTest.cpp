/*
 * Checks the frame size, duration and codec read from clips that FFmpeg makes during the run, and
 * what comes back for damaged, foreign, huge or missing files. A typical test makes a file in the
 * suite's shared folder, perhaps patches or cuts its bytes, reads it through readInfo and compares
 * the texts. Tests of limits and of repeated reads keep their own VideoProperties, while those of
 * cancelling and open errors call readVideo with a VideoRead. Throughout, a read without a result
 * shows as the frame size 0x0 with an empty Duration and Codec.
 */
#include "video/VideoProperties.h"
#include "video/module/VideoReader.h"
#include "video/VideoModule.h"

#include "tests/support/Files.h"
#include "tests/support/Clips.h"
#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>

namespace {

using testsupport::makeClip;

// Uses a new VideoProperties for each call, so no result can be left over from an earlier file.
// Only the Video part is returned, by value, and it outlives the reader.
video::VideoStreamInfo readInfo(const QString &path)
{
    video::VideoProperties info;
    info.FileName = std::filesystem::path(QFile::encodeName(path).toStdString());
    info.ReadInfo();
    return info.Video;
}

// Offset of the BITMAPINFOHEADER of the first video stream of an AVI file.
qint64 bitmapHeaderOffset(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The stream headers of these small AVI files lie near the start, so the first 4096 bytes are
    // enough to search.
    const QByteArray bytes = file.read(4096);
    const qint64 at = bytes.indexOf("strf");
    // A RIFF chunk starts with a four-byte name and a four-byte length, so the header begins 8
    // bytes after the start of "strf". With "strf" at 172 the result is 180; -1 means the file
    // could not be opened or has no such chunk in the part read.
    return at < 0 ? -1 : at + 8;
}

TEST(DurationText, PartsOfAtLeastTwoDigits)
{
    // The values sit on both sides of each change of form: 3599 is still minutes and seconds, 3600
    // brings in the hours, and 360000 needs three digits for them. 3661 is one hour, one minute
    // and one second. A negative length is shown as zero.
    const struct {
        std::int64_t seconds;
        const char *text;
    } cases[] = {
        {0, "00:00"},         {5, "00:05"},          {59, "00:59"},        {60, "01:00"},
        {3599, "59:59"},      {3600, "01:00:00"},    {3661, "01:01:01"},   {86399, "23:59:59"},
        {359999, "99:59:59"}, {360000, "100:00:00"}, {-3, "00:00"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(video::durationText(entry.seconds), QString::fromLatin1(entry.text)) << entry.seconds;
}

// One folder of clips for the whole suite: making them is the slow part.
class VideoPropertiesTest : public ::testing::Test {
protected:
    // The folder lives from before the first test to after the last, so files stay in it between
    // tests. A test that reuses a name has to write the file again itself.
    static void SetUpTestSuite() { folder_ = std::make_unique<QTemporaryDir>(); }
    // Dropping the pointer here deletes the folder and its clips when the suite ends, without
    // waiting for static objects to be destroyed.
    static void TearDownTestSuite() { folder_.reset(); }
    // Valid only while the suite runs, since folder_ is null before SetUpTestSuite and after
    // TearDownTestSuite.
    static QString path(const QString &name) { return folder_->filePath(name); }

    static std::unique_ptr<QTemporaryDir> folder_;
};
std::unique_ptr<QTemporaryDir> VideoPropertiesTest::folder_;

// One row of the clip table: the first three fields say how to make the clip, the last three what
// reading it must give.
struct ClipCase {
    const char *name;
    // FFmpeg output options, one word per element. The container follows from the file name unless
    // -f names it.
    QStringList codec;
    const char *size;
    const char *frame;
    const char *duration;
    const char *description;
};

// The codec text follows the code kept in the container, not just the encoder. The same mpeg4
// encoder gives "XVID MPEG-4" with the XVID tag, "FFmpeg MPEG-4" in a plain AVI and "MPEG-4
// Visual" in an MP4.
TEST_F(VideoPropertiesTest, ReadsFrameSizeDurationAndCodecOfRealClips)
{
    // Four frames at two frames per second: two seconds each.
    const ClipCase cases[] = {
        {"xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID"}, "32x24", "32x24", "00:02", "XVID MPEG-4"},
        {"divx.avi", {"-c:v", "mpeg4", "-vtag", "DIVX"}, "32x24", "32x24", "00:02", "DivX"},
        {"fmp4.avi", {"-c:v", "mpeg4"}, "32x24", "32x24", "00:02", "FFmpeg MPEG-4"},
        {"mp42.avi", {"-c:v", "msmpeg4v2"}, "32x24", "32x24", "00:02", "MS MPEG-4"},
        {"mp43.avi", {"-c:v", "msmpeg4"}, "32x24", "32x24", "00:02", "MS MPEG-4"},
        {"mjpeg.avi", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, "32x24", "32x24", "00:02", "Motion JPEG"},
        {"huffyuv.avi", {"-c:v", "huffyuv"}, "32x24", "32x24", "00:02", "HuffYUV"},
        {"ffv1.avi", {"-c:v", "ffv1"}, "32x24", "32x24", "00:02", "FFV1 Lossless"},
        {"rgb.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, "32x24", "32x24", "00:02", "Uncompressed RGB"},
        {"wmv2.wmv", {"-c:v", "wmv2", "-f", "asf"}, "32x24", "32x24", "00:02", "Windows Media Video 8"},
        {"wmv1.asf", {"-c:v", "wmv1"}, "32x24", "32x24", "00:02", "Windows Media Video 7"},
        {"h264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, "32x24", "32x24", "00:02", "H.264/AVC"},
        {"mpeg4.mp4", {"-c:v", "mpeg4"}, "32x24", "32x24", "00:02", "MPEG-4 Visual"},
        {"h264.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, "32x24", "32x24", "00:02", "H.264/AVC"},
        {"mpeg4.mkv", {"-c:v", "mpeg4"}, "32x24", "32x24", "00:02", "FFmpeg MPEG-4"},
        {"vp8.webm", {"-c:v", "libvpx"}, "32x24", "32x24", "00:02", "On2 VP8"},
        {"vp9.webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime"}, "32x24", "32x24", "00:02", "Google VP9"},
        // An MPEG stream stores no length: it is the span of its time stamps, 1.5 s here, and MPEG-1
        // needs a standard frame rate (four frames at 25 per second).
        {"mpeg2.mpg", {"-c:v", "mpeg2video", "-f", "vob"}, "64x48", "64x48", "00:01", "MPEG-2 Video"},
        {"mpeg1.mpg", {"-c:v", "mpeg1video", "-r", "25", "-f", "mpeg"}, "64x48", "64x48", "00:00", "MPEG-1 Video"},
    };
    for (const ClipCase &clip : cases) {
        const QString file = path(QString::fromLatin1(clip.name));
        // A clip that cannot be made ends the test here, as reading it would only add misleading
        // failures. The comparisons below use EXPECT, so one wrong codec does not hide the others.
        ASSERT_TRUE(makeClip(file, clip.codec, QString::fromLatin1(clip.size))) << clip.name;
        const video::VideoStreamInfo video = readInfo(file);
        EXPECT_EQ(video.frameSizeText(), QString::fromLatin1(clip.frame)) << clip.name;
        EXPECT_EQ(video.Duration, QString::fromLatin1(clip.duration)) << clip.name;
        EXPECT_EQ(video.Codec, QString::fromLatin1(clip.description)) << clip.name;
    }
}

TEST_F(VideoPropertiesTest, DurationIsTheWholeSecondsOfTheStream)
{
    // One frame shown for 1/rate seconds; a raw stream in AVI keeps the rate exactly.
    const struct {
        // Frames per second as a fraction, so a single frame lasts the inverse: 1/5 gives 5 s.
        // 10/35999 gives 3599.9 s, which must be cut to 59:59 and not rounded up to 01:00:00.
        const char *rate;
        const char *duration;
    } cases[] = {
        {"1/5", "00:05"},
        {"10/35999", "59:59"}, // 3599.9 s
        {"1/3600", "01:00:00"},
        {"1/360000", "100:00:00"},
    };
    for (const auto &entry : cases) {
        const QString file = path(QStringLiteral("long.avi"));
        ASSERT_TRUE(makeClip(file, QStringList{"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, QStringLiteral("8x8"),
                             QString::fromLatin1(entry.rate), 1))
            << entry.rate;
        EXPECT_EQ(readInfo(file).Duration, QString::fromLatin1(entry.duration)) << entry.rate;
    }
}

TEST_F(VideoPropertiesTest, LongDurationFromTheContainerWhenTheStreamHasNone)
{
    // Matroska stores the length of the whole segment, not of each track.
    const QString file = path(QStringLiteral("long.mkv"));
    // Two frames of 3600 s each make 7200 s, hence two hours.
    ASSERT_TRUE(makeClip(file, QStringList{"-c:v", "mpeg4"}, QStringLiteral("16x16"), QStringLiteral("1/3600"), 2));
    EXPECT_EQ(readInfo(file).Duration, QStringLiteral("02:00:00"));
}

TEST_F(VideoPropertiesTest, CompressionCodeOfTheBitmapHeader)
{
    // The code is what the file stores: patch it into a raw AVI, whose header alone gives the frame size.
    const struct {
        // The four bytes exactly as they lie in the file. The small numbers are therefore written
        // in little-endian order, while the letter codes are already in file order.
        QByteArray code;
        const char *description;
    } cases[] = {
        {QByteArray::fromStdString(testsupport::le32(1)), "Run Length Encoded 8bpp"},
        {QByteArray::fromStdString(testsupport::le32(2)), "Run Length Encoded 4bpp"},
        {QByteArray::fromStdString(testsupport::le32(3)), "Uncompressed RGB with bit fields"},
        {QByteArray("WMV3"), "Windows Media Video 9"},
        {QByteArray("cvid"), "Cinepak"},
        {QByteArray("QQQQ"), "Unknown Codec"},
    };
    for (const auto &entry : cases) {
        const QString file = path(QStringLiteral("patched.avi"));
        // The clip is made anew for each code, so a patch never lands on an already patched file.
        ASSERT_TRUE(makeClip(file, QStringList{"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, QStringLiteral("16x8")));
        const qint64 header = bitmapHeaderOffset(file);
        // Also stops on the -1 of a header that was not found; the patch would otherwise go to a
        // wrong place in the file.
        ASSERT_GT(header, 0);
        // The compression code is at byte 16 of the header, after the size, width and height of 4
        // bytes each and the planes and bit count of 2 bytes each.
        ASSERT_TRUE(testsupport::patchFile(file, header + 16, entry.code));
        const video::VideoStreamInfo video = readInfo(file);
        // The frame size must survive even an unknown code: "QQQQ" still gives 16x8, only with
        // "Unknown Codec" as its text.
        EXPECT_EQ(video.frameSizeText(), QStringLiteral("16x8")) << entry.description;
        EXPECT_EQ(video.Codec, QString::fromLatin1(entry.description));
    }
}

TEST_F(VideoPropertiesTest, TopDownBitmapHasAPositiveHeight)
{
    const struct {
        // The height field is signed, and a negative value means that rows are stored from the top
        // down, so -8 is a frame 8 high. The smallest 32-bit value has no positive counterpart in
        // the same type: 2147483648 is one more than the largest.
        qint32 storedHeight;
        const char *frame;
    } cases[] = {
        {-8, "16x8"},
        {std::numeric_limits<qint32>::min(), "0x0"}, // no positive height to give
        {2080374808, "0x0"},                          // no frame is that tall
    };
    for (const auto &entry : cases) {
        const QString file = path(QStringLiteral("topdown.avi"));
        ASSERT_TRUE(makeClip(file, QStringList{"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, QStringLiteral("16x8")));
        const qint64 header = bitmapHeaderOffset(file);
        ASSERT_GT(header, 0);
        // The height is at byte 8, after the header's size and width. The cast keeps the bit
        // pattern of a negative number: -8 becomes 0xFFFFFFF8 and is stored as F8 FF FF FF.
        ASSERT_TRUE(testsupport::patchFile(
            file, header + 8, QByteArray::fromStdString(testsupport::le32(std::uint32_t(entry.storedHeight)))));
        EXPECT_EQ(readInfo(file).frameSizeText(), QString::fromLatin1(entry.frame)) << entry.storedHeight;
    }
}

TEST_F(VideoPropertiesTest, LastVideoStreamWins)
{
    const QString file = path(QStringLiteral("two.mkv"));
    // Both inputs are mapped by hand, because FFmpeg by default keeps just one video stream. The
    // sizes differ so that the result tells which stream was used.
    ASSERT_TRUE(testsupport::runFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=32x24:rate=2", "-f", "lavfi", "-i",
                                          "testsrc=size=48x32:rate=2", "-map", "0", "-map", "1", "-frames:v", "4",
                                          "-c:v", "mpeg4"},
                                    file));
    EXPECT_EQ(readInfo(file).frameSizeText(), QStringLiteral("48x32"));
}

TEST_F(VideoPropertiesTest, FilesWithoutARealVideoStreamGiveEmptyValues)
{
    const QString png = path(QStringLiteral("still.png"));
    const QString jpeg = path(QStringLiteral("still.jpg"));
    const QString mp3 = path(QStringLiteral("song.mp3"));
    const QString cover = path(QStringLiteral("cover.mp3"));
    const QString clip = path(QStringLiteral("whole.mp4"));
    const QString avi = path(QStringLiteral("whole.avi"));
    ASSERT_TRUE(makeClip(png, {}, QStringLiteral("32x24"), QStringLiteral("1"), 1));
    ASSERT_TRUE(makeClip(jpeg, {}, QStringLiteral("32x24"), QStringLiteral("1"), 1));
    ASSERT_TRUE(testsupport::runFfmpeg(QStringList{"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame"}, mp3));
    // The JPEG is copied in as an attached picture. FFmpeg presents such a cover as a video
    // stream, so a reader that took any video stream would report the song as a 32x24 clip.
    ASSERT_TRUE(testsupport::runFfmpeg(QStringList{"-f", "lavfi", "-i", "sine=duration=1", "-i"} << jpeg
                                        << QStringList{"-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy",
                                                 "-disposition:v", "attached_pic", "-id3v2_version", "3"},
                                    cover));
    // The same cover in two more containers, each of which stores pictures in its own way.
    for (const char *name : {"cover.m4a", "cover.flac"}) {
        ASSERT_TRUE(testsupport::runFfmpeg(QStringList{"-f", "lavfi", "-i", "sine=duration=1", "-i"}
                                            << jpeg << QStringList{"-map", "0", "-map", "1", "-c:v", "copy",
                                                             "-disposition:v", "attached_pic"},
                                        path(QString::fromLatin1(name))))
            << name;
    }
    // These two clips are good ones; they serve only as the source of the cut files below.
    ASSERT_TRUE(makeClip(clip, QStringList{"-c:v", "mpeg4"}));
    ASSERT_TRUE(makeClip(avi, QStringList{"-c:v", "mpeg4"}));

    // Text with terminal colour codes, repeated so that the file is long enough for format probing
    // to have something to work on.
    const QByteArray ansi = "\x1b[1;33m  ___  \x1b[0m\r\n\x1b[31m |___| release.nfo\x1b[0m\r\n";
    ASSERT_TRUE(testsupport::writeBytes(path(QStringLiteral("release.nfo")), ansi.repeated(40)));
    ASSERT_TRUE(testsupport::writeBytes(path(QStringLiteral("readme.txt")), QByteArray("Just some words.\n").repeated(50)));
    ASSERT_TRUE(testsupport::writeBytes(path(QStringLiteral("desktop.ini")), "[.ShellClassInfo]\r\nIconIndex=0\r\n"));
    ASSERT_TRUE(testsupport::writeBytes(path(QStringLiteral("empty.avi")), {}));
    QByteArray noise(64 * 1024, '\0');
    // A fixed formula instead of random numbers gives the same bytes on each run: 13, then 151
    // (7932 % 251), and so on. The largest product, 65535 * 7919, still fits an int.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    ASSERT_TRUE(testsupport::writeBytes(path(QStringLiteral("noise.avi")), noise));
    // The MP4 index is written last: without it nothing describes the stream.
    const QByteArray whole = testsupport::readBytes(clip);
    ASSERT_TRUE(testsupport::writeBytes(path(QStringLiteral("cut.mp4")), whole.left(whole.size() / 2)));
    // In the usual AVI layout 100 bytes hold the RIFF and list headers and the main header, and
    // end just before the first stream's own header. The file is recognisable as AVI but describes
    // no stream.
    ASSERT_TRUE(testsupport::writeBytes(path(QStringLiteral("cut.avi")), testsupport::readBytes(avi).left(100)));

    // missing.avi is never written, so a file that cannot be opened has to give the same empty
    // values as one that is no clip.
    for (const char *name : {"still.png", "still.jpg", "song.mp3", "cover.mp3", "cover.m4a", "cover.flac",
                             "release.nfo", "readme.txt",
                             "desktop.ini", "empty.avi", "noise.avi", "cut.mp4", "cut.avi", "missing.avi"}) {
        const video::VideoStreamInfo video = readInfo(path(QString::fromLatin1(name)));
        EXPECT_EQ(video.frameSizeText(), QStringLiteral("0x0")) << name;
        EXPECT_TRUE(video.Duration.isEmpty()) << name;
        EXPECT_TRUE(video.Codec.isEmpty()) << name;
    }
}

// Cut anywhere, a clip is either still described by what is left of its headers or not at all:
// never with another frame size, never with a codec but no frame size.
TEST_F(VideoPropertiesTest, TruncatedClipsAreDescribedRightOrNotAtAll)
{
    const struct {
        const char *name;
        QStringList codec;
    } clips[] = {
        {"t-xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID"}},
        {"t-h264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
        {"t-h264.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
        {"t-wmv2.wmv", {"-c:v", "wmv2", "-f", "asf"}},
        {"t-mpeg2.mpg", {"-c:v", "mpeg2video", "-f", "vob"}},
        {"t-vp8.webm", {"-c:v", "libvpx"}},
    };
    for (const auto &clip : clips) {
        const QString file = path(QString::fromLatin1(clip.name));
        ASSERT_TRUE(makeClip(file, clip.codec, QStringLiteral("48x32"), QStringLiteral("2"), 6)) << clip.name;
        const QByteArray whole = testsupport::readBytes(file);
        const QString cut = path(QStringLiteral("cut-") + QString::fromLatin1(clip.name));
        // The steps are closest at the start, where many formats keep their headers, and 99 tests
        // the loss of just the tail, where an MP4 has its index.
        for (int percent : {1, 3, 10, 25, 50, 75, 90, 99}) {
            // Multiplying before dividing keeps small percentages exact: 3 percent of 1050 bytes
            // is 3150 / 100 = 31, whereas dividing first would give 30.
            ASSERT_TRUE(testsupport::writeBytes(cut, whole.left(whole.size() * percent / 100)));
            const video::VideoStreamInfo video = readInfo(cut);
            const QString where = QStringLiteral("%1 at %2%").arg(QString::fromLatin1(clip.name)).arg(percent);
            // The frame size decides which rule applies. Without one, the other two values must be
            // empty as well; with one, it must be the true size and come with a codec. The
            // duration is left open in that case, since a cut file may have lost part of it.
            if (video.frameSizeText() == QStringLiteral("0x0")) {
                EXPECT_TRUE(video.Duration.isEmpty() && video.Codec.isEmpty()) << where.toStdString();
            } else {
                EXPECT_EQ(video.frameSizeText(), QStringLiteral("48x32")) << where.toStdString();
                EXPECT_FALSE(video.Codec.isEmpty()) << where.toStdString();
            }
        }
    }
}

TEST_F(VideoPropertiesTest, ReadGivesUpAtItsLimits)
{
    // The MP4 index sits at the end of the file, so the read needs all of it.
    const QString file = path(QStringLiteral("limits.mp4"));
    ASSERT_TRUE(makeClip(file, QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    const std::int64_t size = QFileInfo(file).size();
    video::VideoReadLimits generous;
    video::VideoReadLimits noTime;
    // With no time allowed the read has to end empty, even though the file itself is sound.
    noTime.deadlineMilliseconds = 0;
    video::VideoReadLimits fewBytes;
    // For a file of 6000 bytes this allows 3000, too few to take in the index at its end.
    fewBytes.totalBytes = size / 2;
    const struct {
        video::VideoReadLimits limits;
        const char *frame;
    } cases[] = {{generous, "32x24"}, {noTime, "0x0"}, {fewBytes, "0x0"}};
    for (const auto &entry : cases) {
        video::VideoProperties info;
        info.FileName = QFile::encodeName(file).toStdString();
        // The limits belong to the object and have to be set before ReadInfo, which runs under
        // them. The untouched set shows that the same file is readable with the defaults.
        info.limits = entry.limits;
        info.ReadInfo();
        EXPECT_EQ(info.Video.frameSizeText(), QString::fromLatin1(entry.frame))
            << entry.limits.deadlineMilliseconds << " ms, " << entry.limits.totalBytes << " bytes";
    }
}

TEST_F(VideoPropertiesTest, EachReadStartsFromAnEmptyVideo)
{
    const QString clip = path(QStringLiteral("first.avi"));
    const QString text = path(QStringLiteral("after.nfo"));
    ASSERT_TRUE(makeClip(clip, QStringList{"-c:v", "mpeg4", "-vtag", "XVID"}));
    ASSERT_TRUE(testsupport::writeBytes(text, "Ripped by nobody\r\n"));

    // One object is used for both reads on purpose, as readInfo with its new object each time
    // could not show leftovers.
    video::VideoProperties info;
    info.FileName = QFile::encodeName(clip).toStdString();
    info.ReadInfo();
    // The first read must really have filled the values; otherwise finding them empty after the
    // second would prove nothing.
    ASSERT_EQ(info.Video.frameSizeText(), QStringLiteral("32x24"));
    info.FileName = QFile::encodeName(text).toStdString();
    info.ReadInfo();
    EXPECT_EQ(info.Video.frameSizeText(), QStringLiteral("0x0"));
    EXPECT_TRUE(info.Video.Duration.isEmpty());
    EXPECT_TRUE(info.Video.Codec.isEmpty());
}

TEST_F(VideoPropertiesTest, BigFileIsReadOnlyAtItsHeaders)
{
    // A clip followed by a hole up to 3 GiB: the headers describe it, nothing reads the rest.
    const QString small = path(QStringLiteral("head.avi"));
    ASSERT_TRUE(makeClip(small, QStringList{"-c:v", "mpeg4", "-vtag", "XVID"}));
    const QString big = path(QStringLiteral("big.avi"));
    // The size is 3 * 1024^3 bytes. As the file is sparse, the part after the clip is a hole that
    // reads as zeros and needs hardly any disk space.
    ASSERT_TRUE(testsupport::makeSparseFile(big, testsupport::readBytes(small), 3221225472LL));
    video::VideoProperties info;
    info.FileName = QFile::encodeName(big).toStdString();
    // 4 << 20 is 4194304 bytes, or 4 MiB. A reader that went through the whole file would hit this
    // budget and give 0x0, so the correct size below shows that it stayed near the headers.
    info.limits.totalBytes = 4 << 20; // far below the file, far above its headers
    info.ReadInfo();
    EXPECT_EQ(info.Video.frameSizeText(), QStringLiteral("32x24"));
    EXPECT_EQ(info.Video.Codec, QStringLiteral("XVID MPEG-4"));

    // A hole alone is no clip, and the bounded read gives up on it.
    const QString zeros = path(QStringLiteral("zeros.mpg"));
    ASSERT_TRUE(testsupport::makeSparseFile(zeros, {}, 3221225472LL));
    // The same object goes on to the second file without new limits, so the 4 MiB budget set above
    // applies here too.
    info.FileName = QFile::encodeName(zeros).toStdString();
    info.ReadInfo();
    EXPECT_EQ(info.Video.frameSizeText(), QStringLiteral("0x0"));
}

// A read through the module is all in its own VideoRead: the listing's threads each hand theirs.
TEST_F(VideoPropertiesTest, ReadEndsAsUnreadableOnceCancelled)
{
    const QString clip = path(QStringLiteral("cancelled.mkv"));
    ASSERT_TRUE(makeClip(clip, QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    // The run with the flag unset shows that passing a flag does no harm and that the clip is
    // readable, so the empty result of the other run comes from the cancelling alone.
    for (const bool cancel : {false, true}) {
        const std::atomic<bool> cancelled{cancel};
        video::VideoRead call;
        call.file = QFile::encodeName(clip).toStdString();
        // Only the address is handed over, so the flag has to outlive the read. It is atomic
        // because another thread may set it while a read is going on.
        call.cancelled = &cancelled;
        video::readVideo(call);
        EXPECT_EQ(call.video.frameSizeText(), cancel ? QStringLiteral("0x0") : QStringLiteral("32x24")) << cancel;
        EXPECT_EQ(call.video.Codec.isEmpty(), cancel) << cancel;
        // Cancelling is not an error of opening, so openError stays 0 in both runs.
        EXPECT_EQ(call.openError, 0) << cancel;
    }
}

TEST_F(VideoPropertiesTest, OpenThatFailsForWantOfDescriptorsIsSaid)
{
    const QString clip = path(QStringLiteral("descriptors.avi"));
    ASSERT_TRUE(makeClip(clip, QStringList{"-c:v", "mpeg4", "-vtag", "XVID"}));
    // Lowers a limit of the whole process and ends it, so it may run only in the child of
    // EXPECT_EXIT. Both outcomes are folded into the exit code, 0 for success.
    const auto readWithoutDescriptors = [&] {
        video::VideoRead call;
        call.file = QFile::encodeName(clip).toStdString();
        // A value that no successful read leaves behind: readBefore needs 0, so it holds only if
        // readVideo writes the field itself.
        call.openError = -1; // each read starts afresh
        video::readVideo(call);
        // Taken while descriptors are still to be had, so that the failure of the second read can
        // be put down to the limit alone.
        const bool readBefore = call.video.Width == 32 && call.openError == 0;
        // None left: the next open fails.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_NOFILE, &none);
        // The limit closes nothing that is already open, but a new descriptor would need a number
        // below 0, so open fails with EMFILE. The call object still holds the first result, and
        // the width of 0 checked next shows that it was cleared.
        video::readVideo(call);
        const bool saidAfter = call.openError == EMFILE && call.video.Width == 0;
        ::_exit(readBefore && saidAfter ? 0 : 1);
    };
    // The statement runs in a child process, so the test process keeps its descriptors. The child
    // leaves through _exit, which skips static destructors; that of folder_ would otherwise delete
    // the clips.
    EXPECT_EXIT(readWithoutDescriptors(), ::testing::ExitedWithCode(0), "");

    // A file that is not there is only unreadable.
    video::VideoRead missing;
    missing.file = QFile::encodeName(path(QStringLiteral("not there.avi"))).toStdString();
    video::readVideo(missing);
    // A missing file fails to open too, yet its error is not passed on: openError tells a shortage
    // of descriptors apart from a file that just cannot be read.
    EXPECT_EQ(missing.openError, 0);
    EXPECT_EQ(missing.video.frameSizeText(), QStringLiteral("0x0"));
}

} // namespace
