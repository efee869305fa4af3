// ID3v2 tags as old and buggy writers leave them: 2.4 frame sizes written as plain numbers,
// unsynchronisation, compressed, encrypted and grouped frames.

#include "audio/Id3v2Tag.h"
#include "audio/ByteReader.h"
#include "audio/Id3v2FrameData.h"

#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace testsupport;

namespace {

const Bytes kAudio = Bytes(600, '\x22');

Bytes text0(std::string_view s) { return Bytes(1, '\0') + Bytes(s); }

// A picture whose bytes need unsynchronisation: FF followed by E0 and more, and by zero.
Bytes picture(std::size_t length)
{
    Bytes data = Bytes(1, '\0') + "image/jpeg" + Bytes(1, '\0') + "\x03" + Bytes(1, '\0');
    for (std::size_t i = 0; data.size() < length; ++i)
        data += i % 3 == 0 ? "\xFF\xD8" : i % 3 == 1 ? Bytes("\xFF\0", 2) : Bytes("\xFF\xE1\x41", 3);
    return data;
}

Bytes compressed(std::string_view data)
{
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(data.data()),
                        static_cast<uLong>(data.size()), 9),
              Z_OK);
    out.resize(length);
    return out;
}

// Frames with their own flags and whatever comes before their data.
Bytes frame3(std::string_view id, std::string_view data, std::uint8_t formatFlags)
{
    return Bytes(id) + be32(std::uint32_t(data.size())) + Bytes{char(0), char(formatFlags)} + Bytes(data);
}
Bytes frame4(std::string_view id, std::string_view data, std::uint8_t formatFlags)
{
    return Bytes(id) + synchsafe(std::uint32_t(data.size())) + Bytes{char(0), char(formatFlags)} + Bytes(data);
}
// The fault of a well-known writer: a 2.4 frame whose size is a plain number.
Bytes plainFrame4(std::string_view id, std::string_view data) { return frame3(id, data, 0); }

Bytes texts(std::uint8_t version)
{
    return id3v2Frame(version, "TCON", text0("Rock")) + id3v2Frame(version, "COMM", text0(Bytes("rus\0Country: Russia", 19)))
           + id3v2Frame(version, "TYER", text0("1988"));
}

class Id3v2FrameDataTest : public ReaderTest<audio::Id3v2Tag> {
protected:
    Id3v2FrameDataTest() : ReaderTest("file.mp3") {}

    void expectTexts(const audio::Id3v2Tag &tag)
    {
        EXPECT_EQ(tag.Genre, "Rock");
        EXPECT_EQ(tag.Comment, "Country: Russia");
        EXPECT_EQ(tag.Year, "1988");
    }
};

TEST_F(Id3v2FrameDataTest, PlainSizesInAVersion4TagAreFound)
{
    const Bytes plain = plainFrame4("APIC", picture(300)) + plainFrame4("TIT2", text0(Bytes(200, 't')))
                        + plainFrame4("TCON", text0("Rock")) + plainFrame4("COMM", text0(Bytes("rus\0Country: Russia", 19)))
                        + plainFrame4("TYER", text0("1988"));
    const struct {
        const char *name;
        Bytes tag;
    } cases[] = {
        {"padding after the frames", id3v2Tag(4, plain, 256)},
        {"the frames end at the tag's end", id3v2Tag(4, plain)},
        {"a footer after the frames", id3v2Tag(4, plain, 0, 0x10) + "3DI" + Bytes(7, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const audio::Id3v2Tag tag = load(c.tag + kAudio);
        expectTexts(tag);
        EXPECT_EQ(tag.Title, Bytes(200, 't'));
    }
}

// Plain sizes that end a few bytes before the end of the frames, on bytes that only begin like a
// frame header (too few for one), do not hold: the synchsafe sizes stand.
TEST_F(Id3v2FrameDataTest, PlainSizesEndingOnAPartOfAHeaderDoNotHold)
{
    const Bytes frames = plainFrame4("TIT2", text0(Bytes(299, 'a'))) + "ABCD\x01\x02";
    EXPECT_EQ(load(id3v2Tag(4, frames) + kAudio).Title, Bytes(171, 'a'));   // 300 read as synchsafe: 172
}

TEST_F(Id3v2FrameDataTest, SynchsafeSizesThatHoldAreKept)
{
    // Read as plain numbers these sizes would also lead somewhere: to the zero bytes of the
    // padding. The synchsafe reading holds, so it stands.
    const Bytes frames = id3v2Frame(4, "TIT2", text0(Bytes(300, 'x'))) + texts(4);
    expectTexts(load(id3v2Tag(4, frames, 2000) + kAudio));

    // A damaged frame that neither reading gets past: what comes before it is read, as ever.
    const Bytes damaged = id3v2Frame(4, "TCON", text0("Rock")) + "TIT2" + synchsafe(200) + Bytes(2, '\0') + text0("x")
                          + Bytes(40, 'j') + id3v2Frame(4, "TYER", text0("1988"));
    const audio::Id3v2Tag tag = load(id3v2Tag(4, damaged, 100) + kAudio);
    EXPECT_EQ(tag.Genre, "Rock");
    EXPECT_EQ(tag.Year, "");

    // A damaged last frame after a large one: read as a plain number, the picture's size leads
    // into the damaged frame, so the synchsafe sizes stand and the genre is read.
    const Bytes lastDamaged = id3v2Frame(4, "APIC", picture(300)) + id3v2Frame(4, "TCON", text0("Rock")) + "TYER"
                              + synchsafe(1000) + Bytes(2, '\0') + Bytes(300, 'j');
    EXPECT_EQ(load(id3v2Tag(4, lastDamaged) + kAudio).Genre, "Rock");
}

TEST_F(Id3v2FrameDataTest, UnsynchronisationIsUndone)
{
    const Bytes v23 = id3v2Frame(3, "APIC", picture(700)) + id3v2Frame(3, "TIT2", text0("\xCC\xEE\xFF")) + texts(3);
    const Bytes v24picture = frame4("APIC", unsynchronised(picture(700)), 0x02);
    // A UTF-16 text: its byte order mark FF FE is unsynchronised too.
    const Bytes utf16Title = Bytes(1, '\1') + "\xFF\xFE" + utf16le(u"Моя");
    const Bytes v24title = frame4("TIT2", unsynchronised(utf16Title), 0x02);
    const struct {
        const char *name;
        Bytes tag;
    } cases[] = {
        // Before 2.4 the whole tag after its header is unsynchronised, frame headers included.
        {"2.3, the tag's flag", id3v2Tag(3, unsynchronised(v23), 64, 0x80)},
        {"2.2, the tag's flag",
         id3v2Tag(2, unsynchronised(id3v2Frame(2, "PIC", picture(700)) + id3v2Frame(2, "TT2", text0("\xCC\xEE\xFF"))
                                    + id3v2Frame(2, "TCO", text0("Rock")) + id3v2Frame(2, "COM", text0(Bytes("rus\0Country: Russia", 19)))
                                    + id3v2Frame(2, "TYE", text0("1988"))),
                  0, 0x80)},
        // In 2.4 each frame's data, by the frame's flag or the tag's.
        {"2.4, the frames' flag", id3v2Tag(4, v24picture + v24title + texts(4), 64)},
        {"2.4, the tag's flag",
         id3v2Tag(4, frame4("APIC", unsynchronised(picture(700)), 0) + frame4("TIT2", unsynchronised(utf16Title), 0) + texts(4), 64, 0x80)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const audio::Id3v2Tag tag = load(c.tag + kAudio);
        expectTexts(tag);
        EXPECT_EQ(tag.Title, "Моя");
    }
}

TEST_F(Id3v2FrameDataTest, CompressedFramesAreInflated)
{
    const Bytes genre = text0("Rock");
    const Bytes big = text0("Rock") + Bytes(audio::kId3v2InflatedLimit - 5, '\0');   // 1 MiB in all
    const Bytes tooBig = big + Bytes(1, '\0');
    const struct {
        const char *name;
        std::uint8_t version;
        Bytes frame;
        const char *genre;
    } cases[] = {
        {"2.3", 3, frame3("TCON", be32(std::uint32_t(genre.size())) + compressed(genre), 0x80), "Rock"},
        {"2.4 with its data length", 4, frame4("TCON", synchsafe(std::uint32_t(genre.size())) + compressed(genre), 0x09),
         "Rock"},
        {"2.4 without a data length", 4, frame4("TCON", compressed(genre), 0x08), "Rock"},
        {"2.4 with a data length past 16 bits", 4,
         frame4("TCON", synchsafe(std::uint32_t(genre.size() + 600000)) + compressed(genre + Bytes(600000, '\0')), 0x09), "Rock"},
        {"2.4 compressed and unsynchronised", 4,
         frame4("TCON", synchsafe(std::uint32_t(genre.size())) + unsynchronised(compressed(genre)), 0x0B), "Rock"},
        {"1 MiB out", 3, frame3("TCON", be32(std::uint32_t(big.size())) + compressed(big), 0x80), "Rock"},
        {"more than 1 MiB out", 3, frame3("TCON", be32(std::uint32_t(big.size())) + compressed(tooBig), 0x80), ""},
        {"more than 1 MiB said", 3, frame3("TCON", be32(std::uint32_t(tooBig.size())) + compressed(genre), 0x80), ""},
        {"not zlib data", 3, frame3("TCON", be32(5) + "Rock!", 0x80), ""},
        {"cut short", 3, frame3("TCON", be32(std::uint32_t(big.size())) + compressed(big).substr(0, 40), 0x80), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The frames after it are read whatever became of it.
        const Bytes frames = c.frame + id3v2Frame(c.version, "TYER", text0("1988"));
        const audio::Id3v2Tag tag = load(id3v2Tag(c.version, frames) + kAudio);
        EXPECT_EQ(tag.Genre, c.genre);
        EXPECT_EQ(tag.Year, "1988");
    }
    // A frame that does not inflate is not read at all: an earlier frame of its name stands.
    for (const Bytes &bad : {frame3("TCON", be32(5) + "Rock!", 0x80),
                             frame3("TCON", be32(std::uint32_t(big.size())) + compressed(big).substr(0, 40), 0x80)}) {
        EXPECT_EQ(load(id3v2Tag(3, id3v2Frame(3, "TCON", text0("Pop")) + bad) + kAudio).Genre, "Pop");
    }
}

// A frame too small for the bytes its flags put before the data is not read; the walk goes on.
TEST_F(Id3v2FrameDataTest, AFrameSmallerThanItsPrefixIsNotRead)
{
    const Bytes frames = id3v2Frame(4, "TCON", text0("Pop")) + "TCON" + synchsafe(2) + Bytes(1, '\0') + '\x01' + "ab"
                         + id3v2Frame(4, "TYER", text0("1988"));
    const audio::Id3v2Tag tag = load(id3v2Tag(4, frames) + kAudio);
    EXPECT_EQ(tag.Genre, "Pop");
    EXPECT_EQ(tag.Year, "1988");
}

TEST_F(Id3v2FrameDataTest, EncryptedFramesStayUnreadGroupedOnesAreRead)
{
    const struct {
        const char *name;
        std::uint8_t version;
        Bytes frame;
        const char *genre;
    } cases[] = {
        {"2.3 encrypted", 3, frame3("TCON", Bytes(1, '\x80') + text0("Rock"), 0x40), ""},
        {"2.4 encrypted", 4, frame4("TCON", Bytes(1, '\x80') + text0("Rock"), 0x04), ""},
        {"2.3 grouped", 3, frame3("TCON", Bytes(1, '\x01') + text0("Rock"), 0x20), "Rock"},
        {"2.4 grouped", 4, frame4("TCON", Bytes(1, '\x01') + text0("Rock"), 0x40), "Rock"},
        {"2.4 with a data length", 4, frame4("TCON", synchsafe(5) + text0("Rock"), 0x01), "Rock"},
        {"2.4 with bit 7 of the format flags, which means nothing there", 4, frame4("TCON", text0("Rock"), 0x80), ""},
        {"2.3 grouped and compressed", 3, frame3("TCON", be32(5) + Bytes(1, '\x01') + compressed(text0("Rock")), 0xA0), "Rock"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frames = c.frame + id3v2Frame(c.version, "TYER", text0("1988"));
        const audio::Id3v2Tag tag = load(id3v2Tag(c.version, frames) + kAudio);
        EXPECT_EQ(tag.Genre, c.genre);
        EXPECT_EQ(tag.Year, "1988");
    }
}

TEST(Resynchroniser, DropsTheZeroAfterEveryFFAcrossPieces)
{
    const Bytes encoded = Bytes("\xFF\0\0\xFF\0\xFF\x01\xFF\0\xE0\0", 11);
    const Bytes decoded = Bytes("\xFF\0\xFF\xFF\x01\xFF\xE0\0", 8);
    for (std::size_t cut = 0; cut <= encoded.size(); ++cut) {
        SCOPED_TRACE(cut);
        audio::Resynchroniser resynchroniser;
        std::array<std::uint8_t, 16> out{};
        const auto in = std::span(reinterpret_cast<const std::uint8_t *>(encoded.data()), encoded.size());
        const auto first = resynchroniser.decode(in.first(cut), out);
        const auto second = resynchroniser.decode(in.subspan(cut), std::span(out).subspan(first.written));
        EXPECT_EQ(first.taken, cut);
        EXPECT_EQ(Bytes(reinterpret_cast<const char *>(out.data()), first.written + second.written), decoded);
    }
    // A full output takes no more input than it used.
    audio::Resynchroniser resynchroniser;
    std::array<std::uint8_t, 2> two{};
    const auto step = resynchroniser.decode(std::span(reinterpret_cast<const std::uint8_t *>(encoded.data()), 4), two);
    EXPECT_EQ(step.written, 2u);
    EXPECT_EQ(step.taken, 3u);
}

TEST_F(Id3v2FrameDataTest, AnUnsynchronisedTagReadBackwards)
{
    // Decoded positions count from the tag's start; a read behind the last one decodes again.
    const Bytes decoded = picture(9000);
    audio::AudioFile file;
    ASSERT_TRUE(file.open(folder.write("tag.mp3", Bytes("ID3\3\0\x80", 6) + synchsafe(0) + unsynchronised(decoded) + kAudio)));
    audio::Id3v2ResynchronisedSource source(file, 10 + std::int64_t(unsynchronised(decoded).size()));
    const auto expectAt = [&](std::int64_t position, std::size_t length) {
        Bytes got(length, '\0');
        EXPECT_TRUE(source.readExact(position, std::span(reinterpret_cast<std::uint8_t *>(got.data()), length)));
        EXPECT_EQ(got, decoded.substr(std::size_t(position - 10), length)) << position;
    };
    expectAt(8000, 600);
    expectAt(10, 20);
    expectAt(4100, 30);
    expectAt(4090, 10);
    std::array<std::uint8_t, 4> beyond{};
    EXPECT_FALSE(source.readExact(10 + std::int64_t(decoded.size()) - 2, beyond));
}

TEST_F(Id3v2FrameDataTest, AnUnsynchronisedTagLongerThanOneRead)
{
    // Texts behind a picture of many reads' length, the unsynchronisation going on across them.
    const Bytes frames = id3v2Frame(3, "APIC", picture(50000)) + texts(3);
    expectTexts(load(id3v2Tag(3, unsynchronised(frames), 10, 0x80) + kAudio));
}

} // namespace
