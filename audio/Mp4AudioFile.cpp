#include "audio/Mp4AudioFile.h"

#include "audio/ByteReader.h"
#include "audio/Id3v1Tag.h"
#include "audio/TagText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace audio {

namespace {

using FourCC = std::array<char, 4>;

constexpr FourCC fourCC(const char (&name)[5]) { return {name[0], name[1], name[2], name[3]}; }

// The bytes of moov are read in one piece of at most this size, so that a moov at the end of the
// file, after the audio, costs one read however its boxes lie.
constexpr std::int64_t kWindow = 1 << 20;
// A value longer than this is cut: the texts read are short, a comment is read for its start.
constexpr std::size_t kTextLimit = 4096;

// Reads the file through a window of bytes fetched at once.
class BoxBytes {
public:
    explicit BoxBytes(AudioFile &file) : file_(file) {}

    std::int64_t size() const { return file_.size(); }
    bool holds(std::int64_t at, std::int64_t length) const
    {
        return at >= start_ && at + length <= start_ + std::int64_t(window_.size());
    }
    void fetch(std::int64_t start, std::int64_t length)
    {
        length = std::clamp<std::int64_t>(length, 0, std::min(kWindow, file_.size() - start));
        window_.resize(static_cast<std::size_t>(length));
        window_.resize(file_.readAt(start, window_));
        start_ = start;
    }
    bool read(std::int64_t at, std::span<std::uint8_t> out)
    {
        if (holds(at, std::int64_t(out.size()))) {
            std::memcpy(out.data(), window_.data() + (at - start_), out.size());
            return true;
        }
        return file_.readExact(at, out);
    }

private:
    AudioFile &file_;
    std::int64_t start_ = 0;
    std::vector<std::uint8_t> window_;
};

struct Box {
    FourCC type{};
    std::int64_t start = 0;
    std::int64_t payload = 0;  // after the header
    std::int64_t end = 0;
};

// The box whose header starts at `at`, within a parent that ends at `parentEnd`: a 32-bit size,
// or 1 and a 64-bit size after the type, or 0 for "up to the parent's end". False when the header
// does not fit or the size is smaller than it; a box running past its parent is cut to it.
bool readBox(BoxBytes &bytes, std::int64_t at, std::int64_t parentEnd, Box &box)
{
    std::array<std::uint8_t, 16> header{};
    if (at + 8 > parentEnd || !bytes.read(at, std::span(header.data(), 8)))
        return false;
    std::memcpy(box.type.data(), &header[4], 4);
    std::uint64_t size = be32(&header[0]);
    std::int64_t headerSize = 8;
    if (size == 1) {
        if (at + 16 > parentEnd || !bytes.read(at + 8, std::span(header.data() + 8, 8)))
            return false;
        size = std::uint64_t(be32(&header[8])) << 32 | be32(&header[12]);
        headerSize = 16;
    } else if (size == 0) {
        size = std::uint64_t(parentEnd - at);
    }
    if (size < std::uint64_t(headerSize))
        return false;
    box.start = at;
    box.payload = at + headerSize;
    box.end = size > std::uint64_t(parentEnd - at) ? parentEnd : at + std::int64_t(size);
    return true;
}

// Calls `visit` for each child box in [start, end) until it returns false or the boxes break off.
void forEachChild(BoxBytes &bytes, std::int64_t start, std::int64_t end, const std::function<bool(const Box &)> &visit)
{
    Box box;
    for (std::int64_t at = start; readBox(bytes, at, end, box); at = box.end)
        if (!visit(box))
            return;
}

std::optional<Box> child(BoxBytes &bytes, const Box &parent, FourCC type, std::int64_t skip = 0)
{
    std::optional<Box> found;
    forEachChild(bytes, parent.payload + skip, parent.end, [&](const Box &box) {
        if (box.type == type)
            found = box;
        return !found;
    });
    return found;
}

struct SoundTrack {
    std::uint32_t trackId = 0;
    std::uint32_t timeScale = 0;
    std::uint64_t duration = 0;
    std::string codec;
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
};

// mdhd, version 0 (32-bit times and duration) or 1 (64-bit).
bool readMediaHeader(BoxBytes &bytes, const Box &mdhd, SoundTrack &track)
{
    std::array<std::uint8_t, 4 + 8 + 8 + 4 + 8> data{};
    const bool wide = bytes.read(mdhd.payload, std::span(data.data(), 1)) && data[0] == 1;
    const std::size_t length = wide ? data.size() : 4 + 4 + 4 + 4 + 4;
    if (mdhd.payload + std::int64_t(length) > mdhd.end || !bytes.read(mdhd.payload, std::span(data.data(), length)))
        return false;
    track.timeScale = be32(&data[wide ? 20 : 12]);
    track.duration = wide ? std::uint64_t(be32(&data[24])) << 32 | be32(&data[28]) : be32(&data[16]);
    return true;
}

constexpr std::uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// MPEG-4 object types of the DecoderConfigDescriptor that an mp4a entry holds besides AAC.
bool isMpegAudioLayer3(std::uint8_t objectType)
{
    return objectType == 0x69 || objectType == 0x6B; // MPEG-2 and MPEG-1 audio
}
bool isAac(std::uint8_t objectType)
{
    return objectType == 0x40 || (objectType >= 0x66 && objectType <= 0x68); // MPEG-4, MPEG-2 profiles
}

// The decoder's own configuration in esds (ES_Descriptor, DecoderConfigDescriptor,
// DecoderSpecificInfo). Its object type names the codec: mp4a holds MP3 too. For AAC, the
// AudioSpecificConfig's channel configuration and rate index are the stream's; the sample
// entry's fields are often fixed at 2 channels by the writer.
void readDecoderConfig(BoxBytes &bytes, const Box &esds, SoundTrack &track)
{
    std::array<std::uint8_t, 128> buffer{};
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(esds.end - esds.payload, buffer.size()));
    if (!bytes.read(esds.payload, std::span(buffer.data(), length)))
        return;
    std::size_t at = 4;   // version and flags
    // A descriptor: its tag, then its size in 7-bit groups (the top bit says another follows).
    const auto descriptor = [&](std::uint8_t tag) -> bool {
        if (at >= length || buffer[at] != tag)
            return false;
        ++at;
        for (int i = 0; i < 4 && at < length; ++i)
            if ((buffer[at++] & 0x80) == 0)
                break;
        return at < length;
    };
    if (!descriptor(3) || at + 3 > length)
        return;
    const std::uint8_t flags = buffer[at + 2];
    at += 3;
    if (flags & 0x80)
        at += 2;                                   // depends on another stream
    if ((flags & 0x40) && at < length)
        at += 1 + buffer[at];                      // a URL
    if (flags & 0x20)
        at += 2;                                   // OCR stream
    if (!descriptor(4))
        return;
    const std::uint8_t objectType = buffer[at];
    if (isMpegAudioLayer3(objectType))
        track.codec = "mp3";
    else if (!isAac(objectType))
        track.codec.clear();
    if (track.codec != "aac")
        return;
    at += 13;                                      // object type, stream type, buffer size, bitrates
    if (!descriptor(5) || at + 2 > length)
        return;
    // AudioSpecificConfig: 5 bits of object type (31: 6 more follow), 4 of rate index (15: 24 bits
    // of rate follow), 4 of channel configuration.
    std::uint64_t bits = 0;
    const std::size_t have = std::min<std::size_t>(8, length - at);
    for (std::size_t i = 0; i < 8; ++i)
        bits = bits << 8 | (i < have ? buffer[at + i] : 0);
    int used = (bits >> 59) == 31 ? 11 : 5;
    const auto take = [&](int count) {
        const auto value = static_cast<std::uint32_t>((bits >> (64 - used - count)) & ((std::uint64_t(1) << count) - 1));
        used += count;
        return value;
    };
    const std::uint32_t rateIndex = take(4);
    const std::uint32_t rate = rateIndex == 15 ? take(24) : rateIndex < std::size(kAacRates) ? kAacRates[rateIndex] : 0;
    const std::uint32_t channels = take(4);
    if (std::size_t(used) > have * 8)
        return;
    if (rate)
        track.sampleRate = rate;
    // 1 to 6 are that many channels, 7 is 7.1; 0 leaves them to a program config element.
    if (channels >= 1 && channels <= 7)
        track.channels = static_cast<std::uint16_t>(channels == 7 ? 8 : channels);
}

// The first sample entry of stsd: its format, channels and rate (16.16 fixed point), unless the
// codec's own configuration (AAC's esds, ALAC's cookie, which holds rates above 65535 Hz) says.
void readSampleEntry(BoxBytes &bytes, const Box &stsd, SoundTrack &track)
{
    std::optional<Box> entry;
    forEachChild(bytes, stsd.payload + 8, stsd.end, [&](const Box &box) {
        entry = box;
        return false;
    });
    if (!entry)
        return;
    if (entry->type == fourCC("mp4a"))
        track.codec = "aac";
    else if (entry->type == fourCC("alac"))
        track.codec = "alac";
    std::array<std::uint8_t, 28> audio{};
    if (entry->payload + std::int64_t(audio.size()) > entry->end || !bytes.read(entry->payload, audio))
        return;
    track.channels = be16(&audio[16]);
    track.sampleRate = be32(&audio[24]) >> 16;
    if (track.codec == "aac") {
        if (const std::optional<Box> esds = child(bytes, *entry, fourCC("esds"), std::int64_t(audio.size())))
            readDecoderConfig(bytes, *esds, track);
    } else if (track.codec == "alac") {
        // The ALAC cookie: version and flags, frame length, compatible version, bit depth, three
        // tuning bytes, channels, run length, largest frame, average bitrate, rate.
        std::array<std::uint8_t, 28> cookie{};
        const std::optional<Box> alac = child(bytes, *entry, fourCC("alac"), std::int64_t(audio.size()));
        if (alac && alac->payload + std::int64_t(cookie.size()) <= alac->end && bytes.read(alac->payload, cookie)) {
            track.channels = cookie[13];
            track.sampleRate = be32(&cookie[24]);
        }
    }
}

// The trak whose handler is "soun": its id, media header and first sample entry.
bool readSoundTrack(BoxBytes &bytes, const Box &trak, SoundTrack &track)
{
    // tkhd: version and flags, two times (32 or 64 bits each), the track's id.
    if (const std::optional<Box> tkhd = child(bytes, trak, fourCC("tkhd"))) {
        std::array<std::uint8_t, 24> head{};
        if (tkhd->payload + std::int64_t(head.size()) <= tkhd->end && bytes.read(tkhd->payload, head))
            track.trackId = be32(&head[head[0] == 1 ? 20 : 12]);
    }
    const std::optional<Box> mdia = child(bytes, trak, fourCC("mdia"));
    if (!mdia)
        return false;
    const std::optional<Box> hdlr = child(bytes, *mdia, fourCC("hdlr"));
    std::array<std::uint8_t, 12> handler{};
    if (!hdlr || hdlr->payload + 12 > hdlr->end || !bytes.read(hdlr->payload, handler)
        || std::memcmp(&handler[8], "soun", 4) != 0)
        return false;
    const std::optional<Box> mdhd = child(bytes, *mdia, fourCC("mdhd"));
    if (!mdhd || !readMediaHeader(bytes, *mdhd, track))
        return false;
    if (const std::optional<Box> minf = child(bytes, *mdia, fourCC("minf")))
        if (const std::optional<Box> stbl = child(bytes, *minf, fourCC("stbl")))
            if (const std::optional<Box> stsd = child(bytes, *stbl, fourCC("stsd")))
                readSampleEntry(bytes, *stsd, track);
    return true;
}

// The values of an ilst item's data boxes: text (type 1 UTF-8, 2 UTF-16), or for gnre a 16-bit
// ID3v1 genre number plus one. Several values are joined with " / ".
std::string itemText(BoxBytes &bytes, const Box &item, bool genreNumber)
{
    std::string joined;
    forEachChild(bytes, item.payload, item.end, [&](const Box &data) {
        if (data.type != fourCC("data") || data.payload + 8 > data.end)
            return true;
        std::array<std::uint8_t, 8> kind{};
        if (!bytes.read(data.payload, kind))
            return false;
        const std::int64_t valueAt = data.payload + 8;
        const bool cut = data.end - valueAt > std::int64_t(kTextLimit);
        std::vector<std::uint8_t> value(static_cast<std::size_t>(std::min<std::int64_t>(data.end - valueAt, kTextLimit)));
        if (!bytes.read(valueAt, value))
            return false;
        std::string_view raw(reinterpret_cast<const char *>(value.data()), value.size());
        if (cut)
            raw = withoutCutUtf8(raw);
        std::string text;
        const std::uint32_t type = be32(&kind[0]) & 0xFFFFFF;
        if (genreNumber) {
            if (value.size() >= 2)
                text = std::string(id3v1GenreName(int(be16(value.data())) - 1));
        } else if (type == 2) {
            std::u16string units;
            for (std::size_t i = 0; i + 1 < value.size(); i += 2)
                units += char16_t(be16(&value[i]));
            text = textFromUtf16(withoutCutSurrogate(units));
        } else {
            text = textFromUtf8(raw);
        }
        if (!text.empty())
            joined += (joined.empty() ? "" : " / ") + text;
        return true;
    });
    return joined;
}

// A fragmented file (moov/mvex, then moof boxes, each with the samples of a while) keeps only
// its first samples, or none, in moov: the length is where its last fragment ends.
struct Fragments {
    std::vector<Box> moofs;
    std::uint32_t defaultDuration = 0; // trex: a sample's duration where a fragment gives none
};

// trex, the defaults of the sound track's fragments: version and flags, track id, sample
// description index, sample duration.
void readTrackDefaults(BoxBytes &bytes, const Box &mvex, std::uint32_t trackId, Fragments &fragments)
{
    forEachChild(bytes, mvex.payload, mvex.end, [&](const Box &trex) {
        std::array<std::uint8_t, 16> data{};
        if (trex.type != fourCC("trex") || trex.payload + std::int64_t(data.size()) > trex.end
            || !bytes.read(trex.payload, data) || be32(&data[4]) != trackId)
            return true;
        fragments.defaultDuration = be32(&data[12]);
        return false;
    });
}

// What one moof says of the sound track: where its samples start in the track's time (tfdt),
// when it says so, and how long they last (every trun's sample durations, else the defaults).
struct FragmentTime {
    std::optional<std::uint64_t> start;
    std::uint64_t duration = 0;
};

std::uint64_t runDuration(BoxBytes &bytes, const Box &trun, std::uint32_t defaultDuration)
{
    std::array<std::uint8_t, 8> head{};
    if (trun.payload + 8 > trun.end || !bytes.read(trun.payload, head))
        return 0;
    const std::uint32_t flags = be32(&head[0]) & 0xFFFFFF;
    std::uint64_t count = be32(&head[4]);
    std::int64_t at = trun.payload + 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
    if (!(flags & 0x100))
        return count * defaultDuration;
    // Each sample's duration, size, flags and time offset, as the flags say which are there.
    const std::int64_t stride = 4 * ((flags & 0x100 ? 1 : 0) + (flags & 0x200 ? 1 : 0) + (flags & 0x400 ? 1 : 0)
                                     + (flags & 0x800 ? 1 : 0));
    count = std::min<std::uint64_t>(count, std::uint64_t(std::max<std::int64_t>(trun.end - at, 0) / stride));
    std::uint64_t total = 0;
    std::array<std::uint8_t, 4> value{};
    for (std::uint64_t i = 0; i < count; ++i, at += stride) {
        if (!bytes.holds(at, 4))
            bytes.fetch(at, trun.end - at);
        if (!bytes.read(at, value))
            return total;
        total += be32(value.data());
    }
    return total;
}

FragmentTime readFragment(BoxBytes &bytes, const Box &moof, std::uint32_t trackId, std::uint32_t trackDefault)
{
    FragmentTime time;
    if (!bytes.holds(moof.start, moof.end - moof.start))
        bytes.fetch(moof.start, moof.end - moof.start);
    forEachChild(bytes, moof.payload, moof.end, [&](const Box &traf) {
        if (traf.type != fourCC("traf"))
            return true;
        // tfhd: version and flags, track id, then the fields its flags name, a default sample
        // duration (0x8) after a base offset (0x1) and a description index (0x2).
        const std::optional<Box> tfhd = child(bytes, traf, fourCC("tfhd"));
        std::array<std::uint8_t, 24> header{};
        const auto headerLength = std::min<std::int64_t>(tfhd ? tfhd->end - tfhd->payload : 0, header.size());
        if (!tfhd || headerLength < 8 || !bytes.read(tfhd->payload, std::span(header.data(), std::size_t(headerLength)))
            || be32(&header[4]) != trackId)
            return true;
        const std::uint32_t flags = be32(&header[0]) & 0xFFFFFF;
        std::uint32_t defaultDuration = trackDefault;
        const std::int64_t durationAt = 8 + (flags & 0x1 ? 8 : 0) + (flags & 0x2 ? 4 : 0);
        if ((flags & 0x8) && durationAt + 4 <= headerLength)
            defaultDuration = be32(&header[std::size_t(durationAt)]);
        forEachChild(bytes, traf.payload, traf.end, [&](const Box &part) {
            std::array<std::uint8_t, 12> decodeTime{};
            if (part.type == fourCC("tfdt") && part.payload + 8 <= part.end && bytes.read(part.payload, std::span(decodeTime.data(), 8))) {
                const bool wide = decodeTime[0] == 1;
                if (!wide)
                    time.start = be32(&decodeTime[4]);
                else if (part.payload + 12 <= part.end && bytes.read(part.payload, decodeTime))
                    time.start = std::uint64_t(be32(&decodeTime[4])) << 32 | be32(&decodeTime[8]);
            } else if (part.type == fourCC("trun")) {
                time.duration += runDuration(bytes, part, defaultDuration);
            }
            return true;
        });
        return false;
    });
    return time;
}

// The track's length with its fragments: the end of the last one where it says where it starts,
// else moov's samples and every fragment's added up.
std::uint64_t fragmentedDuration(BoxBytes &bytes, const Fragments &fragments, const SoundTrack &track)
{
    const FragmentTime last = readFragment(bytes, fragments.moofs.back(), track.trackId, fragments.defaultDuration);
    if (last.start)
        return std::max(track.duration, *last.start + last.duration);
    std::uint64_t total = track.duration + last.duration;
    for (std::size_t i = 0; i + 1 < fragments.moofs.size(); ++i)
        total += readFragment(bytes, fragments.moofs[i], track.trackId, fragments.defaultDuration).duration;
    return total;
}

struct Items {
    std::string genre, genreNumber, date, comment;
};

// meta is a full box (version and flags before its children) in the iTunes layout, a plain one
// in QuickTime's: its children start where a hdlr box is found.
void readMeta(BoxBytes &bytes, const Box &meta, Items &items)
{
    std::array<std::uint8_t, 8> start{};
    const bool full = !(meta.end - meta.payload >= 8 && bytes.read(meta.payload, start) && std::memcmp(&start[4], "hdlr", 4) == 0);
    const std::optional<Box> ilst = child(bytes, meta, fourCC("ilst"), full ? 4 : 0);
    if (!ilst)
        return;
    forEachChild(bytes, ilst->payload, ilst->end, [&](const Box &item) {
        if (item.type == FourCC{'\xA9', 'g', 'e', 'n'} && items.genre.empty())
            items.genre = itemText(bytes, item, false);
        else if (item.type == fourCC("gnre") && items.genreNumber.empty())
            items.genreNumber = itemText(bytes, item, true);
        else if (item.type == FourCC{'\xA9', 'd', 'a', 'y'} && items.date.empty())
            items.date = itemText(bytes, item, false);
        else if (item.type == FourCC{'\xA9', 'c', 'm', 't'} && items.comment.empty())
            items.comment = itemText(bytes, item, false);
        return true;
    });
}

} // namespace

void Mp4AudioFile::Clear()
{
    clearFacts();
    TimeScale = 0;
    MediaDuration = 0;
    Codec.clear();
}

bool Mp4AudioFile::readStream(AudioFile &file, std::int64_t length)
{
    BoxBytes bytes(file);

    // The top-level boxes, by their headers. Past the head the file has cached, a rest of the file
    // that fits the window is fetched whole: that is a moov after the audio, read in one go.
    std::optional<Box> moov;
    std::int64_t audioBytes = 0;
    Fragments fragments;
    Box box;
    for (std::int64_t at = 0;; at = box.end) {
        if (at >= std::int64_t(AudioFile::kHeadSize) && length - at <= kWindow && !bytes.holds(at, length - at))
            bytes.fetch(at, length - at);
        if (!readBox(bytes, at, length, box))
            break;
        if (box.type == fourCC("mdat"))
            audioBytes += box.end - box.payload;
        else if (box.type == fourCC("moov") && !moov)
            moov = box;
        else if (box.type == fourCC("moof"))
            fragments.moofs.push_back(box);
    }
    if (!moov)
        return false;
    if (moov->end > std::int64_t(AudioFile::kHeadSize) && !bytes.holds(moov->start, moov->end - moov->start))
        bytes.fetch(moov->start, moov->end - moov->start);

    SoundTrack track;
    bool found = false;
    Items items;
    std::optional<Box> mvex;
    forEachChild(bytes, moov->payload, moov->end, [&](const Box &part) {
        if (part.type == fourCC("trak") && !found)
            found = readSoundTrack(bytes, part, track);
        else if (part.type == fourCC("mvex"))
            mvex = part;
        else if (part.type == fourCC("udta")) {
            if (const std::optional<Box> meta = child(bytes, part, fourCC("meta")))
                readMeta(bytes, *meta, items);
        } else if (part.type == fourCC("meta"))
            readMeta(bytes, part, items);
        return true;
    });
    if (!found)
        return false;
    if (mvex && !fragments.moofs.empty()) {
        readTrackDefaults(bytes, *mvex, track.trackId, fragments);
        track.duration = fragmentedDuration(bytes, fragments, track);
    }

    FileLength = length;
    TimeScale = track.timeScale;
    MediaDuration = track.duration;
    SampleRate = track.sampleRate ? track.sampleRate : track.timeScale;
    Channels = track.channels;
    if (TimeScale == SampleRate || TimeScale == 0) {
        Samples = MediaDuration;
    } else {
        // At most 2^64 units times 2^32 / 1: a count beyond 2^63 is no real file's and is left out.
        const double samples = double(MediaDuration) / TimeScale * SampleRate;
        Samples = samples < 9.2e18 ? static_cast<std::uint64_t>(samples) : 0;
    }
    AudioBytes = audioBytes;
    Codec = track.codec;
    Genre = !items.genre.empty() ? items.genre : items.genreNumber;
    Date = items.date;
    Comment = items.comment;
    return true;
}

double Mp4AudioFile::Duration() const
{
    return TimeScale > 0 ? double(MediaDuration) / TimeScale : 0.0;
}

} // namespace audio
