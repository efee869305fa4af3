#pragma once
// Album files of the formats read where a folder holds no MP3, WMA or Ogg Vorbis, for the scan
// tests: FLAC by flac, Opus by opusenc, M4A (AAC and ALAC) by ffmpeg tagged by AtomicParsley,
// WavPack by wavpack, each from a second of a tone (silence would leave the lossless ones almost
// no audio bytes, and a bitrate of 0); Monkey's Audio and DSF laid out by the kit's byte builders
// (LosslessBytes.h).

#include "tests/support/AudioFiles.h"
#include "tests/support/LosslessBytes.h"
#include "tests/support/LosslessTools.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct AlbumTags {
    QString genre = {}, date = {}, comment = {};
};

inline bool writeFile(const std::filesystem::path &target, const Bytes &bytes)
{
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

// name=value pairs of the tags given, in the form `tool` takes them.
inline QStringList taggedAs(const AlbumTags &tags, const char *genre, const char *date, const char *comment)
{
    QStringList pairs;
    if (!tags.genre.isEmpty())
        pairs << QLatin1String(genre) + tags.genre;
    if (!tags.date.isEmpty())
        pairs << QLatin1String(date) + tags.date;
    if (!tags.comment.isEmpty())
        pairs << QLatin1String(comment) + tags.comment;
    return pairs;
}

// A second of a stereo tone at 44.1 kHz, as a WAV file.
inline QString tone(const QTemporaryDir &work)
{
    const QString path = work.filePath(QStringLiteral("tone.wav"));
    if (!QFile::exists(path) && !writeFile(path.toStdString(), sineWav(44100, 2, 44100)))
        return {};
    return path;
}

inline bool makeFlac(const std::filesystem::path &target, const AlbumTags &tags = {})
{
    QTemporaryDir work;
    QStringList arguments{"--silent", "-f"};
    for (const QString &pair : taggedAs(tags, "GENRE=", "DATE=", "COMMENT="))
        arguments << "--tag=" + pair;
    arguments << "-o" << QString::fromStdString(target.native()) << tone(work);
    return runTool(QStringLiteral("flac"), arguments, target);
}

inline bool makeOpus(const std::filesystem::path &target, const AlbumTags &tags = {})
{
    QTemporaryDir work;
    QStringList arguments{"--quiet", "--bitrate", "64"};
    for (const QString &pair : taggedAs(tags, "GENRE=", "DATE=", "COMMENT="))
        arguments << "--comment" << pair;
    arguments << tone(work) << QString::fromStdString(target.native());
    return runTool(QStringLiteral("opusenc"), arguments, target);
}

// `codec` is ffmpeg's encoder: "aac" or "alac". AtomicParsley writes a genre of the ID3v1 list as
// a number ("gnre"), any other as text ("©gen").
inline bool makeM4a(const std::filesystem::path &target, const char *codec, const AlbumTags &tags = {})
{
    QStringList encode{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", QLatin1String(codec)};
    if (QLatin1String(codec) == QLatin1String("aac"))
        encode << "-b:a" << "128k";
    encode << "-f" << "ipod" << QString::fromStdString(target.native());
    if (!runTool(QStringLiteral("ffmpeg"), encode, target))
        return false;
    QStringList tag{QString::fromStdString(target.native())};
    if (!tags.genre.isEmpty())
        tag << "--genre" << tags.genre;
    if (!tags.date.isEmpty())
        tag << "--year" << tags.date;
    if (!tags.comment.isEmpty())
        tag << "--comment" << tags.comment;
    if (tag.size() == 1)
        return true;
    tag << "--overWrite";
    return runTool(QStringLiteral("AtomicParsley"), tag, target);
}

inline bool makeWavPackAlbum(const std::filesystem::path &target, const AlbumTags &tags = {})
{
    std::filesystem::create_directories(target.parent_path());
    return makeWavPack(target, {.rate = 44100, .channels = 2, .frames = 44100, .bits = 16,
                                .tags = taggedAs(tags, "Genre=", "Year=", "Comment="), .options = {}});
}

inline std::vector<std::pair<std::string, std::string>> apeItems(const AlbumTags &tags)
{
    std::vector<std::pair<std::string, std::string>> items;
    if (!tags.genre.isEmpty())
        items.emplace_back("Genre", tags.genre.toStdString());
    if (!tags.date.isEmpty())
        items.emplace_back("Year", tags.date.toStdString());
    if (!tags.comment.isEmpty())
        items.emplace_back("Comment", tags.comment.toStdString());
    return items;
}

inline bool makeMonkeysAudio(const std::filesystem::path &target, const AlbumTags &tags = {})
{
    ApeFileSpec spec;
    const auto items = apeItems(tags);
    if (!items.empty())
        spec.tail = apeTag(items);
    return writeFile(target, monkeysAudioFile(spec));
}

// The ID3v2.3 tag of a DSF file: text frames in UTF-16, the comment without a description.
inline bool makeDsf(const std::filesystem::path &target, const AlbumTags &tags = {})
{
    const auto text = [](const QString &value) { return Bytes("\x01", 1) + utf16le(u"\uFEFF" + value.toStdU16String()); };
    Bytes frames;
    if (!tags.genre.isEmpty())
        frames += id3v2Frame(3, "TCON", text(tags.genre));
    if (!tags.date.isEmpty())
        frames += id3v2Frame(3, "TYER", text(tags.date));
    if (!tags.comment.isEmpty())
        frames += id3v2Frame(3, "COMM", Bytes("\x01rus", 4) + utf16le(u"\uFEFF") + Bytes("\0\0", 2)
                                            + utf16le(u"\uFEFF" + tags.comment.toStdU16String()));
    DsfSpec spec;
    if (!frames.empty())
        spec.id3v2 = id3v2Tag(3, frames, 64);
    return writeFile(target, dsfFile(spec));
}

} // namespace testsupport
