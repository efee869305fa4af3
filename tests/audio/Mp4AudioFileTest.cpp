/*
 * Builds small MP4 files as byte strings and checks what Mp4AudioFile reads from them: stream
 * figures, tags, tolerance of damage and the number of reads. The helpers nest: box puts a size
 * and a type in front of a payload, trak, udta and moovOf assemble whole branches from it, and a
 * test swaps one branch of an M4a before loading the result. The fragment helpers do the same for
 * moof boxes. The tkhd is zero-filled, so fragments meant for the sound track name track 0 unless
 * a test patches the id. The last test reads files written by ffmpeg instead.
 */
#include "audio/Mp4AudioFile.h"

#include "audio/ByteReader.h"

#include "tests/support/AudioFiles.h"
#include "tests/support/ReadCalls.h"
#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

// The size counts its own eight header bytes, so an empty payload gives a size of 8. Sizes 0 and 1
// have special meanings in MP4 and cannot come from here; tests that need them write the header by
// hand with be32.
Bytes box(std::string_view type, const Bytes &payload) { return be32(std::uint32_t(8 + payload.size())) + Bytes(type) + payload; }
Bytes box64(std::string_view type, const Bytes &payload)
{
    // The 16 bytes are the 32-bit size field holding 1, the type, and the 64-bit size behind them.
    // A payload of 160000 bytes gives 160016, with a high half of 0.
    const std::uint64_t size = 16 + payload.size();
    return be32(1) + Bytes(type) + be32(std::uint32_t(size >> 32)) + be32(std::uint32_t(size)) + payload;
}
Bytes fullBox(std::string_view type, std::uint8_t version, const Bytes &payload)
{
    // Version and three flag bytes count as payload, which makes the box 12 bytes larger than
    // `payload`. The flags are fixed at zero; tfhd and trun, whose flags announce optional fields,
    // go through box with a be32 of flags instead.
    return box(type, char(version) + zeros(3) + payload);
}

Bytes mdhd(std::uint32_t timeScale, std::uint64_t duration, std::uint8_t version = 0)
{
    // Version 1 stores the creation and modification times (the 16 zero bytes) and the duration in
    // 64 bits each, which moves the time scale eight bytes further on than in version 0.
    if (version == 1)
        return fullBox("mdhd", 1, zeros(16) + be32(timeScale) + be32(std::uint32_t(duration >> 32)) + be32(std::uint32_t(duration))
                                      + zeros(4));
    // The duration is cut to its low 32 bits here, so a larger one has to ask for version 1.
    return fullBox("mdhd", 0, zeros(8) + be32(timeScale) + be32(std::uint32_t(duration)) + zeros(4));
}
// The handler code stands after four zero bytes, and the last NUL is an empty name. Tracks use
// "soun" or "vide", the tag list "mdir".
Bytes hdlr(std::string_view handler) { return fullBox("hdlr", 0, zeros(4) + Bytes(handler) + zeros(12) + '\0'); }

Bytes sampleEntry(std::string_view format, std::uint16_t channels, std::uint32_t rate, const Bytes &extra = {})
{
    // The rate is 16.16 fixed point, so only 16 bits hold whole hertz: 96000 << 16 wraps and
    // leaves 30464. Higher rates have to come from the codec's own configuration, passed in
    // `extra` as a child box of the entry.
    return box(format, zeros(6) + be16(1) + zeros(8) + be16(channels) + be16(16) + zeros(4) + be32(rate << 16) + extra);
}
Bytes alacCookie(std::uint8_t channels, std::uint32_t rate)
{
    // The ALAC configuration in order: 4096 samples a frame, version 0, 24 bits, three coder
    // parameters, the channels, a run limit of 255, two sizes left at 0, and the rate. The rate
    // has a full 32 bits here, so 96000 fits.
    return fullBox("alac", 0, be32(4096) + '\0' + char(24) + char(40) + char(10) + char(14) + char(channels) + be16(255)
                                  + be32(0) + be32(0) + be32(rate));
}

// esds: ES_Descriptor, DecoderConfigDescriptor, DecoderSpecificInfo holding an AudioSpecificConfig;
// sizes in the four-byte form some writers use. `streamFlags`: the ES_Descriptor's flags byte and
// the fields it announces.
Bytes esds(const Bytes &audioSpecificConfig, char objectType = '\x40', const Bytes &streamFlags = Bytes(1, '\0'))
{
    // Each 0x80 says that another byte follows and adds seven zero bits, so the last byte is the
    // whole length. It must stay below 128, or its own top bit would announce a fifth byte.
    const auto size = [](std::size_t n) { return Bytes("\x80\x80\x80") + char(n); };
    const Bytes specific = '\x05' + size(audioSpecificConfig.size()) + audioSpecificConfig;
    // 13 is what stands before the nested descriptor: object type (1), stream type (1), buffer
    // size (3) and two bitrates (4 each).
    const Bytes config = '\x04' + size(13 + specific.size()) + objectType + '\x15' + zeros(3) + be32(128000) + be32(128000) + specific;
    // The size covers the stream id (2), the flags with their fields, the decoder config and the
    // three-byte SLConfig at the end.
    const Bytes es = '\x03' + size(2 + streamFlags.size() + config.size() + 3) + be16(1) + streamFlags + config + "\x06\x01\x02";
    return fullBox("esds", 0, es);
}

// An esds box that ends right after its AudioSpecificConfig (no SLConfig after it).
Bytes esdsEndingInTheConfig(const Bytes &audioSpecificConfig)
{
    // The last three bytes of `whole` are the SLConfig, which goes.
    const Bytes whole = esds(audioSpecificConfig);
    // The box gets a new size in place of the first four bytes, hence 7 fewer to copy: 4 in front
    // and 3 at the end. The ES_Descriptor inside still claims the three bytes that are gone, so a
    // reader has to stop at the end of the box.
    return be32(std::uint32_t(whole.size() - 3)) + whole.substr(4, whole.size() - 7);
}

Bytes trak(std::string_view handler, const Bytes &mediaHeader, const Bytes &entry, const Bytes &tables = {})
{
    // The entry count is 1 even when `entry` is empty, which is how the case without a sample
    // entry is made. `tables` lets a test enlarge stbl, and with it moov.
    const Bytes stbl = box("stbl", fullBox("stsd", 0, be32(1) + entry) + tables);
    // 84 zero bytes make a version 0 tkhd with track id 0. Its place as the first child matters to
    // the test that patches the version and id at fixed offsets.
    return box("trak", box("tkhd", zeros(84)) + box("mdia", mediaHeader + hdlr(handler) + box("minf", box("smhd", zeros(8)) + stbl)));
}

// `type` is the value's format: 1 is UTF-8, 2 is UTF-16, 13 is a JPEG picture and 0 leaves it to
// the item, as gnre does. The four zero bytes are the locale.
Bytes data(const Bytes &value, std::uint32_t type = 1) { return box("data", be32(type) + zeros(4) + value); }
Bytes item(std::string_view type, const Bytes &values) { return box(type, values); }
// meta is a full box here, with four bytes between its header and its children. ItemTexts also
// builds the plain form without them.
Bytes udta(const Bytes &items) { return box("udta", fullBox("meta", 0, hdlr("mdir") + box("ilst", items))); }

// The literals are split where the next letter is a hex digit: "\xA9day" would take the d and the
// a into the escape. The g of "gen" ends it by itself.
const Bytes kGen = "\xA9gen", kDay = "\xA9" "day", kCmt = "\xA9" "cmt";

// A complete ordinary file in three parts. Tests replace `track`, `items` or neither, so what they
// leave alone has known values: 10 s, AAC stereo at 44100 Hz, and the three tags.
struct M4a {
    // 441000 units at 44100 a second are the 10 seconds that the expected bitrate rests on.
    Bytes track = trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 44100));
    Bytes items = item(kGen, data("Rock")) + item(kDay, data("1989-04-05")) + item(kCmt, data("Country: Russia"));
    std::size_t audio = 160000;   // 128 kbit/s over 10 s
};

// The track stands in front of the tags, so a moov cut at its end loses tag bytes first and damage
// among the items comes after the track has been passed.
Bytes moovOf(const M4a &m) { return box("moov", fullBox("mvhd", 0, zeros(96)) + m.track + udta(m.items)); }
const Bytes kFtyp = box("ftyp", Bytes("M4A ") + be32(0) + "M4A mp42isom");

class Mp4AudioFileTest : public ReaderTest<audio::Mp4AudioFile> {
protected:
    Mp4AudioFileTest() : ReaderTest("file.m4a") {}
};

// Each layout holds the same track, tags and audio, so each must give the same figures. A
// difference would mean that the reader depends on the order of boxes or on one way of writing a
// size.
TEST_F(Mp4AudioFileTest, MoovWhereverItStandsAndTheMdatPayload)
{
    const M4a m;
    const Bytes moov = moovOf(m), audio(m.audio, '\x21');
    // The mdat size takes each of its forms: 32 bits, 64 bits behind a size of 1, and 0 for a box
    // that runs to the end of the file. With two mdat boxes the payload is split into 1000 and
    // 159000 bytes that have to be added up. In the case with 20000 free bytes, moov itself is the
    // usual one, only further from the audio.
    const struct {
        const char *name;
        Bytes bytes;
    } layouts[] = {
        {"moov in front", kFtyp + moov + box("free", zeros(100)) + box("mdat", audio)},
        {"moov at the end", kFtyp + box("mdat", audio) + moov},
        {"64-bit mdat", kFtyp + box64("mdat", audio) + box("free", {}) + moov},
        {"mdat to the end", kFtyp + moov + be32(0) + "mdat" + audio},
        {"two mdat boxes", kFtyp + box("mdat", audio.substr(0, 1000)) + moov + box("mdat", audio.substr(1000))},
        {"a big moov at the end", kFtyp + box("mdat", audio) + box("free", zeros(20000)) + moovOf(m)},
        {"no ftyp", box("mdat", audio) + moov},
    };
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.name);
        const audio::Mp4AudioFile mp4 = load(layout.bytes);
        EXPECT_EQ(mp4.FileLength, std::int64_t(layout.bytes.size()));
        EXPECT_EQ(mp4.SampleRate, 44100u);
        EXPECT_EQ(mp4.Channels, 2);
        EXPECT_EQ(mp4.TimeScale, 44100u);
        // The time scale equals the sample rate, so the duration in mdhd is the sample count
        // without conversion.
        EXPECT_EQ(mp4.Samples, 441000u);
        EXPECT_DOUBLE_EQ(mp4.Duration(), 10.0);
        // Payload only: the 8 or 16 header bytes of an mdat are not counted, nor are free boxes.
        EXPECT_EQ(mp4.AudioBytes, 160000);
        // 160000 bytes × 8 over 10 s is 128000 bit/s.
        EXPECT_EQ(mp4.Bitrate(), 128u);
        EXPECT_EQ(mp4.Codec, "aac");
        EXPECT_EQ(mp4.Genre, "Rock");
        EXPECT_EQ(mp4.Date, "1989-04-05");
        EXPECT_EQ(mp4.Comment, "Country: Russia");
    }
}

// Rate and channels come from the sample entry unless an ALAC cookie or a complete
// AudioSpecificConfig says otherwise, and the object type in esds decides what an mp4a entry
// holds. Many cases give the sample entry a different rate, such as 32000, so that the result
// shows which source was used.
TEST_F(Mp4AudioFileTest, TracksCodecsAndMediaHeaders)
{
    struct Case {
        const char *name;
        Bytes tracks;
        // Empty for a format or object type without a name in the reader, as with Opus and object
        // type 0xA5; rate, channels and duration are still expected then.
        std::string codec;
        std::uint32_t rate;
        // Channel configuration 7 means 8 channels. Configuration 0 names no number, so the sample
        // entry's 6 stands.
        std::uint16_t channels;
        double seconds;
        // The duration converted from the time scale to the sample rate: 441000 units at 44100
        // with a rate of 48000 are 480000 samples, and 10000 units at 1000 with a rate of 22050
        // are 220500.
        std::uint64_t samples;
    };
    // An AudioSpecificConfig is a row of bits: five of object type, four of rate index, four of
    // channels. 0x11 0x88 gives 2, 3 (48000 Hz) and 1. Object type 31 takes six more bits, so 0xF8
    // 0x08 0x40 is type 32, index 4 (44100 Hz), 2 channels. Index 15 puts the rate itself in the
    // next 24 bits, 50000 in 0x17 0x80 0x61 0xA8 0x10. 0xF8 0x26 ends one bit into its channels,
    // so its 48000 Hz is dropped too and the sample entry counts.
    const Case cases[] = {
        {"ALAC with its cookie", trak("soun", mdhd(96000, 960000), sampleEntry("alac", 2, 0, alacCookie(2, 96000))), "alac",
         96000, 2, 10.0, 960000},
        {"AAC whose esds says mono at 48 kHz", trak("soun", mdhd(48000, 480000), sampleEntry("mp4a", 2, 44100, esds("\x11\x88"))),
         "aac", 48000, 1, 10.0, 480000},
        {"AAC of an extended object type", trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 32000, esds("\xF8\x08\x40"))),
         "aac", 44100, 2, 10.0, 441000},
        {"AAC with a cut esds", trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 44100, esds("\x11\x88").substr(0, 30))),
         "aac", 44100, 2, 10.0, 441000},
        {"ALAC without a cookie", trak("soun", mdhd(44100, 441000), sampleEntry("alac", 1, 44100)), "alac", 44100, 1, 10.0,
         441000},
        {"another codec", trak("soun", mdhd(48000, 480000), sampleEntry("Opus", 2, 48000)), "", 48000, 2, 10.0, 480000},
        {"MPEG-1 layer III in mp4a", trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 44100, esds({}, '\x6B'))), "mp3",
         44100, 2, 10.0, 441000},
        {"MPEG-2 AAC in mp4a", trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 32000, esds("\x11\x88", '\x67'))),
         "aac", 48000, 1, 10.0, 480000},
        {"AAC whose esds says 7.1 (configuration 7)",
         trak("soun", mdhd(48000, 480000), sampleEntry("mp4a", 2, 44100, esds("\x11\xB8"))), "aac", 48000, 8, 10.0, 480000},
        {"AAC whose esds leaves the channels to a program config",
         trak("soun", mdhd(48000, 480000), sampleEntry("mp4a", 6, 44100, esds("\x11\x80"))), "aac", 48000, 6, 10.0, 480000},
        {"AAC whose esds gives its rate in 24 bits",
         trak("soun", mdhd(50000, 500000), sampleEntry("mp4a", 1, 44100, esds("\x17\x80\x61\xA8\x10"))), "aac", 50000, 2,
         10.0, 500000},
        {"AAC whose config is cut in its channels: the sample entry's fields",
         trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 44100, esdsEndingInTheConfig("\xF8\x26"))), "aac", 44100, 2,
         10.0, 441000},
        {"MPEG-2 AAC of the first profile", trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 32000, esds("\x11\x88", '\x66'))),
         "aac", 48000, 1, 10.0, 480000},
        {"MPEG-2 AAC of the last profile", trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 32000, esds("\x11\x88", '\x68'))),
         "aac", 48000, 1, 10.0, 480000},
        {"an esds depending on another stream",
         trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 32000, esds("\x11\x88", '\x40', '\x80' + be16(7)))), "aac",
         48000, 1, 10.0, 480000},
        {"an esds with a URL", trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 32000, esds("\x11\x88", '\x40', "\x40\x03" "abc"))),
         "aac", 48000, 1, 10.0, 480000},
        {"an esds with an OCR stream",
         trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 32000, esds("\x11\x88", '\x40', '\x20' + be16(9)))), "aac",
         48000, 1, 10.0, 480000},
        {"an esds with all three",
         trak("soun", mdhd(44100, 441000),
              sampleEntry("mp4a", 2, 32000, esds("\x11\x88", '\x40', '\xE0' + be16(7) + "\x02" "ab" + be16(9)))),
         "aac", 48000, 1, 10.0, 480000},
        {"mp4a of an object type not known", trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 44100, esds({}, '\xA5'))),
         "", 44100, 2, 10.0, 441000},
        {"a video track first", trak("vide", mdhd(90000, 900000), sampleEntry("avc1", 0, 0)) + trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 1, 44100)),
         "aac", 44100, 1, 10.0, 441000},
        {"mdhd version 1", trak("soun", mdhd(48000, 48000ull * 3600 * 30, 1), sampleEntry("mp4a", 2, 48000)), "aac", 48000, 2,
         3600.0 * 30, 48000ull * 3600 * 30},
        {"a time scale of its own", trak("soun", mdhd(1000, 10000), sampleEntry("mp4a", 2, 22050)), "aac", 22050, 2, 10.0,
         220500},
        {"two sound tracks: the first", trak("soun", mdhd(44100, 441000), sampleEntry("mp4a", 2, 44100))
                                             + trak("soun", mdhd(48000, 96000), sampleEntry("alac", 1, 48000)),
         "aac", 44100, 2, 10.0, 441000},
        {"no sample entry", trak("soun", mdhd(44100, 441000), Bytes()), "", 44100, 0, 10.0, 441000},
        {"no time scale", trak("soun", mdhd(0, 441000), sampleEntry("mp4a", 2, 44100)), "aac", 44100, 2, 0.0, 441000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M4a m;
        m.track = c.tracks;
        const audio::Mp4AudioFile mp4 = load(kFtyp + moovOf(m) + box("mdat", Bytes(m.audio, 'a')));
        EXPECT_EQ(mp4.Codec, c.codec);
        // Without a sample entry the time scale serves as the rate, 44100, while the channels stay
        // 0.
        EXPECT_EQ(mp4.SampleRate, c.rate);
        EXPECT_EQ(mp4.Channels, c.channels);
        EXPECT_DOUBLE_EQ(mp4.Duration(), c.seconds);
        // 30 hours at 48000 Hz are 5184000000 samples, more than 32 bits hold, so both the version
        // 1 duration and the conversion need 64. With a time scale of 0 there is nothing to
        // convert by and the raw 441000 is kept.
        EXPECT_EQ(mp4.Samples, c.samples);
        // A duration of 0 must give a bitrate of 0 rather than a division by it.
        if (c.seconds == 0) {
            EXPECT_EQ(mp4.Bitrate(), 0u);
        }
    }
}

// Fragments as streaming writers lay them out: moov/mvex/trex with the track's defaults, then
// moof boxes (tfhd, an optional tfdt, trun) each before the mdat of its samples.
Bytes trex(std::uint32_t defaultDuration) { return box("mvex", fullBox("trex", 0, be32(0) + be32(1) + be32(defaultDuration) + zeros(8))); }
// A default duration of 0 means that the field is absent, not that it is zero; the reader then has
// to use the one from trex.
Bytes tfhd(std::uint32_t track, std::uint32_t defaultDuration = 0)
{
    // Flag 0x8 announces the default sample duration. It must agree with the bytes that follow,
    // because optional fields are found by the flags alone.
    return box("tfhd", be32(defaultDuration ? 0x8 : 0) + be32(track) + (defaultDuration ? be32(defaultDuration) : Bytes()));
}
// Version 1, so that the start time has 64 bits and can pass 2^32.
Bytes tfdt(std::uint64_t start) { return fullBox("tfdt", 1, be32(std::uint32_t(start >> 32)) + be32(std::uint32_t(start))); }
// A run with a data offset and, where given, each sample's duration and size.
Bytes trun(std::uint32_t count, const std::vector<std::uint32_t> &durations = {})
{
    // Each record is a duration and a size. The size is the same filler each time, since only
    // durations are checked; a reader that mixed the two up would add 371 instead.
    Bytes samples;
    for (const std::uint32_t duration : durations)
        samples += be32(duration) + be32(371);
    // 0x1 announces the data offset, 0x100 and 0x200 a duration and a size for each sample.
    // `count` is written as given, not taken from `durations`, so a test can claim more samples
    // than there are records.
    return box("trun", be32(durations.empty() ? 0x1 : 0x301) + be32(count) + be32(0) + samples);
}
Bytes moof(const Bytes &trafs) { return box("moof", fullBox("mfhd", 0, be32(1)) + trafs); }
Bytes traf(const Bytes &parts) { return box("traf", parts); }

// The length is the later of two ends: that of moov's samples and that of the last fragment. A
// fragment starts where the one before it ended unless its tfdt says otherwise, and a sample lasts
// as long as trun, else tfhd, else trex says.
TEST_F(Mp4AudioFileTest, AFragmentedFileLastsToTheEndOfItsLastFragment)
{
    const Bytes mdat = box("mdat", Bytes(10000, 'a'));
    struct Case {
        const char *name;
        std::uint64_t inMoov;   // mdhd's duration
        Bytes defaults, fragments;
        // Time scale and sample rate are both 44100 in this test, so a sum of durations is also
        // the sample count.
        std::uint64_t samples;
    };
    // With a tfdt of 500000 and samples of 700 and 800 the end is 501500, whatever came before.
    // The run claiming 1000000000 samples holds two records, so it adds 600 + 400. Flags 0x305 put
    // four bytes of first-sample flags in front of the records, and 0x9 puts an eight-byte base
    // offset in front of the default duration; skipping neither would read the wrong field. The
    // tfdt of 0 ends at 1500, before moov's 441000, which stays.
    const Case cases[] = {
        {"every sample in fragments, the track's default duration", 0, trex(1024),
         moof(traf(tfhd(0) + trun(100))) + mdat + moof(traf(tfhd(0) + trun(50))) + mdat, 150 * 1024},
        {"the fragment's own default", 1000, trex(1024), moof(traf(tfhd(0, 2048) + trun(10))) + mdat, 1000 + 10 * 2048},
        {"each sample's duration", 0, trex(1024), moof(traf(tfhd(0) + trun(3, {1000, 1000, 500}))) + mdat, 2500},
        {"the last fragment says where it starts", 4096, trex(1024),
         moof(traf(tfhd(0) + tfdt(4096) + trun(100))) + mdat + moof(traf(tfhd(0) + tfdt(500000) + trun(2, {700, 800}))) + mdat,
         501500},
        {"another track's fragments are not counted", 0, trex(1024),
         moof(traf(tfhd(2, 9999) + trun(100)) + traf(tfhd(0) + trun(10))) + mdat, 10 * 1024},
        {"a run that claims more samples than it holds", 0, trex(1024), moof(traf(tfhd(0) + trun(1000000000, {600, 400}))) + mdat,
         1000},
        {"the trex of another track is passed over", 0,
         box("mvex", fullBox("trex", 0, be32(2) + be32(1) + be32(9999) + zeros(8)) + fullBox("trex", 0, be32(0) + be32(1) + be32(1024) + zeros(8))),
         moof(traf(tfhd(0) + trun(100))) + mdat, 100 * 1024},
        {"a run with its first sample's flags", 0, trex(1024),
         moof(traf(tfhd(0) + box("trun", be32(0x305) + be32(2) + be32(0) + be32(0x2000000) + be32(700) + be32(371) + be32(800) + be32(371)))) + mdat,
         1500},
        {"a fragment header with a base offset before its default", 0, trex(1024),
         moof(traf(box("tfhd", be32(0x9) + be32(0) + be32(0) + be32(12345) + be32(2048)) + trun(10))) + mdat, 10 * 2048},
        {"a decode time past 32 bits", 0, trex(1024), moof(traf(tfhd(0) + tfdt((1ull << 32) + 100) + trun(2, {700, 800}))) + mdat,
         (1ull << 32) + 1600},
        {"a last fragment that ends before moov's samples do", 441000, trex(1024), moof(traf(tfhd(0) + tfdt(0) + trun(2, {700, 800}))) + mdat,
         441000},
        {"fragments without mvex are not the track's", 441000, Bytes(), moof(traf(tfhd(0) + trun(100))) + mdat, 441000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M4a m;
        m.track = trak("soun", mdhd(44100, c.inMoov), sampleEntry("mp4a", 2, 44100));
        // `defaults` stands between the track and the tags, so the genre below also shows that the
        // walk goes on past mvex.
        const Bytes moov = box("moov", fullBox("mvhd", 0, zeros(96)) + m.track + c.defaults + udta(m.items));
        const audio::Mp4AudioFile mp4 = load(kFtyp + moov + c.fragments);
        EXPECT_EQ(mp4.Samples, c.samples);
        EXPECT_DOUBLE_EQ(mp4.Duration(), double(c.samples) / 44100);
        EXPECT_EQ(mp4.Genre, "Rock");
    }
}

// The first moov is the file's; one reader loaded again keeps nothing of the file before.
TEST_F(Mp4AudioFileTest, TheFirstMoovAndNothingOfTheFileBefore)
{
    M4a alac;
    alac.track = trak("soun", mdhd(96000, 96000), sampleEntry("alac", 1, 96000));
    // The ALAC moov is the later one, so a reader that let the last moov win would report "alac"
    // at another rate.
    const audio::Mp4AudioFile two = load(kFtyp + moovOf(M4a()) + box("mdat", Bytes(1000, 'a')) + moovOf(alac));
    EXPECT_EQ(two.Codec, "aac");
    EXPECT_EQ(two.SampleRate, 44100u);

    audio::Mp4AudioFile mp4;
    ASSERT_TRUE(mp4.LoadFile(folder.write("first.m4a", kFtyp + moovOf(alac) + box("mdat", Bytes(1000, 'a')))));
    // Asserted, because the checks for cleared fields below mean nothing unless the first load
    // filled them.
    ASSERT_EQ(mp4.Codec, "alac");
    // There is no moov here, so the load fails; the fields must be cleared on that path as well,
    // not only before new values are stored.
    EXPECT_FALSE(mp4.LoadFile(folder.write("second.m4a", kFtyp + box("mdat", Bytes(1000, 'a')))));
    EXPECT_EQ(mp4.Codec, "");
    EXPECT_EQ(mp4.TimeScale, 0u);
    EXPECT_EQ(mp4.MediaDuration, 0u);
    EXPECT_EQ(mp4.Genre, "");
}

// A version 1 tkhd (64-bit times) keeps the track's id eight bytes further on.
TEST_F(Mp4AudioFileTest, AVersion1TrackHeaderNamesTheFragmentsTrack)
{
    // The duration in mdhd is 0, so the sample count can only come from the fragments.
    Bytes track = trak("soun", mdhd(44100, 0), sampleEntry("mp4a", 2, 44100));
    ASSERT_EQ(track.substr(12, 4), "tkhd");
    // Offset 16 is the version byte: 8 bytes of trak header and 8 of tkhd header stand before it.
    track[16] = '\x01';
    // In version 1 the id follows version and flags (4 bytes) and two 64-bit times: 16 + 4 + 16 =
    // 36. Version 0 would have it at 28, where this track still holds zeros.
    track.replace(36, 4, be32(5));
    const Bytes moov = box("moov", fullBox("mvhd", 0, zeros(96)) + track + box("mvex", {}) + udta(M4a().items));
    // The decoy for track 0 catches a reader that looks at the version 0 offset: it would count
    // 999 instead of 30000 + 14100 = 44100.
    const Bytes fragment = moof(traf(tfhd(0) + trun(1, {999})) + traf(tfhd(5) + trun(2, {30000, 14100})));
    EXPECT_EQ(load(kFtyp + moov + fragment + box("mdat", Bytes(100, 'a'))).Samples, 44100u);
}

// An empty box is a whole box, also as its parent's last child: an mvex without a trex at the end
// of moov still makes the fragments the track's (each sample's duration given).
TEST_F(Mp4AudioFileTest, AnEmptyMvexAtTheEndOfMoovCounts)
{
    const M4a m;
    // The mvex is eight bytes long and ends exactly where moov does, so a walk that asks for more
    // than a bare header would miss it and report 0 samples.
    const Bytes moov = box("moov", fullBox("mvhd", 0, zeros(96)) + trak("soun", mdhd(44100, 0), sampleEntry("mp4a", 2, 44100))
                                       + udta(m.items) + box("mvex", {}));
    const audio::Mp4AudioFile mp4 = load(kFtyp + moov + moof(traf(tfhd(0) + trun(2, {30000, 14100}))) + box("mdat", Bytes(100, 'a')));
    EXPECT_EQ(mp4.Samples, 44100u);
    EXPECT_EQ(mp4.Date, "1989-04-05");
}

// Covers how an item becomes text: its type code, its character encoding, several values in one
// item, repeated items and the length cap.
TEST_F(Mp4AudioFileTest, ItemTexts)
{
    struct Case {
        const char *name;
        Bytes items;
        std::string genre, date, comment;
    };
    // gnre holds the ID3v1 number plus one: 18 is 17, Rock, and 192 is 191, Psybient, while 0 and
    // 193 have no name. ©gen wins even when gnre comes first. Bytes that are no UTF-8 are read as
    // Windows-1251, which makes 0xE3 0xEE 0xE4 "год". Comments are capped at 4096 bytes: 4095 plus
    // a two-byte letter is one too many, and the whole letter goes rather than half of it; 4094
    // plus the letter just fits.
    const Case cases[] = {
        {"gnre: an ID3v1 number plus one", item("gnre", data(be16(18), 0)), "Rock", "", ""},
        {"gnre: the last of Winamp's", item("gnre", data(be16(192), 0)), "Psybient", "", ""},
        {"gnre: numbers without a name", item("gnre", data(be16(0), 0)) + item("gnre", data(be16(193), 0)), "", "", ""},
        {"©gen over gnre", item("gnre", data(be16(18), 0)) + item(kGen, data("Пост-панк")), "Пост-панк", "", ""},
        {"two values", item(kGen, data("Rock") + data("Pop")), "Rock / Pop", "", ""},
        {"UTF-16", item(kCmt, data(utf16be(u"Country: Россия"), 2)), "", "", "Country: Россия"},
        {"bytes that are not UTF-8", item(kDay, data("\xE3\xEE\xE4")), "", "год", ""},
        {"an empty value and a data box cut short", item(kGen, data("")) + item(kDay, box("data", "ab")), "", "", ""},
        {"other items around them", item("\xA9nam", data("Title")) + item("covr", data(Bytes(30000, 'J'), 13))
                                         + item(kDay, data("2001")),
         "", "2001", ""},
        {"the first of two items of a name", item(kDay, data("1999")) + item(kDay, data("2000")), "", "1999", ""},
        {"a mean box before the data", item(kGen, fullBox("mean", 0, "com.apple.iTunes") + data("Rock")), "Rock", "", ""},
        {"a comment a byte over the cap, cut inside a character", item(kCmt, data(Bytes(4095, 'c') + "Ж")), "", "",
         Bytes(4095, 'c')},
        {"a comment exactly at the cap", item(kCmt, data(Bytes(4094, 'c') + "Ж")), "", "", Bytes(4094, 'c') + "Ж"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M4a m;
        m.items = c.items;
        const audio::Mp4AudioFile mp4 = load(kFtyp + box("mdat", Bytes(1000, 'a')) + moovOf(m));
        EXPECT_EQ(mp4.Genre, c.genre);
        EXPECT_EQ(mp4.Date, c.date);
        EXPECT_EQ(mp4.Comment, c.comment);
    }
    // QuickTime's plain meta box, and a meta without ilst.
    const M4a m;
    // Here hdlr starts right after the header of meta. A reader that skipped four version bytes
    // regardless would begin in the middle of a box and miss the genre.
    const Bytes plainMeta = box("udta", box("meta", hdlr("mdir") + box("ilst", item(kGen, data("Jazz")))));
    EXPECT_EQ(load(kFtyp + box("moov", m.track + plainMeta) + box("mdat", "a")).Genre, "Jazz");
    EXPECT_EQ(load(kFtyp + box("moov", m.track + box("udta", fullBox("meta", 0, hdlr("mdir")))) + box("mdat", "a")).Genre, "");
}

// Damage falls into two kinds: without a usable moov and sound track the load fails and leaves
// nothing behind, while wrong sizes elsewhere only limit what is read.
TEST_F(Mp4AudioFileTest, DamagedFiles)
{
    const M4a m;
    const Bytes moov = moovOf(m), audio(m.audio, 'a');
    // No moov, or no sound track with a media header: not read.
    for (const Bytes &bytes : {Bytes(), kFtyp, kFtyp + box("mdat", audio), kFtyp + box("moov", {}) + box("mdat", audio),
                               kFtyp + box("moov", trak("vide", mdhd(1, 1), {})),
                               kFtyp + box("moov", trak("soun", fullBox("mdhd", 0, zeros(10)), {})),
                               kFtyp + box("moov", trak("soun", Bytes(), sampleEntry("mp4a", 2, 44100))),
                               be32(4) + "ftyp" + moov, be32(1) + "moov" + be32(0) + be32(7) + moov,
                               box("ftyp", "M4A ") + be32(100) + "free" + moov}) {
        // Three of these inputs do contain a whole moov, but it cannot be reached: a size of 4 is
        // less than a header, a 64-bit size of 7 is less than 16, and the free box of 100 bytes
        // covers the start of moov. The mdhd with ten zero bytes ends before its time scale and
        // duration are complete.
        const audio::Mp4AudioFile mp4 = load(bytes, false);
        EXPECT_EQ(mp4.FileLength, 0);
        EXPECT_EQ(mp4.Codec, "");
    }
    // An mdat larger than the file counts what is there; a 64-bit size past any file likewise.
    Bytes cutMdat = kFtyp + moov + be32(std::uint32_t(audio.size() * 3)) + "mdat" + audio;
    EXPECT_EQ(load(cutMdat).AudioBytes, std::int64_t(audio.size()));
    // The largest signed 64-bit value: added to the box's position it would overflow, so the size
    // has to be compared with the bytes left in the file.
    const Bytes hugeMdat = kFtyp + moov + be32(1) + "mdat" + be32(0x7FFFFFFF) + be32(0xFFFFFFFF) + audio;
    EXPECT_EQ(load(hugeMdat).AudioBytes, std::int64_t(audio.size()));
    // The high half counts: 2^32 + 16 is not 16.
    const Bytes highHalfMdat = kFtyp + moov + be32(1) + "mdat" + be32(1) + be32(16) + audio;
    // Reading the low half alone would give a box of 16 bytes, all header, and no audio.
    EXPECT_EQ(load(highHalfMdat).AudioBytes, std::int64_t(audio.size()));
    // A moov cut by the end of the file: what is inside the file is read.
    const Bytes cutMoov = (kFtyp + box("mdat", audio) + moov).substr(0, kFtyp.size() + 8 + audio.size() + moov.size() - 20);
    // The missing 20 bytes belong to the last tag item, so the track is complete, although moov
    // and its last children all claim more than is there.
    const audio::Mp4AudioFile cut = load(cutMoov);
    EXPECT_EQ(cut.Duration(), 10.0);
    // A child of size 0 runs to its parent's end; a child smaller than its header ends the walk.
    M4a zero;
    // The size of 0 has to be on the last item, since it takes everything up to the end of ilst.
    zero.items = item(kGen, data("Rock")) + be32(0) + Bytes(kDay) + data("1999");
    EXPECT_EQ(load(kFtyp + moovOf(zero) + box("mdat", audio)).Date, "1999");
    M4a tiny;
    // Stepping on by 3 would land inside the type, so nothing after this child can be trusted to
    // start a box; the intact date behind it is given up too.
    tiny.items = be32(3) + Bytes(kGen) + data("Rock") + item(kDay, data("1999"));
    const audio::Mp4AudioFile stopped = load(kFtyp + moovOf(tiny) + box("mdat", audio));
    EXPECT_EQ(stopped.Genre, "");
    EXPECT_EQ(stopped.Date, "");
    // Only the walk through the items ends; the track's figures are kept and the load does not
    // fail.
    EXPECT_EQ(stopped.Bitrate(), 128u);
    // Four bytes in, a whole item header would follow; the walk still ends at the short one.
    M4a four;
    four.items = be32(4) + item(kDay, data("1999"));
    EXPECT_EQ(load(kFtyp + moovOf(four) + box("mdat", audio)).Date, "");
    // A child claiming more than its parent is cut to it: the items after udta's end are not read.
    M4a claiming;
    // The claimed 65536 bytes run far past ilst, but the data box inside is whole and its value
    // still counts.
    claiming.items = be32(0x10000) + Bytes(kGen) + data("Rock");
    EXPECT_EQ(load(kFtyp + moovOf(claiming) + box("mdat", audio)).Genre, "Rock");
}

// Covers a missing path, a folder and an AudioFile that was never opened. Each has to make
// LoadFile return false, without reporting a length.
TEST_F(Mp4AudioFileTest, AFileThatCannotBeOpenedIsNotRead)
{
    audio::Mp4AudioFile mp4;
    EXPECT_FALSE(mp4.LoadFile(folder.path("missing.m4a")));
    std::filesystem::create_directory(folder.path("folder.m4a"));
    EXPECT_FALSE(mp4.LoadFile(folder.path("folder.m4a")));
    audio::AudioFile closed;
    EXPECT_FALSE(mp4.LoadFile(closed));
    EXPECT_EQ(mp4.FileLength, 0);
}

// A moov of 300 KB after 5 MB of audio, as a file opened with its head and tail fetched: one read
// more reads the whole moov.
TEST_F(Mp4AudioFileTest, AMoovAtTheEndCostsOneReadAfterTheHeadAndTail)
{
    M4a m;
    // The 300000 bytes of stsz make moov large. The duration is 13230000 units at 44100, which is
    // 300 s.
    m.track = trak("soun", mdhd(44100, 441000 * 30), sampleEntry("mp4a", 2, 44100), fullBox("stsz", 0, zeros(300000)));
    const Bytes bytes = kFtyp + box("mdat", Bytes(5000000, 'a')) + moovOf(m);
    const auto path = folder.write("big.m4a", bytes);

    audio::AudioFile file;
    // Made before the file is opened, so that the fetches of the head and tail are counted along
    // with the later reads.
    const ReadCallCounter reads;
    ASSERT_TRUE(file.openAndFetch(path, std::int64_t(bytes.size())));
    audio::Mp4AudioFile mp4;
    ASSERT_TRUE(mp4.LoadFile(file));
    // Taken right after loading, so nothing done by the checks can add to it.
    const std::int64_t calls = reads.count();
    EXPECT_EQ(mp4.Genre, "Rock");
    EXPECT_EQ(mp4.Duration(), 300.0);
    // One read for the head, one for the tail and one for moov. Walking its boxes with a read for
    // each would go over this.
    EXPECT_LE(calls, 3);
}

// Real files from ffmpeg: AAC with the moov at the end (its default) and in front (faststart),
// and ALAC.
TEST_F(Mp4AudioFileTest, RealFilesFromFfmpeg)
{
    // One second of a generated tone, so the test needs no audio file of its own.
    const QStringList source{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=44100:duration=1"};
    const QStringList tags{"-metadata", "genre=Рок", "-metadata", "date=1989", "-metadata", "comment=Country: Russia"};
    const auto atEnd = folder.path("end.m4a"), inFront = folder.path("front.m4a"), alac = folder.path("alac.m4a");
    ASSERT_TRUE(runTool("ffmpeg", source + QStringList{"-c:a", "aac", "-b:a", "128k"} + tags + QStringList{QString::fromStdString(atEnd.native())}, atEnd));
    ASSERT_TRUE(runTool("ffmpeg", source + QStringList{"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"} + tags
                                      + QStringList{QString::fromStdString(inFront.native())},
                        inFront));
    ASSERT_TRUE(runTool("ffmpeg", source + QStringList{"-c:a", "alac"} + tags + QStringList{QString::fromStdString(alac.native())}, alac));

    audio::Mp4AudioFile end, front, lossless;
    ASSERT_TRUE(end.LoadFile(atEnd));
    ASSERT_TRUE(front.LoadFile(inFront));
    ASSERT_TRUE(lossless.LoadFile(alac));
    for (const audio::Mp4AudioFile *mp4 : {&end, &front, &lossless}) {
        EXPECT_EQ(mp4->SampleRate, 44100u);
        EXPECT_EQ(mp4->Channels, 1);
        // An AAC frame of 1024 samples lasts about 23 ms at 44100 Hz, so 0.05 s leaves room for
        // two of them.
        EXPECT_NEAR(mp4->Duration(), 1.0, 0.05);   // AAC adds its encoder delay
        EXPECT_EQ(mp4->Genre, "Рок");
        EXPECT_EQ(mp4->Date, "1989");
        EXPECT_EQ(mp4->Comment, "Country: Russia");
        EXPECT_GT(mp4->AudioBytes, 0);
    }
    EXPECT_EQ(end.Codec, "aac");
    EXPECT_EQ(lossless.Codec, "alac");
    // Both files hold the same encoded audio, so moving moov to the front must change neither the
    // byte count nor the bitrate.
    EXPECT_EQ(front.AudioBytes, end.AudioBytes);
    EXPECT_EQ(front.Bitrate(), end.Bitrate());
    // Compared with each other rather than with fixed numbers, since the exact sizes are up to the
    // encoder.
    EXPECT_GT(lossless.Bitrate(), end.Bitrate());
}

} // namespace
