#pragma once
// ID3v2 tag (versions 2.2, 2.3 and 2.4) at the start of a file: a fixed set of text frames.

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace audio {

class AudioFile;
class Id3v2Source;

// Whole length of the ID3v2 tag whose 10-byte header is given, header and footer included;
// 0 when it is not a tag or when it would end beyond fileLength.
std::int32_t id3v2TagSize(const std::uint8_t *header, std::int64_t fileLength);
// Where the stream of a file begins that may have an ID3v2 tag in front of it (some writers put
// one before FLAC, Ogg, WavPack and Monkey's Audio streams): the tag's end, 0 when there is none.
std::int64_t id3v2TagEnd(AudioFile &file);

// Frame data (the first 500 bytes, zero-filled) to text, with the frame's own encoding byte.
std::string id3v2Text(std::string_view data);
// The same for "COMM" and "WXXX": the language code (COMM) and the content description are
// skipped first. description, when asked for, receives the description's text.
std::string id3v2DescribedText(std::string_view data, bool hasLanguage, std::string *description = nullptr);

class Id3v2Tag {
public:
    Id3v2Tag() { Clear(); }

    bool TagPresent;
    std::uint8_t Version;
    std::int32_t TagSize;     // header and footer included; 0 when unusable
    std::string Title;
    std::string Artist;
    std::string Album;
    std::int16_t TrackNumber;
    std::string TrackText;
    std::string Year;
    std::string Genre;
    std::string Comment;
    std::string Composer;
    std::string Encoder;
    std::string RightsText;
    std::string Language;
    std::string Link;
    std::string SizeText;

    void Clear();
    // True when the file could be opened and its first 10 bytes read, tag or not.
    bool LoadFile(const std::filesystem::path &FileName);
    bool LoadFile(audio::AudioFile &file);
    // The same for a tag that starts at `offset` (a DSF file's metadata pointer names it).
    bool LoadFile(audio::AudioFile &file, std::int64_t offset);

    static constexpr std::size_t kFrameDataLimit = 500;
    static constexpr std::size_t kSlotCount = 17;

private:
    using FrameData = std::array<char, kFrameDataLimit>;
    // The data of the last frame read of each slot, and of the last comment without a
    // description. Only what is found is written: the buffers are not zeroed for every file.
    struct Slots {
        std::array<FrameData, kSlotCount> data;
        std::bitset<kSlotCount> found;
        FrameData commentWithoutDescription;
        bool commentWithoutDescriptionFound = false;
        void clear()
        {
            found.reset();
            commentWithoutDescriptionFound = false;
        }
    };
    enum class SizeForm { AsWritten, Plain };
    struct Extent {
        std::int64_t walkEnd;     // the walk goes on while below this
        std::int64_t framesEnd;   // where the frames end: the footer or the tag's end
        bool unsynchronised;      // the tag's header says so
    };
    void walkFrames(audio::AudioFile &file, std::int64_t tagStart, std::uint8_t tagFlags, Slots &slots);
    // False when a 2.4 tag turns out to hold plain frame sizes (only while reading them as written).
    bool walkFrames(Id3v2Source &source, const Extent &extent, SizeForm sizes, Slots &slots);
};

} // namespace audio
