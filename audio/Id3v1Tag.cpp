/*
 * Reads the fixed 128-byte tag at the end of a file, then the Lyrics3 block that ends right in
 * front of it. LoadFile clears the fields, takes what the tag holds and then calls readLyrics3,
 * which needs TagPresent to find its end marker and whose fields replace those from the tag. The
 * size methods turn the outcome of both steps into the number of bytes the tags take up. The genre
 * table is apart from this and serves lookups by number.
 */
#include "audio/Id3v1Tag.h"

#include "audio/ByteReader.h"
#include "audio/TagText.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace audio {

namespace {

constexpr std::int64_t kTagSize = 128;
constexpr std::int64_t kLyricsEndSize = 15;    // 6 size digits and "LYRICS200"
constexpr std::size_t kLongLimit = 30;

// A name's index is its genre number, so the order must not change. The assertion below catches a
// changed count, not two swapped names.
constexpr std::string_view kGenreNames[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative",
    "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk",
    "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "Alt. Rock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta Rap", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock",
    "National Folk", "Swing", "Fast-Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
    "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A Cappella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror",
    "Indie", "BritPop", "Afro-Punk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop", "Abstract", "Art Rock", "Baroque", "Bhangra", "Big Beat",
    "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM", "Eclectic", "Electro", "Electroclash", "Emo",
    "Experimental", "Garage", "Global", "IDM", "Illbient", "Industro-Goth", "Jam Band", "Krautrock",
    "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz", "Post-Punk", "Post-Rock", "Psytrance",
    "Shoegaze", "Space Rock", "Trop Rock", "World Music", "Neoclassical", "Audiobook", "Audio Theatre",
    "Neue Deutsche Welle", "Podcast", "Indie Rock", "G-Funk", "Dubstep", "Garage Rock", "Psybient",
};
static_assert(std::size(kGenreNames) == 192);

// The view owns nothing: the bytes must outlive it.
std::string_view bytesOf(const std::uint8_t *data, std::size_t length)
{
    return {reinterpret_cast<const char *>(data), length};
}

// Title, artist, album and comment: trailing blanks cut; the long field holds a value that
// would not fit the 30 bytes of the ID3v1 tag.
void assignText(std::string &field, std::string &longField, std::string_view bytes)
{
    const std::string_view value = trimmedRight(bytes);
    field = textFromCp1251(value);
    // The length tested is that of the trimmed bytes, before conversion. A value of 30 bytes
    // clears the long field; one of 31 goes whole into both. Tag fields have at most 30 bytes, so
    // only Lyrics3 fields can fill the long one.
    if (value.size() > kLongLimit)
        longField = field;
    else
        longField.clear();
}

// Lyrics3 line ends: a lone CR becomes CR LF, and CR LF already present stays as it is.
std::string normaliseLineEnds(std::string_view text)
{
    std::string withLf;
    withLf.reserve(text.size() + 16);
    for (char c : text) {
        withLf += c;
        if (c == '\r')
            withLf += '\n';
    }
    std::string out;
    out.reserve(withLf.size());
    for (std::size_t i = 0; i < withLf.size();) {
        if (withLf.compare(i, 3, "\r\n\n") == 0) {
            out += "\r\n";
            i += 3;
        } else {
            out += withLf[i++];
        }
    }
    return out;
}

} // namespace

void Id3v1Tag::Clear()
{
    TagPresent = false;
    Version = 1;
    Title.clear();
    Artist.clear();
    Album.clear();
    Year.clear();
    Comment.clear();
    Track = 0;
    // 255 lies outside the genre table, so id3v1GenreName gives an empty name for it.
    GenreCode = 255;
    LyricsPresent = false;
    LyricsSize = 0;
    LongArtist.clear();
    LongAlbum.clear();
    LongTitle.clear();
    LongComment.clear();
    Image.clear();
    Author.clear();
    Lyrics.clear();
}

bool Id3v1Tag::LoadFile(const std::filesystem::path &FileName) { return loadFileByName(*this, FileName); }

bool Id3v1Tag::LoadFile(AudioFile &file)
{
    Clear();
    const std::int64_t length = file.size();
    std::array<std::uint8_t, kTagSize> tag{};
    // The length is tested first, so the offset is never negative for a file shorter than a tag.
    if (length >= kTagSize && file.readExact(length - kTagSize, tag) && std::memcmp(tag.data(), "TAG", 3) == 0) {
        TagPresent = true;
        // Version 1.1 takes the last two comment bytes for a separator and the track number. With
        // byte 125 zero and byte 126 holding 7, the track is 7 and the comment is bytes 97 to 124;
        // with both zero, the comment has all 30 bytes. The second test accepts tags padded with
        // blanks instead of zeros.
        const bool v11 = (tag[125] == 0 && tag[126] != 0) || (tag[125] == ' ' && tag[126] != ' ');
        Version = v11 ? 2 : 1;
        assignText(Title, LongTitle, bytesOf(&tag[3], 30));
        assignText(Artist, LongArtist, bytesOf(&tag[33], 30));
        assignText(Album, LongAlbum, bytesOf(&tag[63], 30));
        Year = textFromCp1251(trimmedRight(bytesOf(&tag[93], 4)));
        if (v11) {
            assignText(Comment, LongComment, bytesOf(&tag[97], 28));
            Track = tag[126];
        } else {
            assignText(Comment, LongComment, bytesOf(&tag[97], 30));
        }
        GenreCode = tag[127];
    }
    // Must come after the tag is read, and runs without a tag too, as the block may then stand at
    // the very end of the file.
    readLyrics3(file);
    return true;
}

void Id3v1Tag::readLyrics3(AudioFile &file)
{
    const std::int64_t length = file.size();
    // The end marker starts 143 bytes before the end of the file with a tag, 15 without.
    const std::int64_t markerOffset = TagPresent ? kLyricsEndSize + kTagSize : kLyricsEndSize;
    std::array<std::uint8_t, kLyricsEndSize> end{};
    if (length < markerOffset || !file.readExact(length - markerOffset, end)
        || std::memcmp(&end[6], "LYRICS200", 9) != 0)
        return;

    LyricsSize = parseInt32(bytesOf(end.data(), 6)).value_or(0);
    if (LyricsSize <= 0)
        return;

    // The written size runs from "LYRICSBEGIN" up to the size digits and leaves out the 15-byte
    // end marker. In a file of 10000 bytes with a tag, a size of 200 puts the start at 10000 - 200
    // - 143 = 9657.
    const std::int64_t begin = length - LyricsSize - markerOffset;
    std::array<std::uint8_t, 11> beginMarker{};
    if (begin < 0 || !file.readExact(begin, beginMarker) || std::memcmp(beginMarker.data(), "LYRICSBEGIN", 11) != 0) {
        // The size is reset as well, or TrailingSize would count bytes that were not found to be a
        // block.
        LyricsPresent = false;
        LyricsSize = 0;
        return;
    }
    LyricsPresent = true;

    // The fields carry no count: the list ends at the size digits, whose last five bytes
    // are never a number, or where the file ends.
    std::int64_t position = begin + 11;
    std::vector<std::uint8_t> body;
    for (;;) {
        std::array<std::uint8_t, 8> header{};
        if (!file.readExact(position, header))
            return;
        // A field header is a three-character ID and five size digits. At the end of a block of
        // size 200 the eight bytes read are "000200LY", and "200LY" is no number, which ends the
        // walk.
        const auto bodyLength = parseInt32(bytesOf(&header[3], 5));
        if (!bodyLength || *bodyLength < 0)
            return;
        position += 8;
        body.assign(static_cast<std::size_t>(*bodyLength), 0);
        if (!file.readExact(position, body))
            return;    // a body cut short by the end of the file is not used
        position += *bodyLength;

        const std::string_view id = bytesOf(header.data(), 3);
        const std::string_view text = bytesOf(body.data(), body.size());
        // Nothing is kept from this field, but it needs its own branch: an ID not listed here ends
        // the walk.
        if (id == "IND") {
        } else if (id == "LYR") {
            Lyrics = textFromCp1251(normaliseLineEnds(trimmed(text)));
        } else if (id == "INF") {
            // Replaces the comment read from the tag, as the album, artist and title branches do
            // with theirs. When a field is repeated, the last one stays.
            assignText(Comment, LongComment, trimmed(text));
        } else if (id == "AUT") {
            Author = textFromCp1251(trimmed(text));
        } else if (id == "EAL") {
            assignText(Album, LongAlbum, trimmed(text));
        } else if (id == "EAR") {
            assignText(Artist, LongArtist, trimmed(text));
        } else if (id == "ETT") {
            assignText(Title, LongTitle, trimmed(text));
        } else if (id == "IMG") {
            Image = textFromCp1251(text);
        } else {
            // Fields read before the unknown one keep their values.
            return;
        }
    }
}

std::int32_t Id3v1Tag::LyricsBlockSize() const
{
    return LyricsSize > 0 ? LyricsSize + static_cast<std::int32_t>(kLyricsEndSize) : 0;
}

std::int32_t Id3v1Tag::TrailingSize() const
{
    // With a tag and a written Lyrics3 size of 200 this gives 200 + 15 + 128 = 343.
    return LyricsBlockSize() + (TagPresent ? static_cast<std::int32_t>(kTagSize) : 0);
}

std::string_view id3v1GenreName(int code)
{
    return code >= 0 && code < int(std::size(kGenreNames)) ? kGenreNames[code] : std::string_view();
}

} // namespace audio
