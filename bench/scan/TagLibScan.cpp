// The music scan as one would write it on TagLib: walk the folders with std::filesystem, sum the
// sizes of each album folder's files, open its first MP3 (else WMA, else Ogg Vorbis) file with
// TagLib and take the bitrate, the genre and the "Country: " comment. Prints the rows as
// `quelmoro-cli scan` does with default settings in the C locale.
//
// Run: scan_taglib ROOT

#include "bench/scan/OggHeaderPages.h"

#include <taglib/asffile.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns each folder lying two or more levels below ROOT that holds over 10 MiB of visible files
// into one tab-separated line: name, size and four audio cells. main gathers a folder's own files,
// sorts them and picks one, whose cells come from audioCells, while sizeText writes the sum. Lines
// are collected and sorted before printing, so output does not depend on the order in which the
// file system lists entries.
constexpr std::uint64_t kMiB = 1048576;

std::string lower(std::string text)
{
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which would be undefined. No locale is set, so only ASCII letters change and UTF-8 names
    // keep their other bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string orDash(const TagLib::String &text)
{
    // Stripping comes first, so a genre of blanks alone also becomes a dash. The true asks for
    // UTF-8.
    const std::string value = text.stripWhiteSpace().to8Bit(true);
    return value.empty() ? "-" : value;
}

std::string sizeText(std::uint64_t bytes)
{
    // The single decimal is cut, not rounded, and left out only for whole MiB: 11010048 bytes give
    // 10.5, exactly 12 MiB gives 12, and one byte more gives 12.0.
    std::string text = std::to_string(bytes / kMiB);
    if (bytes % kMiB)
        text += "." + std::to_string(bytes % kMiB * 10 / kMiB);
    return text;
}

// Gives bitrate, genre, country and a last cell that is a dash for every format. The extension
// must come in lower case, and whatever is neither .mp3 nor .wma is opened as Ogg Vorbis. Only
// that branch uses bytes.
std::vector<std::string> audioCells(const fs::path &file, const std::string &extension, std::uint64_t bytes)
{
    if (extension == ".mp3") {
        TagLib::MPEG::File mp3(file.c_str(), true, TagLib::AudioProperties::Fast);
        const TagLib::Tag *tag = mp3.tag();
        const TagLib::String comment = tag ? tag->comment() : TagLib::String();
        const std::string text = comment.to8Bit(true);
        // rfind with position 0 matches at the start alone, and substr(9) drops the nine
        // characters of the prefix: "Country: France" gives France.
        return {std::to_string(mp3.audioProperties() ? mp3.audioProperties()->bitrate() : 0),
                tag ? orDash(tag->genre()) : "-", text.rfind("Country: ", 0) == 0 ? text.substr(9) : "-", "-"};
    }
    if (extension == ".wma") {
        TagLib::ASF::File wma(file.c_str(), true, TagLib::AudioProperties::Fast);
        const TagLib::Tag *tag = wma.tag();
        return {"wma " + std::to_string(wma.audioProperties() ? wma.audioProperties()->bitrate() : 0),
                tag ? orDash(tag->genre()) : "-", "-", "-"};
    }
    TagLib::Ogg::Vorbis::File ogg(file.c_str(), true, TagLib::AudioProperties::Fast);
    const TagLib::Tag *tag = ogg.tag();
    // The bitrate over the audio, from its length and its duration: the header pages left out.
    std::vector<unsigned char> head(64 * 1024);
    if (std::FILE *in = std::fopen(file.c_str(), "rb")) {
        // Shrinks the buffer to what was read, so that a file under 64 KiB is not parsed beyond
        // its end.
        head.resize(std::fread(head.data(), 1, head.size(), in));
        std::fclose(in);
    }
    const std::uint64_t audioBytes = bytes - oggHeaderPagesBytes(head.data(), head.size());
    int bitrate = 0;
    // Dividing bytes per second by 125 gives kilobits per second: 4800000 bytes over 240000 ms are
    // 20000 bytes per second, so 160. Without a positive duration the bitrate stays 0, which also
    // avoids a division by zero.
    if (const auto *properties = ogg.audioProperties(); properties && properties->lengthInMilliseconds() > 0)
        bitrate = int(std::nearbyint(double(audioBytes) / (properties->lengthInMilliseconds() / 1000.0) / 125.0));
    return {"ogg " + std::to_string(bitrate), tag ? orDash(tag->genre()) : "-", "-", "-"};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_taglib ROOT\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<std::string> lines;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Depth 0 is a direct child of ROOT, so ROOT/A gets no row but ROOT/A/B does. A link to a
        // folder counts as a folder here, though the walk does not descend into it.
        if (it.depth() < 1 || !it->is_directory(error))
            continue;
        std::uint64_t bytes = 0;
        std::vector<fs::path> files;
        for (const fs::directory_entry &entry : fs::directory_iterator(it->path(), error)) {
            if (!entry.is_regular_file(error))
                continue;
            // Dot files stay candidates for the audio cells but add nothing to the size.
            files.push_back(entry.path());
            if (entry.path().filename().native()[0] != '.')
                bytes += entry.file_size(error);
        }
        // Exactly 10 MiB is still left out; one byte more passes and prints as 10.0.
        if (bytes <= 10 * kMiB)
            continue;
        // Names differing only in case fall back to a byte comparison, so the file picked below
        // does not hang on directory order.
        std::sort(files.begin(), files.end(), [](const fs::path &a, const fs::path &b) {
            const std::string la = lower(a.filename()), lb = lower(b.filename());
            return la != lb ? la < lb : a.filename() < b.filename();
        });
        std::string name = fs::relative(it->path(), root).native();
        for (std::size_t at = 0; (at = name.find('/', at)) != std::string::npos; at += 5)
            name.replace(at, 1, "  \\  ");
        std::vector<std::string> cells{sizeText(bytes)};
        std::vector<std::string> audio{"-", "-", "-", "-"};
        // The extension outranks the name: an .ogg sorted first is used only if the folder has
        // neither .mp3 nor .wma. With none of the three, the dashes stay.
        for (const char *extension : {".mp3", ".wma", ".ogg"}) {
            const auto file = std::find_if(files.begin(), files.end(),
                                           [&](const fs::path &path) { return lower(path.extension()) == extension; });
            if (file != files.end()) {
                audio = audioCells(*file, extension, fs::file_size(*file, error));
                break;
            }
        }
        cells.insert(cells.end(), audio.begin(), audio.end());
        std::string line = name;
        for (const std::string &cell : cells)
            line += '\t' + cell;
        lines.push_back(line + '\n');
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string &line : lines)
        std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
}
