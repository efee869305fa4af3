#pragma once
// ID3v1 tag at the end of an MPEG audio file, with a Lyrics3 version 2 block in front of it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace audio {

class AudioFile;

// The name of an ID3v1 genre number (the standard's 80 and Winamp's additions, 192 in all), as
// other tags refer to it (MP4's "gnre" item); empty for a number without one.
std::string_view id3v1GenreName(int code);

class Id3v1Tag {
public:
    Id3v1Tag() { Clear(); }

    bool TagPresent;
    std::uint8_t Version;     // 1 = ID3v1.0, 2 = ID3v1.1
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Year;
    std::string Comment;
    std::uint8_t Track;
    std::uint8_t GenreCode;
    bool LyricsPresent;
    std::int32_t LyricsSize;  // as written in the Lyrics3 end marker
    std::string LongArtist;
    std::string LongAlbum;
    std::string LongTitle;
    std::string LongComment;
    std::string Image;
    std::string Author;
    std::string Lyrics;

    void Clear();
    // False only when the file cannot be opened; a file without a tag gives true.
    bool LoadFile(const std::filesystem::path &FileName);
    // The same on a file already open (the MPEG reader shares its handle).
    bool LoadFile(audio::AudioFile &file);

    std::int32_t LyricsBlockSize() const;
    // Bytes of tag data at the end of the file.
    std::int32_t TrailingSize() const;

private:
    void readLyrics3(audio::AudioFile &file);
};

} // namespace audio
