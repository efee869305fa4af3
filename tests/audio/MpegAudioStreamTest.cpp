/*
 * Checks the MPEG audio reader in two layers: the header functions on four bytes at a time, then
 * MpegAudioStream on whole files put together from frames, tags and filler. The file tests follow
 * the order of a load: skip the leading ID3v2 tags, search window by window for a header with a
 * matching follower, read a Xing or VBRI header from that frame, then look for an encoder tag and
 * the end of the audio. Many positions are chosen one byte to either side of a limit, so they
 * depend on the window size of 3458 bytes. The last two tests use very long files to reach the
 * pause hook.
 */
#include "audio/MpegAudioStream.h"

#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
namespace mpeg = audio::mpeg;

namespace {

const FrameSpec kCbr128;   // MPEG 1 Layer III, 128 kbit/s, 44100 Hz, stereo

Bytes xingBody(std::size_t sideInfo, std::int32_t frameCount, std::int32_t byteCount, std::string_view id = "Xing")
{
    // `sideInfo` counts from the start of the frame, but the body starts after the four header
    // bytes, hence the 4 taken off. For 36 that leaves 32 zero bytes; a value below 4 would wrap
    // around.
    Bytes body = zeros(sideInfo - 4) + Bytes(id);
    // The flags value 15 announces all four optional fields: frame count, byte count, a table of
    // 100 bytes and the quality, 57 here. The encoder's name follows. VBRI has frames and bytes
    // the other way round.
    if (id == "Xing")
        body += be32(15) + be32(std::uint32_t(frameCount)) + be32(std::uint32_t(byteCount)) + zeros(100) + be32(57)
                + "LAME3.97";
    else  // VBRI: version, delay, quality, bytes, frames
        body += be16(1) + be16(0) + be16(75) + be32(std::uint32_t(byteCount)) + be32(std::uint32_t(frameCount));
    return body;
}

class MpegAudioStreamTest : public ReaderTest<audio::MpegAudioStream> {
protected:
    MpegAudioStreamTest() : ReaderTest("file.mp3") {}
};

// Pins the arithmetic that the frame search rests on: a length that is off by one puts the
// expected follower in the wrong place.
TEST(MpegFrameTest, FrameLengthsBitratesAndSideInformation)
{
    struct Case {
        FrameSpec spec;
        int bitrate, sampleRate, length, sideInfo;
    };
    const Case cases[] = {
        {{3, 1, 9, 0, false, 0}, 128, 44100, 417, 36},
        {{3, 1, 9, 0, true, 1}, 128, 44100, 418, 36},
        {{3, 1, 14, 1, false, 3}, 320, 48000, 960, 21},
        {{2, 1, 8, 0, false, 0}, 64, 22050, 208, 21},
        {{2, 1, 1, 2, false, 3}, 8, 16000, 36, 13},
        {{0, 1, 4, 0, false, 3}, 32, 11025, 208, 13},
        {{0, 1, 1, 2, true, 0}, 8, 8000, 73, 21},
        {{3, 2, 14, 2, false, 0}, 384, 32000, 1728, 36},
        {{3, 3, 14, 1, true, 0}, 448, 48000, 452, 36},
        {{2, 3, 14, 1, false, 0}, 256, 24000, 512, 21},
        {{2, 2, 14, 0, false, 0}, 160, 22050, 1044, 21},
    };
    for (const Case &c : cases) {
        const Bytes header = frameHeader(c.spec);
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(header.data());
        ASSERT_TRUE(mpeg::isValidHeader(bytes));
        const audio::MpegFrame frame = mpeg::decodeHeader(bytes);
        SCOPED_TRACE(testing::Message() << "version " << c.spec.version << " layer " << c.spec.layer);
        EXPECT_EQ(mpeg::bitrateOf(frame), c.bitrate);
        EXPECT_EQ(mpeg::sampleRateOf(frame), c.sampleRate);
        EXPECT_EQ(mpeg::frameLengthOf(frame), c.length);
        EXPECT_EQ(mpeg::sideInfoOffsetOf(frame), c.sideInfo);
        EXPECT_EQ(frame.Padded, c.spec.padded);
        EXPECT_EQ(frame.ModeCode, c.spec.mode);
    }
}

// The header's single bits and small fields, each where the standard puts it (the tags command
// prints them all).
TEST(MpegFrameTest, EveryHeaderBitLandsInItsField)
{
    struct Case {
        std::uint8_t bytes[4];
        bool isProtected, padded, privateBit;
        int mode, modeExtension;
        bool rights, copyStatus;
        int emphasis;
    };
    // The protection bit is inverted: 0xFB has it set and is unprotected, 0xFA has it clear and is
    // protected. In 0x92 the low bits 10 are padding without the private bit. 0x64 is 01 10 0 1
    // 00: mode 1, extension 2, no rights bit, the copy status bit, emphasis 0.
    const Case cases[] = {
        {{0xFF, 0xFB, 0x92, 0x64}, false, true, false, 1, 2, false, true, 0},
        {{0xFF, 0xFA, 0x91, 0x9B}, true, false, true, 2, 1, true, false, 3},
        {{0xFF, 0xF3, 0x40, 0xF1}, false, false, false, 3, 3, false, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.bytes[1]) << " " << int(c.bytes[2]) << " " << int(c.bytes[3]));
        const audio::MpegFrame frame = mpeg::decodeHeader(c.bytes);
        EXPECT_EQ(frame.Protected, c.isProtected);
        EXPECT_EQ(frame.Padded, c.padded);
        EXPECT_EQ(frame.PrivateBit, c.privateBit);
        EXPECT_EQ(frame.ModeCode, c.mode);
        EXPECT_EQ(frame.ModeExtension, c.modeExtension);
        EXPECT_EQ(frame.RightsBit, c.rights);
        EXPECT_EQ(frame.CopyStatusBit, c.copyStatus);
        EXPECT_EQ(frame.EmphasisCode, c.emphasis);
    }
}

// The bitrate of every index of every version and layer, as ISO/IEC 11172-3 and 13818-3 list them
// (kbit/s; index 0 is the free format and 15 is forbidden, both read as 0).
TEST(MpegFrameTest, BitrateTablesOfTheStandards)
{
    using Row = std::array<int, 16>;
    const Row mpeg1Layer1 = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
    const Row mpeg1Layer2 = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    const Row mpeg1Layer3 = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    const Row mpeg2Layer1 = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
    const Row mpeg2Layers2And3 = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    const Row none{};
    // Version codes: 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1; layer codes: 0 reserved, 1 III, 2 II, 3 I.
    const Row *expected[4][4] = {
        {&none, &mpeg2Layers2And3, &mpeg2Layers2And3, &mpeg2Layer1},
        {&none, &none, &none, &none},
        {&none, &mpeg2Layers2And3, &mpeg2Layers2And3, &mpeg2Layer1},
        {&none, &mpeg1Layer3, &mpeg1Layer2, &mpeg1Layer1},
    };
    // All 256 combinations are decoded, also those that isValidHeader refuses, so the table lookup
    // has to cope with every code without a check before it.
    for (int version = 0; version < 4; ++version)
        for (int layer = 0; layer < 4; ++layer)
            for (int index = 0; index < 16; ++index) {
                // The second byte is three sync bits, two of version, two of layer and the
                // protection bit: version 3 with layer 1 gives 0xE0 | 0x18 | 0x02 | 0x01 = 0xFB.
                const std::uint8_t header[4] = {0xFF, std::uint8_t(0xE0 | version << 3 | layer << 1 | 1),
                                                std::uint8_t(index << 4), 0};
                const audio::MpegFrame frame = mpeg::decodeHeader(header);
                EXPECT_EQ(mpeg::bitrateOf(frame), (*expected[version][layer])[index])
                    << "version code " << version << ", layer code " << layer << ", index " << index;
            }
}

// One field at a time is given a forbidden value, so each check has to work by itself. Random
// bytes pass for a header more often with every check that is lost.
TEST(MpegFrameTest, InvalidHeaders)
{
    const std::pair<const char *, Bytes> cases[] = {
        {"no sync", "\xFF\x7B\x90\x00"},       {"reserved version", "\xFF\xEB\x90\x00"},
        {"reserved layer", "\xFF\xF9\x90\x00"}, {"free format", "\xFF\xFB\x00\x00"},
        {"bitrate 15", "\xFF\xFB\xF0\x00"},     {"sample rate 3", "\xFF\xFB\x9C\x00"},
        {"emphasis 2", "\xFF\xFB\x90\x02"},
    };
    for (const auto &[name, header] : cases)
        EXPECT_FALSE(mpeg::isValidHeader(reinterpret_cast<const std::uint8_t *>(header.data()))) << name;
    // The neighbour of the refused value: emphasis 3 is allowed, only 2 is reserved.
    EXPECT_TRUE(mpeg::isValidHeader(reinterpret_cast<const std::uint8_t *>("\xFF\xFB\x90\x03")));
}

TEST_F(MpegAudioStreamTest, ConstantBitrateWithoutTags)
{
    // Padding adds a byte to the frame but does not change the bitrate, which comes from the
    // header's index.
    for (bool padded : {false, true}) {
        FrameSpec spec = kCbr128;
        spec.padded = padded;
        const std::size_t length = padded ? 418 : 417;
        const audio::MpegAudioStream mpeg = load(frames(spec, length, 20));
        EXPECT_TRUE(mpeg.Frame.Found);
        EXPECT_EQ(mpeg.Frame.Position, 0);
        EXPECT_EQ(mpeg.Frame.Size, length);
        EXPECT_EQ(mpeg.Frame.VersionCode, 3);
        EXPECT_EQ(mpeg.Frame.LayerCode, 1);
        EXPECT_EQ(mpeg.Frame.BitrateIndex, 9);
        EXPECT_FALSE(mpeg.Vbr.Found);
        EXPECT_EQ(mpeg.Bitrate(), 128);
        EXPECT_EQ(mpeg.FileLength, int(20 * length));
        // Without tags the audio is the whole file, from 0 to the end of the twentieth frame.
        EXPECT_EQ(mpeg.AudioStart, 0);
        EXPECT_EQ(mpeg.AudioEnd, 20 * length);
    }
}

TEST_F(MpegAudioStreamTest, SearchStartsAfterTheId3v2Tag)
{
    const Bytes artist = id3v2Frame(3, "TPE1", Bytes(1, '\0') + "Artist");
    // The padding brings header (10 bytes), frame and padding to exactly 4096 bytes, the position
    // expected for the first audio frame.
    const Bytes tag = id3v2Tag(3, artist, 4096 - 10 - artist.size());
    ASSERT_EQ(tag.size(), 4096u);
    // A stray valid header pair inside the tag's padding must not be taken for audio.
    Bytes inside = tag;
    inside.replace(2000, 4, frameHeader(kCbr128));
    // 2417 is 2000 plus the frame length of 417, so the two headers confirm each other just as
    // real frames do. Only skipping the tag rules them out.
    inside.replace(2417, 4, frameHeader(kCbr128));
    const audio::MpegAudioStream mpeg = load(inside + frames(kCbr128, 417, 10));
    EXPECT_EQ(mpeg.Frame.Position, 4096);
    EXPECT_EQ(mpeg.AudioStart, 4096);
    EXPECT_EQ(mpeg.ID3v2.Artist, "Artist");
    EXPECT_EQ(mpeg.Bitrate(), 128);
}

TEST_F(MpegAudioStreamTest, AudioStartsAfterASecondTagThatFollowsTheFirst)
{
    const Bytes first = id3v2Tag(4, id3v2Frame(4, "TPE1", Bytes(1, '\0') + "First"), 50);
    const Bytes second = id3v2Tag(3, id3v2Frame(3, "TPE1", Bytes(1, '\0') + "Second"), 1984);
    // 418000 - 15000 is 403000 bytes in 1000 frames.
    const Bytes xing = frame(kCbr128, 417, xingBody(36, 1000, 418 * 1000 - 15000));
    const audio::MpegAudioStream mpeg = load(first + second + xing + frames(kCbr128, 417, 12));
    EXPECT_EQ(mpeg.ID3v2.Artist, "First");
    // Artist and TagSize describe the first tag only, while the audio starts behind both.
    EXPECT_EQ(mpeg.ID3v2.TagSize, int(first.size()));
    EXPECT_EQ(mpeg.AudioStart, std::int64_t(first.size() + second.size()));
    EXPECT_TRUE(mpeg.Vbr.Found);
    EXPECT_EQ(mpeg.Bitrate(), 123);   // 403 bytes a frame at 44100 Hz

    // A second header whose size would run past the end of the file is no tag: the frames right
    // after it are the audio.
    const Bytes audio = frames(kCbr128, 417, 10);
    // The tag would take its own 10 bytes and 10 more than the audio has, so it ends 10 bytes past
    // the file. Skipping it would skip all the frames.
    const Bytes tooLong = Bytes("ID3\3\0\0", 6) + synchsafe(std::uint32_t(10 + audio.size()));
    const audio::MpegAudioStream past = load(first + tooLong + audio);
    EXPECT_TRUE(past.Frame.Found);
    EXPECT_EQ(past.AudioStart, std::int64_t(first.size() + tooLong.size()));
}

// The bitrate is worked out from the average frame: bytes / frames, less one byte if the first
// frame is padded, times the sample rate / 144 / 1000. Without a frame count there is no average
// to take.
TEST_F(MpegAudioStreamTest, XingBitrateLeavesOutThePadding)
{
    struct Case {
        bool padded;
        bool mono;
        std::int32_t frameCount, byteCount;
        int bitrate;
    };
    const Case cases[] = {
        {false, false, 1000, 418 * 1000, 128},  // 418 × 44100 / 144 / 1000 = 128.01
        {true, false, 1000, 418 * 1000, 128},   // 417 × 44100 / 144 / 1000 = 127.70
        {false, true, 1000, 418 * 1000, 128},
        {false, false, 1000, 1000 * 1000, 306},
        {false, false, 0, 418 * 1000, 128},     // no frame count: the header's bitrate
        {false, false, 1000, 420 * 1000, 129},  // 420 × 44100 / 144 / 1000 = 128.63
        {true, false, 1000, 420 * 1000, 128},   // 419 × 44100 / 144 / 1000 = 128.32
    };
    for (const Case &c : cases) {
        FrameSpec spec = kCbr128;
        spec.padded = c.padded;
        // Mode 3 is mono, which moves the place of the Xing header from 36 to 21; xingBody below
        // has to be given the same offset.
        spec.mode = c.mono ? 3 : 1;
        const std::size_t length = c.padded ? 418 : 417;
        const audio::MpegAudioStream mpeg = load(
                frame(spec, length, xingBody(c.mono ? 21 : 36, c.frameCount, c.byteCount)) + frames(spec, length, 5));
        EXPECT_TRUE(mpeg.Vbr.Found);
        EXPECT_EQ(mpeg.Vbr.Id, "Xing");
        EXPECT_EQ(mpeg.Vbr.Frames, c.frameCount);
        EXPECT_EQ(mpeg.Vbr.Bytes, c.byteCount);
        EXPECT_EQ(mpeg.Vbr.Scale, 57);
        EXPECT_EQ(mpeg.Vbr.VendorText, "LAME3.97");
        EXPECT_EQ(mpeg.Bitrate(), c.bitrate);
    }
}

TEST_F(MpegAudioStreamTest, XingIsLookedForAtTheSideInformationOffsetOnly)
{
    FrameSpec mono = kCbr128;
    mono.mode = 3;
    // A mono frame carrying "Xing" where a stereo frame would have it.
    const audio::MpegAudioStream mpeg = load(frame(mono, 417, xingBody(36, 1000, 900000)) + frames(mono, 417, 3));
    EXPECT_TRUE(mpeg.Frame.Found);
    // Had it been taken, 900 bytes a frame would give a bitrate of 276 instead of the header's
    // 128.
    EXPECT_FALSE(mpeg.Vbr.Found);
    EXPECT_EQ(mpeg.Bitrate(), 128);
}

TEST_F(MpegAudioStreamTest, BitrateRoundsHalvesToEven)
{
    FrameSpec spec = kCbr128;
    spec.sampleRateIndex = 1;   // 48000 Hz: a frame byte is a third of a kbit/s
    // Two frames make the halves: 771 / 2 / 3 is 128.5 and goes to the even 128, 777 / 2 / 3 is
    // 129.5 and goes to 130. 772 gives 128.67, which rounds up in the ordinary way.
    const std::pair<std::int32_t, int> cases[] = {{771, 128}, {777, 130}, {772, 129}};
    for (const auto &[bytes, bitrate] : cases) {
        const audio::MpegAudioStream mpeg = load(frame(spec, 384, xingBody(36, 2, bytes)) + frames(spec, 384, 3));
        EXPECT_EQ(mpeg.Bitrate(), bitrate) << bytes;
    }
}

TEST_F(MpegAudioStreamTest, VbriHeader)
{
    const audio::MpegAudioStream mpeg =
        load(frame(kCbr128, 417, xingBody(36, 500, 500 * 600, "VBRI")) + frames(kCbr128, 417, 3));
    EXPECT_TRUE(mpeg.Vbr.Found);
    EXPECT_EQ(mpeg.Vbr.Id, "VBRI");
    EXPECT_EQ(mpeg.Vbr.Frames, 500);
    EXPECT_EQ(mpeg.Vbr.Bytes, 300000);
    EXPECT_EQ(mpeg.Vbr.Scale, 75);
    EXPECT_TRUE(mpeg.Vbr.VendorText.empty());
    EXPECT_EQ(mpeg.Bitrate(), 184);   // 600 × 44100 / 144 / 1000 = 183.75
}

// A header counts only if the header of the next frame can be checked in the same window. Reading
// past the window instead would compare with bytes that were never loaded.
TEST_F(MpegAudioStreamTest, FollowerMustLieWhollyInsideTheWindow)
{
    const FrameSpec layer2{3, 2, 14, 2, false, 0};   // frames of 1728 bytes
    // 1726 + 1728 + 4 is 3458, just the window; from 1727 the follower's last byte falls outside
    // it.
    for (std::size_t offset : {std::size_t(1726), std::size_t(1727)}) {
        Bytes bytes(offset, '\0');
        bytes += frame(layer2, 1728) + frameHeader(layer2);
        const audio::MpegAudioStream mpeg = load(bytes);
        EXPECT_EQ(mpeg.Frame.Found, offset == 1726) << offset;
        EXPECT_EQ(mpeg.Bitrate(), offset == 1726 ? 384 : 0);
    }
}

TEST_F(MpegAudioStreamTest, FrameAtTheLastCandidateIsFoundInTheFirstWindow)
{
    // The limit itself is still a candidate. A search that stopped one short would leave this
    // frame to the next window and report a later start.
    const audio::MpegAudioStream mpeg = load(Bytes(mpeg::kLastCandidate, '\0') + frames(kCbr128, 417, 3));
    EXPECT_TRUE(mpeg.Frame.Found);
    EXPECT_EQ(mpeg.AudioStart, std::int64_t(mpeg::kLastCandidate));
}

TEST_F(MpegAudioStreamTest, FrameBeyondTheCandidateRangeIsFoundInTheNextWindow)
{
    const audio::MpegAudioStream mpeg = load(zeros(2000) + frames(kCbr128, 417, 12));
    EXPECT_TRUE(mpeg.Frame.Found);
    // The frames start at 2000, beyond what the first window tries, and the next window begins at
    // 3458. The fourth frame starts at 3251, before it, so the fifth, at 3668, is the first one
    // found.
    EXPECT_EQ(mpeg.Frame.Position, 2000 + 4 * 417);   // the first frame at or after offset 3458
    EXPECT_EQ(mpeg.AudioStart, 2000 + 4 * 417);
}

// Without a frame the file is not taken for audio at all, so even a well-formed ID3v2 tag in front
// must not leave its artist or length behind.
TEST_F(MpegAudioStreamTest, NoFrameLeavesEverythingCleared)
{
    const Bytes tag = id3v2Tag(3, id3v2Frame(3, "TPE1", Bytes(1, '\0') + "Artist"));
    Bytes text;
    while (text.size() < 20000)
        text += "Not an MP3 file at all, just some text. ";
    for (const Bytes &bytes : {tag + text, Bytes("short"), Bytes()}) {
        audio::MpegAudioStream mpeg = load(bytes);
        EXPECT_FALSE(mpeg.Frame.Found);
        EXPECT_EQ(mpeg.Bitrate(), 0);
        EXPECT_EQ(mpeg.FileLength, 0);
        EXPECT_TRUE(mpeg.ID3v2.Artist.empty());
        EXPECT_FALSE(mpeg.ID3v2.TagPresent);
        // The cleared codes cannot be mistaken for results: version 1 is reserved, and mode 4 does
        // not fit into the header's two bits.
        EXPECT_EQ(mpeg.Frame.VersionCode, 1);
        EXPECT_EQ(mpeg.Frame.ModeCode, 4);
    }
    audio::MpegAudioStream missing;
    EXPECT_FALSE(missing.LoadFile(folder.path("missing.mp3")));
}

// The same rule holds for the two tag readers, which open files through their own LoadFile.
TEST_F(MpegAudioStreamTest, OnlyRegularFilesAreOpened)
{
    // A folder named like a file, and a FIFO, which would block a plain open.
    const auto folderPath = folder.path("album.mp3");
    std::filesystem::create_directory(folderPath);
    const auto fifoPath = folder.path("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);
    for (const auto &path : {folderPath, fifoPath}) {
        audio::MpegAudioStream mpeg;
        EXPECT_FALSE(mpeg.LoadFile(path));
        audio::Id3v2Tag id3v2;
        EXPECT_FALSE(id3v2.LoadFile(path));
        audio::Id3v1Tag id3v1;
        EXPECT_FALSE(id3v1.LoadFile(path));
    }
}

// The album scan shows no encoder tag and leaves its search out; the rest reads alike.
TEST_F(MpegAudioStreamTest, WithoutTheEncoderTagSearchTheRestReadsAlike)
{
    FrameSpec padded = kCbr128;
    padded.padded = true;
    // One place in the first window and one near the end of the file, so that both searches for
    // the tag are shown to be left out.
    for (const std::size_t at : {std::size_t(3458 - 100), std::size_t(30 * 418 - 700)}) {
        Bytes bytes = frames(padded, 418, 30);
        bytes.replace(at, 8, "LAME3.99");
        const audio::MpegAudioStream full = load(bytes);
        // Asserted first: the empty tag of `bare` says something only if there is a tag to find.
        ASSERT_EQ(full.EncoderTag, "LAME3.99") << at;
        audio::MpegAudioStream bare;
        // Has to be set before LoadFile, which does the search.
        bare.ReadEncoderTag = false;
        ASSERT_TRUE(bare.LoadFile(folder.write("bare.mp3", bytes)));
        EXPECT_EQ(bare.EncoderTag, "") << at;
        EXPECT_TRUE(bare.Frame.Found);
        EXPECT_EQ(bare.Bitrate(), full.Bitrate());
        EXPECT_EQ(bare.AudioStart, full.AudioStart);
        EXPECT_EQ(bare.AudioEnd, full.AudioEnd);
        EXPECT_EQ(bare.FileLength, full.FileLength);
        bare.Clear();
        EXPECT_FALSE(bare.ReadEncoderTag);  // a setting of the reader, not a result
    }
}

TEST_F(MpegAudioStreamTest, EncoderTagInTheFirstOrTheEndWindow)
{
    FrameSpec padded = kCbr128;
    padded.padded = true;
    Bytes first = frames(padded, 418, 20);
    // 100 bytes before the end of the first window, well within the reach of its search.
    first.replace(3458 - 100, 8, "LAME3.97");
    EXPECT_EQ(load(first).EncoderTag, "LAME3.97");

    // Too far back from the first window's end: found in the end window instead.
    Bytes end = frames(padded, 418, 30);
    // Offset 458 is in the first window but too far back to be seen, so the answer must be the
    // other tag, 3.99.
    end.replace(3458 - 3000, 8, "LAME3.97");
    end.replace(end.size() - 700, 8, "LAME3.99");
    EXPECT_EQ(load(end).EncoderTag, "LAME3.99");

    // With an ID3v1 tag the end window stops in front of it.
    Bytes tagged = frames(padded, 418, 30);
    // 300 bytes before the end of the audio. The ID3v1 tag added next must shift the end window,
    // not take up part of it.
    tagged.replace(tagged.size() - 300, 4, "GOGO");
    tagged += "TAG" + zeros(125);
    const audio::MpegAudioStream gogo = load(tagged);
    EXPECT_EQ(gogo.EncoderTag, "GOGO");
    EXPECT_EQ(gogo.AudioEnd, std::int64_t(tagged.size() - 128));
    // ... so a "LAME" in the ID3v1 comment is no encoder tag.
    const Bytes inComment = frames(padded, 418, 30) + "TAG" + zeros(94) + "LAME3.99" + zeros(23);
    EXPECT_EQ(load(inComment).EncoderTag, "");

    // The first window is searched back five frames from its end, that far and no further.
    for (const auto &[at, found] : {std::pair<std::size_t, const char *>{3450 - 5 * 418, "LAME3.97"}, {3450 - 5 * 418 - 1, ""}}) {
        Bytes bytes = frames(padded, 418, 20);
        bytes.replace(at, 8, "LAME3.97");
        EXPECT_EQ(load(bytes).EncoderTag, found) << at;
    }
}

TEST_F(MpegAudioStreamTest, TrailingTagsAndDeclaredSize)
{
    // Twelve digits need more than 32 bits, so DeclaredSize has to be a 64-bit number.
    const Bytes tag = id3v2Tag(3, id3v2Frame(3, "TSIZ", Bytes(1, '\0') + "123456789012"));
    // The six digits give the length from LYRICSBEGIN up to them: 11 for that word and 10 for the
    // ETT field with "Hi", 21 in all. They are what lets a reader find the start from the end.
    const Bytes lyrics = "LYRICSBEGIN" "ETT00002Hi" "000021LYRICS200";
    const Bytes id3v1 = "TAG" + zeros(125);
    const audio::MpegAudioStream mpeg = load(tag + frames(kCbr128, 417, 8) + lyrics + id3v1);
    EXPECT_EQ(mpeg.DeclaredSize, 123456789012);
    EXPECT_TRUE(mpeg.ID3v1.LyricsPresent);
    // The ID3v1 title is all zeros, so this text can only come from the lyrics block.
    EXPECT_EQ(mpeg.ID3v1.Title, "Hi");
    // Both trailing tags are left out, so the audio ends where the eighth frame does.
    EXPECT_EQ(mpeg.AudioEnd, std::int64_t(tag.size() + 8 * 417));
}

TEST_F(MpegAudioStreamTest, ZeroAfterHeader)
{
    FrameSpec spec = kCbr128;
    EXPECT_TRUE(load(frame(spec, 417, zeros(6)) + frames(spec, 417, 2)).Frame.ZeroAfterHeader);
    EXPECT_FALSE(load(frames(spec, 417, 3)).Frame.ZeroAfterHeader);
    // All six bytes after the header count, the last one too.
    EXPECT_FALSE(load(frame(spec, 417, zeros(5) + "\x01") + frames(spec, 417, 2)).Frame.ZeroAfterHeader);
}

} // namespace

namespace {

// A hook that counts its calls and says stop from the call numbered `stopAt` on (0: never).
struct CountingHook : audio::LongReadHook {
    explicit CountingHook(int stopAt = 0) : stopAt(stopAt) {}
    bool carryOn() override
    {
        ++calls;
        // The call is counted before the comparison, so with stopAt 1 the very first call already
        // says stop.
        return stopAt == 0 || calls < stopAt;
    }
    int stopAt;
    int calls = 0;
};

// A sparse file of `bytes` zero bytes (a hole that takes no disk), `tail` written at its end.
std::filesystem::path sparseFile(const TempFolder &folder, const std::string &name, std::int64_t bytes,
                                 const Bytes &tail = {})
{
    const auto path = folder.path(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    // Extending the file this way leaves a hole that reads as zeros. EXPECT is used here because a
    // gtest ASSERT cannot return from a function that has a result.
    EXPECT_EQ(::ftruncate(fd, bytes), 0);
    if (!tail.empty()) {
        // The tail is written inside the given length, not after it, so the file stays `bytes`
        // long. The tail must therefore be no longer than that.
        EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), bytes - std::int64_t(tail.size())), ssize_t(tail.size()));
    }
    ::close(fd);
    return path;
}

// Searched window by window, this takes far longer than the pause interval on any machine.
constexpr std::int64_t kLongSearch = std::int64_t(256) << 20;

} // namespace

TEST_F(MpegAudioStreamTest, LongSearchPausesAndGivesTheSameResult)
{
    const Bytes audio = frames(kCbr128, 417, 12);
    const auto path = sparseFile(folder, "late.mp3", kLongSearch, audio);
    // Loaded without a hook, to have a result to compare the paused search with.
    audio::MpegAudioStream plain;
    ASSERT_TRUE(plain.LoadFile(path));
    ASSERT_TRUE(plain.Frame.Found);

    CountingHook hook;
    audio::MpegAudioStream paused;
    // The reader gets a plain pointer, so the hook is declared first and outlives it.
    paused.LongRead = &hook;
    ASSERT_TRUE(paused.LoadFile(path));
    // Without this the comparison would also pass if the search had never paused.
    EXPECT_GT(hook.calls, 0);
    EXPECT_EQ(paused.Frame.Position, plain.Frame.Position);
    EXPECT_EQ(paused.AudioStart, plain.AudioStart);
    EXPECT_EQ(paused.Bitrate(), 128);
    EXPECT_EQ(paused.FileLength, plain.FileLength);
}

TEST_F(MpegAudioStreamTest, StopDuringALongSearchIsThrownAndShortReadsNeverPause)
{
    CountingHook stopAtOnce(1);
    audio::MpegAudioStream mpeg;
    mpeg.LongRead = &stopAtOnce;
    // The file has no frame, so the search would go through all of it; refusing at the first pause
    // has to end it with an exception, which a caller can tell from the false of a file without
    // audio.
    EXPECT_THROW(mpeg.LoadFile(sparseFile(folder, "zeros.mp3", kLongSearch)), audio::ReadStopped);
    // Once told to stop, the reader must not ask again on its way out.
    EXPECT_EQ(stopAtOnce.calls, 1);

    // An ordinary file is read before the first pause is due.
    CountingHook never(1);
    audio::MpegAudioStream small;
    small.LongRead = &never;
    // The frame is found in the second window, so moving to another window is not in itself a
    // reason to pause. The hook would refuse at its first call, which makes any pause here a
    // failure.
    ASSERT_TRUE(small.LoadFile(folder.write("small.mp3", zeros(2000) + frames(kCbr128, 417, 12))));
    EXPECT_TRUE(small.Frame.Found);
    EXPECT_EQ(never.calls, 0);
}
