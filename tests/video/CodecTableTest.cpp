/*
 * Pins the texts that codecDescription and fourccText give for video codec codes. Fixed pairs
 * cover the known codes, their letter case and the fallback text, and numeric tags cover the step
 * from number to text. The last test walks FFmpeg's own codec list and runs both functions as a
 * chain: each tag goes through fourccText, and the result must be known to codecDescription.
 */
#include "video/module/CodecTable.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

struct Named {
    const char *code;
    const char *description;
};

TEST(CodecTable, DescribesTheCodesCollectorsMeet)
{
    // Some codes stand here in both cases, such as xvid and XVID, because the lookup must not
    // depend on the case a file stores.
    const Named cases[] = {
        {"divx", "DivX"},
        {"xvid", "XVID MPEG-4"},
        {"XVID", "XVID MPEG-4"},
        {"mp42", "MS MPEG-4"},
        {"MP43", "MS MPEG-4"},
        {"wmv3", "Windows Media Video 9"},
        {"WMV2", "Windows Media Video 8"},
        {"rle8", "Run Length Encoded 8bpp"},
        {"rle4", "Run Length Encoded 4bpp"},
        {"rgb", "Uncompressed RGB"},
        {"bitfields", "Uncompressed RGB with bit fields"},
        {"H264", "H.264/AVC"},
        {"avc1", "H.264/AVC"},
        {"hev1", "H.265/HEVC"},
        {"VP62", "On2 VP6.2"},
        {"VP80", "On2 VP8"},
        {"VP90", "Google VP9"},
        {"AV01", "AV1"},
        {"mpg2", "MPEG-2 Video"},
        {"MJPG", "Motion JPEG"},
        {"HFYU", "HuffYUV"},
        {"LAGS", "Lagarith Lossless"},
        {"FFV1", "FFV1 Lossless"},
        {"apcn", "Apple ProRes 422"},
        {"AVdn", "Avid DNxHD"},
        {"cvid", "Cinepak"},
        {"IV50", "Intel Indeo Video 5"},
        // Codes stored with trailing blanks match without them.
        {"dvc ", "DV Video (NTSC)"},
        {"png ", "PNG"},
    };
    for (const Named &entry : cases)
        EXPECT_EQ(video::codecDescription(QString::fromLatin1(entry.code)), QString::fromLatin1(entry.description))
            << entry.code;
}

TEST(CodecTable, UnknownCodes)
{
    // Only blanks at the end are ignored: " div" stays unknown, and so does "divx5", although it
    // begins with a known code.
    for (const char *code : {"qqqq", "", "divx5", " div", "\x01\x02\x03\x04"})
        EXPECT_EQ(video::codecDescription(QString::fromLatin1(code)), QStringLiteral("Unknown Codec")) << code;
}

TEST(CodecTable, BitmapKindsAndCodesAsText)
{
    EXPECT_EQ(video::fourccText(0), QStringLiteral("rgb"));
    EXPECT_EQ(video::fourccText(1), QStringLiteral("rle8"));
    EXPECT_EQ(video::fourccText(2), QStringLiteral("rle4"));
    EXPECT_EQ(video::fourccText(3), QStringLiteral("bitfields"));
    EXPECT_EQ(video::fourccText(MKTAG('X', 'V', 'I', 'D')), QStringLiteral("XVID"));
    // Values 0 to 3 are names; from 4 on the number is read as four characters, lowest byte first,
    // so 4 gives character 4 and three NULs.
    EXPECT_EQ(video::fourccText(4), QString(QChar(4)) + QString(3, QChar(0)));
}

// Whatever video codec FFmpeg can name by a RIFF or QuickTime code, the table describes that code:
// that is the code a clip from a container without codes (Matroska, MPEG, WebM) is shown by.
TEST(CodecTable, CoversEveryCodeFfmpegGivesForAVideoCodec)
{
    // av_codec_get_tag2 walks a list of tables up to a null pointer, hence the nullptr at the end.
    const AVCodecTag *const riff[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecTag *const mov[] = {avformat_get_mov_video_tags(), nullptr};
    int checked = 0;
    for (const AVCodecDescriptor *codec = avcodec_descriptor_next(nullptr); codec;
         codec = avcodec_descriptor_next(codec)) {
        if (codec->type != AVMEDIA_TYPE_VIDEO)
            continue;
        for (const auto *table : {riff, mov}) {
            unsigned tag = 0;
            // A codec without a tag in this table is skipped, not failed.
            if (!av_codec_get_tag2(table, codec->id, &tag))
                continue;
            ++checked;
            EXPECT_NE(video::codecDescription(video::fourccText(tag)), QStringLiteral("Unknown Codec"))
                << codec->name << " " << video::fourccText(tag).toStdString();
        }
    }
    // Guards against a loop that passes because it compared nothing. A codec with a tag in both
    // tables counts twice.
    EXPECT_GT(checked, 150);
}

} // namespace
