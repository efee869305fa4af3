#pragma once
// Real audio files for the scan tests, made at test time with Debian's encoders (lame, oggenc,
// ffmpeg) from a second of silence.

#include "tests/support/RunProgram.h"
#include "tests/support/TagBytes.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>

namespace testsupport {

// Runs an encoder; false (and the reason on stderr) when it is missing or fails.
inline bool runTool(const QString &program, const QStringList &arguments, const std::filesystem::path &target)
{
    std::filesystem::create_directories(target.parent_path());
    if (!testsupport::runProgram(program, arguments)) {
        qWarning("%s failed", qPrintable(program));
        return false;
    }
    return true;
}

// A second of 16-bit mono silence at 44.1 kHz, as a WAV file.
inline QString silence(const QTemporaryDir &work)
{
    const QString path = work.filePath(QStringLiteral("silence.wav"));
    if (!QFile::exists(path)) {
        const std::uint32_t samples = 44100, dataBytes = samples * 2;
        const Bytes wav = "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(samples) +
                          le32(samples * 2) + le16(2) + le16(16) + "data" + le32(dataBytes) + zeros(dataBytes);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(wav.data(), qint64(wav.size()));
    }
    return path;
}

struct Mp3Tags {
    QString artist = {}, album = {}, genre = {}, comment = {}, year = {};
    bool id3v2 = true; // false: no tag at all
};

// A 192 kbit/s constant-rate MP3 without a Xing header (so the bitrate is the frames' own), with the given ID3v2 tags.
inline bool makeMp3(const std::filesystem::path &target, const Mp3Tags &tags)
{
    QTemporaryDir work;
    QStringList arguments{"--quiet", "-m", "m", "-b", "192", "-t"};
    if (tags.id3v2) {
        arguments << "--id3v2-only";
        const auto add = [&](const char *option, const QString &value) {
            if (!value.isEmpty())
                arguments << option << value;
        };
        add("--ta", tags.artist);
        add("--tl", tags.album);
        add("--tg", tags.genre);
        add("--tc", tags.comment);
        add("--ty", tags.year);
    }
    arguments << silence(work) << QString::fromStdString(target.native());
    return runTool(QStringLiteral("lame"), arguments, target);
}

inline bool makeOgg(const std::filesystem::path &target, const QString &genre, const QString &date)
{
    QTemporaryDir work;
    QStringList arguments{"--quiet", "-b", "128"};
    if (!genre.isEmpty())
        arguments << "--genre" << genre;
    if (!date.isEmpty())
        arguments << "--date" << date;
    arguments << "-o" << QString::fromStdString(target.native()) << silence(work);
    return runTool(QStringLiteral("oggenc"), arguments, target);
}

inline bool makeWma(const std::filesystem::path &target, const QString &genre, const QString &year)
{
    QStringList arguments{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "anullsrc=r=44100:cl=mono", "-t", "1", "-c:a", "wmav2", "-b:a", "128k"};
    if (!genre.isEmpty())
        arguments << "-metadata" << "WM/Genre=" + genre;
    if (!year.isEmpty())
        arguments << "-metadata" << "WM/Year=" + year;
    arguments << "-f" << "asf" << QString::fromStdString(target.native());
    return runTool(QStringLiteral("ffmpeg"), arguments, target);
}

// The AppleDouble file macOS leaves beside a file copied to a foreign disk ("._" and its name):
// the mark 00 05 16 07, version 2, the filler "Mac OS X", two entries (Finder info and resource
// fork), padded to the usual 4096 bytes.
inline QByteArray appleDouble()
{
    QByteArray bytes("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        \x00\x02", 26);
    bytes += QByteArray("\x00\x00\x00\x09\x00\x00\x00\x32\x00\x00\x0e\xb0", 12);
    bytes += QByteArray("\x00\x00\x00\x02\x00\x00\x0e\xe2\x00\x00\x01\x1e", 12);
    bytes.resize(4096, '\0');
    return bytes;
}

} // namespace testsupport
