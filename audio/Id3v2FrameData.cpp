/*
 * Delivers frame data through a chain of readers. A source maps tag positions to file bytes,
 * either directly or by decoding the whole tag on the way; SourceRange confines reading to one
 * frame, FrameBytes undoes that frame's unsynchronisation, and inflateInto decompresses what comes
 * out. id3v2FrameForm turns the flags into a layout, and readId3v2FrameData uses it to choose the
 * steps. Unsynchronisation has to be undone before inflating, since it was applied to the
 * compressed bytes.
 */
#include "audio/Id3v2FrameData.h"

#include "audio/ByteReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

// The bytes of a source from one position up to another, in order.
class SourceRange {
public:
    SourceRange(Id3v2Source &source, std::int64_t position, std::int64_t end)
        : source_(source), position_(position), end_(end)
    {
    }

    // Asking for more than the range holds is not a cut. With 10 bytes left and room for 500, 10
    // are wanted; only when the source gives fewer than those 10 is the cut noted, and it stays
    // noted.
    std::size_t read(std::span<std::uint8_t> out)
    {
        const std::size_t wanted = static_cast<std::size_t>(std::clamp<std::int64_t>(end_ - position_, 0, out.size()));
        const std::size_t got = source_.readAt(position_, out.first(wanted));
        position_ += static_cast<std::int64_t>(got);
        cut_ = cut_ || got < wanted;
        return got;
    }
    // The source ended before the range did.
    bool cut() const { return cut_; }

private:
    Id3v2Source &source_;
    std::int64_t position_;
    std::int64_t end_;
    bool cut_ = false;
};

// A frame's data, its unsynchronisation undone where it has one.
class FrameBytes {
public:
    FrameBytes(SourceRange &range, bool unsynchronised) : range_(range), unsynchronised_(unsynchronised) {}

    // Gives fewer bytes than asked for only when the range has no more. The buffer reads ahead, so
    // the range may already stand well past the bytes handed out.
    std::size_t read(std::span<std::uint8_t> out)
    {
        if (!unsynchronised_)
            return range_.read(out);
        std::size_t written = 0;
        while (written < out.size()) {
            if (begin_ == end_) {
                begin_ = 0;
                end_ = range_.read(buffer_);
                if (end_ == 0)
                    break;
            }
            // A step may write nothing, as when the buffer holds just a zero to be dropped, so the
            // loop goes on until out is full or the range is empty.
            const Resynchroniser::Step step =
                resynchroniser_.decode(std::span(buffer_).subspan(begin_, end_ - begin_), out.subspan(written));
            begin_ += step.taken;
            written += step.written;
        }
        return written;
    }

private:
    SourceRange &range_;
    bool unsynchronised_;
    Resynchroniser resynchroniser_;
    // Only bytes read into it are looked at ([begin_, end_)); not zeroed, as every frame of every
    // tag makes one and few are unsynchronised.
    std::array<std::uint8_t, 4096> buffer_;
    std::size_t begin_ = 0, end_ = 0;
};

// Inflates zlib data into out (its first out.size() bytes kept); false when the data is damaged,
// cut short, or inflates to more than the limit.
bool inflateInto(FrameBytes &bytes, std::span<std::uint8_t> out)
{
    // The zeroed structure makes zlib use its own default allocator.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    // Frees zlib's state on every return below; it is set up only once inflateInit has succeeded.
    struct End {
        z_stream &stream;
        ~End() { inflateEnd(&stream); }
    } end{stream};

    std::array<std::uint8_t, 4096> input{};
    std::array<std::uint8_t, 16384> output{};
    std::size_t total = 0;
    for (;;) {
        if (stream.avail_in == 0) {
            const std::size_t got = bytes.read(input);
            if (got == 0)
                return false;   // cut before the end of the stream
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            return false;
        const std::size_t produced = output.size() - stream.avail_out;
        // Bytes beyond out are dropped, yet inflating goes on to the end of the stream so that
        // damage further on and the total size are still noticed. With room for 500, a first round
        // of 16384 bytes copies 500 and later rounds copy none.
        if (total < out.size())
            std::memcpy(out.data() + total, output.data(), std::min(produced, out.size() - total));
        total += produced;
        if (total > kId3v2InflatedLimit)
            return false;
        if (result == Z_STREAM_END)
            return true;
    }
}

} // namespace

bool Id3v2Source::readExact(std::int64_t position, std::span<std::uint8_t> out)
{
    const std::size_t got = readAt(position, out);
    if (got == out.size())
        return true;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), 0);
    return false;
}

std::size_t Id3v2FileSource::readAt(std::int64_t position, std::span<std::uint8_t> out)
{
    // A negative position is refused before tagStart_ is added, as the sum could otherwise point
    // at bytes in front of the tag.
    return position < 0 ? 0 : file_.readAt(tagStart_ + position, out);
}

Resynchroniser::Step Resynchroniser::decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    std::size_t taken = 0, written = 0;
    for (; taken < in.size(); ++taken) {
        const std::uint8_t byte = in[taken];
        // Tested before the check for a full out, so a zero due to be dropped is taken even when
        // there is no room left. FF 00 00 E0 becomes FF 00 E0: only the first zero goes. afterFF_
        // outlives the call, so a pair split between two pieces is still recognised.
        if (afterFF_ && byte == 0) {
            afterFF_ = false;
            continue;
        }
        if (written == out.size())
            break;
        out[written++] = byte;
        afterFF_ = byte == 0xFF;
    }
    return {taken, written};
}

std::size_t Id3v2ResynchronisedSource::readAt(std::int64_t position, std::span<std::uint8_t> out)
{
    if (position < kStart)
        return 0;   // the header is read from the file itself
    // Position, decoder state and buffer must go back together, or old bytes would be decoded at
    // the new position.
    if (position < decodedPosition_) {
        filePosition_ = decodedPosition_ = kStart;
        resynchroniser_ = {};
        bufferBegin_ = bufferEnd_ = 0;
    }
    // Skipped bytes have to be decoded too: how many zeros were dropped on the way, and so where a
    // decoded position lies in the file, is not known beforehand.
    const auto skip = static_cast<std::uint64_t>(position - decodedPosition_);
    if (skip > 0 && advance(static_cast<std::size_t>(skip), nullptr) < skip)
        return 0;
    return advance(out.size(), out.data());
}

std::size_t Id3v2ResynchronisedSource::advance(std::size_t count, std::uint8_t *out)
{
    std::array<std::uint8_t, 1024> skipped;
    std::size_t done = 0;
    while (done < count) {
        if (bufferBegin_ == bufferEnd_) {
            if (filePosition_ >= end_)
                break;
            const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(buffer_.size(), end_ - filePosition_));
            const std::size_t got = file_.readAt(tagStart_ + filePosition_, std::span(buffer_.data(), wanted));
            if (got == 0)
                break;
            filePosition_ += static_cast<std::int64_t>(got);
            bufferBegin_ = 0;
            bufferEnd_ = got;
        }
        // The target always has room for at least one byte, so each step uses up input and the
        // loop cannot stall.
        const std::span<std::uint8_t> target =
            out ? std::span(out + done, count - done) : std::span(skipped.data(), std::min(skipped.size(), count - done));
        const Resynchroniser::Step step =
            resynchroniser_.decode(std::span(buffer_).subspan(bufferBegin_, bufferEnd_ - bufferBegin_), target);
        bufferBegin_ += step.taken;
        done += step.written;
    }
    // Counts decoded bytes, while filePosition_ counts stored ones. Bytes still in the buffer wait
    // for the next call.
    decodedPosition_ += static_cast<std::int64_t>(done);
    return done;
}

// Version 2 frames have no flags and get the default form, without a prefix. In version 3
// unsynchronised stays false even for an unsynchronised tag: its source has already been decoded,
// and a second pass would drop genuine zeros.
Id3v2FrameForm id3v2FrameForm(std::uint8_t version, std::uint8_t formatFlags, bool tagUnsynchronised)
{
    Id3v2FrameForm form;
    if (version == 3) {
        // After the header, in this order: the decoded size, the encryption method, the group.
        form.compressed = formatFlags & 0x80;
        form.encrypted = formatFlags & 0x40;
        if (form.compressed) {
            form.dataLengthAt = 0;
            form.prefixBytes += 4;
        }
        form.prefixBytes += (form.encrypted ? 1 : 0) + (formatFlags & 0x20 ? 1 : 0);
    } else if (version == 4) {
        // The group, the encryption method, the data length. Bit 7 means nothing in 2.4: what
        // a writer meant by it is not known, so such a frame is left alone.
        form.skipped = formatFlags & 0x80;
        form.compressed = formatFlags & 0x08;
        form.encrypted = formatFlags & 0x04;
        form.unsynchronised = (formatFlags & 0x02) || tagUnsynchronised;
        form.prefixBytes += (formatFlags & 0x40 ? 1 : 0) + (form.encrypted ? 1 : 0);
        if (formatFlags & 0x01) {
            // Taken before the four bytes are added. With a group byte and no encryption the
            // length is at 1 and the prefix is 5 bytes long.
            form.dataLengthAt = static_cast<int>(form.prefixBytes);
            form.dataLengthSynchsafe = true;
            form.prefixBytes += 4;
        }
    }
    return form;
}

Id3v2FrameRead readId3v2FrameData(Id3v2Source &source, std::int64_t dataPosition, std::uint32_t size,
                                  const Id3v2FrameForm &form, std::span<std::uint8_t> out)
{
    std::fill(out.begin(), out.end(), 0);
    // The longest prefix is a group byte, an encryption method and a four-byte length.
    std::array<std::uint8_t, 6> prefix{};
    if (form.prefixBytes > prefix.size() || size < form.prefixBytes)
        return Id3v2FrameRead::Unread;
    // Comes before the test for unreadable frames because the results differ for the caller: the
    // frame walk stops at Short but steps over an Unread frame.
    if (!source.readExact(dataPosition, std::span(prefix.data(), form.prefixBytes)))
        return Id3v2FrameRead::Short;
    if (form.skipped || form.encrypted)
        return Id3v2FrameRead::Unread;

    // The stored size includes the prefix: data at 100 with size 50 and a 5-byte prefix gives the
    // range 105 to 150.
    SourceRange range(source, dataPosition + static_cast<std::int64_t>(form.prefixBytes), dataPosition + size);
    FrameBytes bytes(range, form.unsynchronised);
    if (!form.compressed) {
        const std::size_t got = bytes.read(out);
        // Both conditions are needed. A short frame leaves out partly unfilled without any cut,
        // and reading ahead may meet the cut after out has been filled.
        return range.cut() && got < out.size() ? Id3v2FrameRead::Short : Id3v2FrameRead::Read;
    }
    if (form.dataLengthAt >= 0) {
        const std::uint8_t *length = prefix.data() + form.dataLengthAt;
        // Only spares the work of inflating; inflateInto counts the real output itself. The form
        // matters: 00 00 02 01 is 257 as synchsafe and 513 as a plain number.
        if ((form.dataLengthSynchsafe ? id3Size(length) : be32(length)) > kId3v2InflatedLimit)
            return Id3v2FrameRead::Unread;
    }
    if (inflateInto(bytes, out))
        return Id3v2FrameRead::Read;
    // A failed inflate may have left its first bytes in out. Compressed data cut short by the end
    // of the source also ends here, as Unread and not Short.
    std::fill(out.begin(), out.end(), 0);
    return Id3v2FrameRead::Unread;
}

} // namespace audio
