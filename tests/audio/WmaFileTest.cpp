/*
 * Assembles ASF headers object by object and checks the format, duration and tags that
 * audio::WmaFile reads from them. object() wraps a GUID and a body, the builders after it make the
 * bodies, and header() or audioHeader() joins the objects into a file for the reader. Two results
 * are kept apart throughout: LoadFile tells whether the bytes could be read, Valid whether they
 * describe plausible audio. A file can therefore load with Valid false, and its fields must then
 * be empty.
 */
#include "audio/WmaFile.h"

#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

// GUIDs as ASF stores them on disk.
const Bytes kHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const Bytes kFilePropertiesGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
const Bytes kStreamPropertiesGuid("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
const Bytes kContentDescriptionGuid("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const Bytes kExtendedContentGuid("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);
const Bytes kPaddingGuid("\x74\xD4\x06\x18\xDF\xCA\x09\x45\xA4\xBA\x9A\xAB\xCB\x96\xAA\xE8", 16);

// The stored size includes the object's own 24 bytes, 16 of GUID and 8 of size, so an object with
// an 80-byte body stores 104.
Bytes object(const Bytes &guid, const Bytes &body) { return guid + le64(24 + body.size()) + body; }

// A count other than 0 replaces the true number of objects, which lets a test announce more than
// it supplies. The fixed part is 30 bytes: GUID 16, size 8, count 4 and the two closing bytes.
Bytes header(const std::vector<Bytes> &objects, std::uint32_t count = 0)
{
    Bytes body;
    for (const Bytes &o : objects)
        body += o;
    return kHeaderGuid + le64(30 + body.size()) + le32(count ? count : std::uint32_t(objects.size())) + "\x01\x02"
           + body;
}

// The maximum bitrate is the last field of an 80-byte body; the 76 bytes before it stay zero.
Bytes fileProperties(std::uint32_t maxBitrate) { return object(kFilePropertiesGuid, zeros(76) + le32(maxBitrate)); }

Bytes streamProperties(std::uint16_t channels, std::uint32_t sampleRate, std::uint32_t byteRate)
{
    // After 54 zero bytes comes an 18-byte wave format: format tag, channels, sample rate, bytes
    // per second, block alignment, bits per sample and the size of extra data.
    return object(kStreamPropertiesGuid, zeros(54) + le16(0x161) + le16(channels) + le32(sampleRate)
                                             + le32(byteRate) + le16(0x2E7C) + le16(16) + le16(0));
}

// The terminating zero is part of the text, so lengths taken from the result count it: "Title" is
// 5 * 2 + 2 = 12 bytes.
Bytes wide(std::u16string_view text) { return utf16le(text) + le16(0); }

Bytes contentDescription(std::u16string_view title, std::u16string_view author, std::u16string_view rights,
                         std::u16string_view description, std::u16string_view rating)
{
    // The object stores all five lengths first and then the strings without gaps, so one wrong
    // length shifts each string after it. An empty text has length 0 and not even a terminator.
    Bytes lengths, strings;
    for (std::u16string_view s : {title, author, rights, description, rating}) {
        const Bytes w = s.empty() ? Bytes() : wide(s);
        lengths += le16(std::uint16_t(w.size()));
        strings += w;
    }
    return object(kContentDescriptionGuid, lengths + strings);
}

struct Descriptor {
    std::u16string name;
    // 0 marks UTF-16 text; the tests also use 2 and 3, both with a four-byte number as the value.
    std::uint16_t type;
    Bytes value;
};
Descriptor text(std::u16string name, std::u16string_view value) { return {std::move(name), 0, wide(value)}; }

Bytes extendedContent(const std::vector<Descriptor> &descriptors)
{
    // The count of descriptors, the name lengths and the value lengths have 16 bits each, and the
    // lengths are in bytes, not characters.
    Bytes body = le16(std::uint16_t(descriptors.size()));
    for (const Descriptor &d : descriptors) {
        const Bytes name = wide(d.name);
        body += le16(std::uint16_t(name.size())) + name + le16(d.type) + le16(std::uint16_t(d.value.size())) + d.value;
    }
    return object(kExtendedContentGuid, body);
}

Bytes audioHeader(std::vector<Bytes> more = {})
{
    // Plausible audio comes first, so that a test of tags depends only on the objects it adds
    // behind it: 16000 bytes per second are 128 kbit/s.
    std::vector<Bytes> objects = {fileProperties(128000), streamProperties(2, 44100, 16000)};
    objects.insert(objects.end(), more.begin(), more.end());
    return header(objects);
}

class WmaFileTest : public ReaderTest<audio::WmaFile> {
protected:
    WmaFileTest() : ReaderTest("file.wma") {}
};

TEST_F(WmaFileTest, AudioFormatAndDuration)
{
    Bytes file = audioHeader();
    // The duration is the whole file's length over the byte rate, header included: 1000000 / 16000
    // = 62.5 seconds.
    file.resize(1000000, '\x33');
    const audio::WmaFile wma = load(file);
    EXPECT_TRUE(wma.Valid);
    EXPECT_EQ(wma.FileLength, 1000000u);
    EXPECT_EQ(wma.Channels, 2);
    EXPECT_EQ(wma.SampleRate, 44100u);
    EXPECT_DOUBLE_EQ(wma.Duration, 62.5);
    EXPECT_EQ(wma.Bitrate, 128);
}

TEST_F(WmaFileTest, PlausibilityTest)
{
    struct Case {
        std::uint32_t maxBitrate;
        std::uint16_t channels;
        std::uint32_t sampleRate, byteRate;
        bool valid;
        int bitrate;
    };
    // Accepted are a maximum bitrate from 1 to 320000, one or two channels, 8000 to 96000 Hz and 1
    // to 40000 bytes per second. The reported bitrate follows the byte rate and is cut to whole
    // kbit/s: 16001 * 8 / 1000 = 128, and 1000 gives 8 although the maximum says 128000.
    const Case cases[] = {
        {128000, 2, 44100, 16001, true, 128},  {320000, 2, 44100, 40000, true, 320},
        {320001, 2, 44100, 16000, false, 0},   {128000, 2, 44100, 40001, false, 0},
        {0, 2, 44100, 16000, false, 0},        {128000, 0, 44100, 16000, false, 0},
        {128000, 6, 44100, 16000, false, 0},   {128000, 1, 8000, 1000, true, 8},
        {128000, 1, 7999, 1000, false, 0},     {128000, 2, 96000, 16000, true, 128},
        {128000, 2, 96001, 16000, false, 0},   {128000, 2, 44100, 0, false, 0},
        {0x80000000u, 2, 44100, 16000, false, 0}, {128000, 2, 44100, 0xFFFFFFF0u, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxBitrate << " " << c.channels << " " << c.sampleRate << " "
                                        << c.byteRate);
        // A title is present in each case, so an implausible format is also shown to suppress tags
        // that could be read.
        const Bytes tags = contentDescription(u"Title", u"", u"", u"", u"");
        const audio::WmaFile wma =
            load(header({fileProperties(c.maxBitrate), streamProperties(c.channels, c.sampleRate, c.byteRate), tags}));
        EXPECT_EQ(wma.Valid, c.valid);
        EXPECT_EQ(wma.Bitrate, c.bitrate);
        EXPECT_EQ(wma.Title, c.valid ? "Title" : "");
        EXPECT_EQ(wma.Channels, c.valid ? c.channels : 0);
    }
}

TEST_F(WmaFileTest, ContentDescriptionTexts)
{
    // The author goes to Artist and the description to Comment, with the blanks around it trimmed.
    const audio::WmaFile wma =
        load(audioHeader({contentDescription(u"Заголовок", u"Автор", u"(c)", u" Описание ", u"PG")}));
    EXPECT_EQ(wma.Title, "Заголовок");
    EXPECT_EQ(wma.Artist, "Автор");
    EXPECT_EQ(wma.Comment, "Описание");
    EXPECT_EQ(wma.Album, "");
}

TEST_F(WmaFileTest, ExtendedContentDescriptors)
{
    // Names match without regard to case or surrounding blanks. The numeric WM/Year comes after
    // the text one and must not replace it, the track must end as 4 and not 9, and Author is no
    // name for the artist in this object.
    const audio::WmaFile wma = load(audioHeader({extendedContent({
        {u"IsVBR", 2, le32(1)},
        text(u"WM/Genre", u"Rock"),
        text(u"wm/albumTITLE", u"Album"),
        text(u" WM/Year ", u"2001"),
        {u"WM/Year", 3, le32(1999)},
        text(u"WM/TrackNumber", u"9"),
        text(u"WM/Track", u" 4 "),
        text(u"WM/Description", u"Note"),
        text(u"Author", u"Not a slot"),
    })}));
    EXPECT_TRUE(wma.Valid);
    EXPECT_EQ(wma.Genre, "Rock");
    EXPECT_EQ(wma.Album, "Album");
    EXPECT_EQ(wma.Year, "2001");
    EXPECT_EQ(wma.TrackNumber, 4);
    EXPECT_EQ(wma.Comment, "Note");
    EXPECT_EQ(wma.Artist, "");
}

// One reader over a tagged file and then over one that is not plausible: nothing of the first stays.
TEST_F(WmaFileTest, AReaderLoadedAgainKeepsNothingOfTheFileBefore)
{
    audio::WmaFile wma;
    ASSERT_TRUE(wma.LoadFile(folder.write("tagged.wma", audioHeader({contentDescription(u"T", u"A", u"", u"C", u""), extendedContent({
        text(u"WM/AlbumTitle", u"B"), text(u"WM/Year", u"2001"), text(u"WM/Genre", u"Rock"), text(u"WM/Track", u"4")})}))));
    ASSERT_EQ(wma.Year, "2001");
    ASSERT_EQ(wma.TrackNumber, 4);
    // A maximum bitrate of 0 makes the file implausible but still readable, so LoadFile returns
    // true and only the cleared fields show that the first file is gone.
    EXPECT_TRUE(wma.LoadFile(folder.write("odd.wma", header({fileProperties(0), streamProperties(2, 44100, 16000)}))));
    EXPECT_FALSE(wma.Valid);
    EXPECT_EQ(wma.FileLength, 0u);
    EXPECT_EQ(wma.Channels, 0);
    EXPECT_EQ(wma.SampleRate, 0u);
    EXPECT_EQ(wma.Duration, 0.0);
    EXPECT_EQ(wma.Bitrate, 0);
    EXPECT_EQ(wma.TrackNumber, 0);
    for (const std::string *text : {&wma.Title, &wma.Artist, &wma.Album, &wma.Year, &wma.Genre, &wma.Comment})
        EXPECT_EQ(*text, "");
}

TEST_F(WmaFileTest, TheLaterObjectWins)
{
    const Bytes described = contentDescription(u"Plain title", u"Plain artist", u"", u"", u"");
    const Bytes extended = extendedContent({text(u"WM/TITLE", u"Extended title")});
    // Objects are applied in file order, and a later one replaces just the fields it carries.
    EXPECT_EQ(load(audioHeader({described, extended})).Title, "Extended title");
    const audio::WmaFile reversed = load(audioHeader({extended, described}));
    EXPECT_EQ(reversed.Title, "Plain title");
    EXPECT_EQ(reversed.Artist, "Plain artist");
}

TEST_F(WmaFileTest, TextsAreCutTo250Characters)
{
    const std::u16string longTitle(300, u'x');
    EXPECT_EQ(load(audioHeader({extendedContent({text(u"WM/TITLE", longTitle), text(u"WM/GENRE", u"Jazz")})})).Title,
              std::string(250, 'x'));
    // The strings lie back to back, so the reader must step over all 602 bytes of the title and
    // not only the 250 characters it keeps. Otherwise the artist would start inside the title.
    const audio::WmaFile wma = load(audioHeader({contentDescription(longTitle, u"After", u"", u"", u"")}));
    EXPECT_EQ(wma.Title, std::string(250, 'x'));
    EXPECT_EQ(wma.Artist, "After");
}

TEST_F(WmaFileTest, LastStreamPropertiesObjectWins)
{
    // The second stream object replaces the whole format of the first: mono, 22050 Hz and 8000 * 8
    // / 1000 = 64 kbit/s.
    const audio::WmaFile wma = load(header({fileProperties(64000), streamProperties(2, 44100, 16000),
                                      streamProperties(1, 22050, 8000)}));
    EXPECT_TRUE(wma.Valid);
    EXPECT_EQ(wma.Channels, 1);
    EXPECT_EQ(wma.SampleRate, 22050u);
    EXPECT_EQ(wma.Bitrate, 64);
}

TEST_F(WmaFileTest, TrackNumberThatIsNotANumber)
{
    EXPECT_EQ(load(audioHeader({extendedContent({text(u"WM/Track", u"x")})})).TrackNumber, 0);
}

TEST_F(WmaFileTest, DamagedHeaders)
{
    // Not ASF: true, nothing usable.
    const audio::WmaFile notAsf = load(Bytes(100, 'x'));
    EXPECT_FALSE(notAsf.Valid);
    EXPECT_EQ(notAsf.Bitrate, 0);

    // More objects announced than the file holds: a read runs past the end.
    const audio::WmaFile overrun = load(header({fileProperties(128000), streamProperties(2, 44100, 16000)}, 3), false);
    EXPECT_FALSE(overrun.Valid);

    // A string longer than the file.
    Bytes cut = audioHeader({contentDescription(u"Title", u"", u"", u"", u"")});
    // The title is the last string and takes 12 bytes; without the final 4 its stored length
    // reaches past the end of the file.
    cut.resize(cut.size() - 4);
    EXPECT_FALSE(load(cut, false).Valid);

    // An object smaller than its own header ends the walk instead of revisiting it.
    const Bytes tiny = kPaddingGuid + le64(8);
    const audio::WmaFile small =
        load(header({fileProperties(128000), streamProperties(2, 44100, 16000), tiny}, 1000000));
    EXPECT_TRUE(small.Valid);

    // As a signed 32-bit number this count is -1.
    const audio::WmaFile huge = load(header({fileProperties(128000), streamProperties(2, 44100, 16000)}, 0xFFFFFFFFu));
    EXPECT_FALSE(huge.Valid);   // a negative count visits nothing

    // Both are shorter than the 16-byte GUID, so unlike the 100 bytes of another format they count
    // as a failed read.
    for (const Bytes &bytes : {Bytes(), Bytes(kHeaderGuid.substr(0, 10))})
        EXPECT_FALSE(load(bytes, false).Valid);

    audio::WmaFile missing;
    EXPECT_FALSE(missing.LoadFile(folder.path("missing.wma")));
    // On some systems a folder can be opened like a file and fails only when it is read, so this
    // differs from a missing path.
    std::filesystem::create_directory(folder.path("folder.wma"));
    EXPECT_FALSE(missing.LoadFile(folder.path("folder.wma")));
}

} // namespace
