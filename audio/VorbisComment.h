#pragma once
// The Vorbis comment structure, as Ogg Vorbis (its comment header), FLAC (its VORBIS_COMMENT block)
// and Opus (OpusTags) store it: a vendor string, a count, and that many NAME=value comments, each
// after its 32-bit little-endian length. One set of rules reads it for every format.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace audio {

class FilePieces;

class VorbisComment {
public:
    // The names read, compared in this order, each with its own slot.
    enum Field { Title, Artist, Album, TrackNumber, Date, Genre, Comment, Performer, Description, FieldCount };

    // Reads the vendor string and the comments that begin at `position` in `bytes` (after the
    // structure's own mark, if it has one). Each comment keeps its first 250 bytes, name included;
    // the read ends where the bytes do, whatever the count says. A later comment of a name
    // replaces an earlier one.
    void read(FilePieces &bytes, std::int64_t position);

    // The value, trimmed and decoded from UTF-8 (empty when absent).
    const std::string &field(Field which) const { return fields_[which]; }
    std::string artist() const;   // ARTIST, else PERFORMER
    std::string comment() const;  // COMMENT, else DESCRIPTION
    // The first text without "=", which is where the vendor string stands.
    const std::optional<std::string> &vendor() const { return vendor_; }

private:
    void handle(std::string_view text);

    std::optional<std::string> vendor_;
    std::array<std::string, FieldCount> fields_;
};

} // namespace audio
