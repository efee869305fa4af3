#pragma once
// The collection the scan benchmarks run on, as real ones come: groups of twenty albums of twelve
// tracks with a cover; the first track of each album a real file (MP3 from lame with an ID3v2 tag
// of its own, WMA from ffmpeg's wmav2, Ogg Vorbis from oggenc; or FLAC from flac, M4A from
// ffmpeg's aac and Opus from opusenc, see AlbumFormats), the other tracks sparse files of
// a track's size, so that a collection of 10,000 albums takes little disk. Some albums are too
// small to be listed, some hold two discs in folders of their own.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of `size` bytes: `content` first, the rest a hole.
inline void writeFile(const fs::path &path, const std::string &content, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path.native());
    const bool written = (content.empty() || ::write(fd, content.data(), content.size()) == ssize_t(content.size())) &&
                         ::ftruncate(fd, off_t(std::max<std::uint64_t>(size, content.size()))) == 0;
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + path.native());
}

inline void run(const std::string &command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// ID3v2.3 text frames (encoding 0, Latin-1) and a comment frame, behind a tag header.
inline std::string id3v2Tag(const std::string &genre, const std::string &comment, const std::string &year)
{
    const auto frame = [](const char *id, const std::string &body) {
        const std::uint32_t size = std::uint32_t(body.size());
        std::string bytes(id, 4);
        bytes += char(size >> 24);
        bytes += char(size >> 16);
        bytes += char(size >> 8);
        bytes += char(size);
        bytes += std::string(2, '\0');
        return bytes + body;
    };
    std::string frames = frame("TCON", std::string(1, '\0') + genre) + frame("TYER", std::string(1, '\0') + year);
    if (!comment.empty())
        frames += frame("COMM", std::string(1, '\0') + "eng" + std::string(1, '\0') + comment);
    const std::uint32_t size = std::uint32_t(frames.size());
    std::string tag("ID3\x03\x00\x00", 6);
    tag += char((size >> 21) & 0x7f);
    tag += char((size >> 14) & 0x7f);
    tag += char((size >> 7) & 0x7f);
    tag += char(size & 0x7f);
    return tag + frames;
}

// Which audio the albums' first tracks are.
enum class AlbumFormats {
    Classic,   // MP3, one album in ten WMA and one Ogg Vorbis
    Mp3,       // every album MP3
    // Half the albums FLAC (with a cover picture and padding, as rippers write them), one in ten
    // M4A (AAC, moov in front), one in ten Opus, the rest MP3.
    Lossless,
};

struct CollectionShape {
    AlbumFormats formats = AlbumFormats::Classic;
    int albums = 2000;
    int albumsPerGroup = 20;
    int tracksPerAlbum = 12;
    std::uint64_t trackBytes = 1536 * 1024;
    std::uint64_t coverBytes = 60 * 1024;
};

inline const char *const kGenres[] = {"Rock", "Jazz", "Folk", "Electronic", "Classical", "Metal", "Pop"};
inline const char *const kCountries[] = {"Russia", "UK", "Germany", "Japan", ""};

// Makes `root` (which must not exist) and returns the number of album folders made.
inline int makeCollection(const fs::path &root, const CollectionShape &shape)
{
    const fs::path seeds = root.parent_path() / (root.filename().native() + ".seeds");
    fs::create_directories(seeds);
    // One second of mono silence as the encoders' input.
    run("ffmpeg -nostdin -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 1 -c:a pcm_s16le -fflags +bitexact -flags:a +bitexact '" +
        (seeds / "silence.wav").native() + "'");
    // Constant 192 kbit/s without a Xing frame and without tags; the tag is put in front per album.
    run("lame --quiet -t -b 192 -m m '" + (seeds / "silence.wav").native() + "' '" + (seeds / "audio.mp3").native() + "'");
    const std::string mp3Audio = readFile(seeds / "audio.mp3");
    std::vector<std::string> wma, ogg, flac, m4a, opus;
    if (shape.formats == AlbumFormats::Lossless) {
        const std::string silence = "'" + (seeds / "silence.wav").native() + "'";
        const std::string cover = (seeds / "cover.jpg").native();
        writeFile(cover, std::string("\xff\xd8\xff\xe0") + std::string(100 * 1024, '\x55'), 0);
        for (const char *genre : kGenres) {
            const std::string tags = std::string("GENRE=") + genre;
            const fs::path f = seeds / (std::string(genre) + ".flac");
            run("flac --silent -f --tag='" + tags + "' --tag=DATE=1999 --picture='3|image/jpeg||500x500x24|" + cover +
                "' -o '" + f.native() + "' " + silence);
            flac.push_back(readFile(f));
            const fs::path m = seeds / (std::string(genre) + ".m4a");
            run("ffmpeg -nostdin -loglevel error -y -i " + silence + " -c:a aac -b:a 128k -movflags +faststart "
                "-metadata 'genre=" + std::string(genre) + "' -metadata date=1999 -f ipod '" + m.native() + "'");
            m4a.push_back(readFile(m));
            const fs::path o = seeds / (std::string(genre) + ".opus");
            run("opusenc --quiet --comment '" + tags + "' " + silence + " '" + o.native() + "'");
            opus.push_back(readFile(o));
        }
    }
    for (const char *genre : kGenres) {
        const fs::path w = seeds / (std::string(genre) + ".wma");
        run("ffmpeg -nostdin -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 1 -c:a wmav2 -b:a 128k "
            "-metadata 'WM/Genre=" + std::string(genre) + "' -f asf '" + w.native() + "'");
        wma.push_back(readFile(w));
        const fs::path o = seeds / (std::string(genre) + ".ogg");
        run("oggenc --quiet -b 128 --genre '" + std::string(genre) + "' -o '" + o.native() + "' '" +
            (seeds / "silence.wav").native() + "'");
        ogg.push_back(readFile(o));
    }
    fs::remove_all(seeds);

    char name[96];
    int made = 0;
    const auto album = [&](const fs::path &folder, int index, int tracks) {
        fs::create_directories(folder);
        ++made;
        const char *genre = kGenres[index % std::size(kGenres)];
        const std::string country = kCountries[index % std::size(kCountries)];
        std::string extension = ".mp3", first;
        const int tenth = index % 10;
        const bool classic = shape.formats == AlbumFormats::Classic, lossless = shape.formats == AlbumFormats::Lossless;
        if (classic && tenth == 3) {
            extension = ".wma";
            first = wma[index % wma.size()];
        } else if (classic && tenth == 7) {
            extension = ".ogg";
            first = ogg[index % ogg.size()];
        } else if (lossless && tenth % 2 == 0) {
            extension = ".flac";
            first = flac[index % flac.size()];
        } else if (lossless && tenth == 3) {
            extension = ".m4a";
            first = m4a[index % m4a.size()];
        } else if (lossless && tenth == 7) {
            extension = ".opus";
            first = opus[index % opus.size()];
        } else {
            first = id3v2Tag(genre, country.empty() ? "" : "Country: " + country, std::to_string(1970 + index % 50)) +
                    mp3Audio;
        }
        for (int t = 1; t <= tracks; ++t) {
            std::snprintf(name, sizeof name, "%02d - Track %d%s", t, t, extension.c_str());
            writeFile(folder / name, t == 1 ? first : std::string(), t == 1 ? 0 : shape.trackBytes);
        }
        writeFile(folder / "cover.jpg", {}, shape.coverBytes);
    };
    for (int index = 0; index < shape.albums; ++index) {
        std::snprintf(name, sizeof name, "Group %04d", index / shape.albumsPerGroup);
        const fs::path group = root / name;
        std::snprintf(name, sizeof name, "%d - Album %02d", 1970 + index % 50, index % shape.albumsPerGroup);
        const fs::path folder = group / name;
        if (index % 50 == 49) {
            // Two discs: the album folder holds the cover only and is too small to be listed.
            fs::create_directories(folder);
            writeFile(folder / "cover.jpg", {}, shape.coverBytes);
            album(folder / "CD1", index, shape.tracksPerAlbum / 2 + 1);
            album(folder / "CD2", index + 1, shape.tracksPerAlbum / 2 + 1);
        } else {
            // Now and then a single of three tracks, below the minimum size.
            album(folder, index, index % 37 == 36 ? 3 : shape.tracksPerAlbum);
        }
    }
    return made;
}

} // namespace bench
