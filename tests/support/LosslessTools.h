#pragma once
// Lossless files made at test time by Debian's tools: WavPack by `wavpack`, and what mutagen
// (python3-mutagen) reads of a file, to hold the readers and the kit's byte builders to.

#include "tests/support/RunProgram.h"
#include "tests/support/TagBytes.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// A WAV file of a sine tone, 16 or 24 bits.
inline Bytes sineWav(std::uint32_t rate, std::uint16_t channels, std::uint32_t frames, std::uint16_t bits = 16)
{
    const std::uint16_t bytesPerSample = bits / 8;
    Bytes data;
    data.reserve(std::size_t(frames) * channels * bytesPerSample);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint16_t c = 0; c < channels; ++c) {
            const double v = std::sin(2 * 3.14159265358979 * (440.0 + 220 * c) * i / rate) * 0.4;
            const auto sample = static_cast<std::int32_t>(v * (bits == 24 ? 8388607 : 32767));
            for (std::uint16_t b = 0; b < bytesPerSample; ++b)
                data += char(sample >> (8 * b));
        }
    return "RIFF" + le32(std::uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(channels)
           + le32(rate) + le32(rate * channels * bytesPerSample) + le16(std::uint16_t(channels * bytesPerSample))
           + le16(bits) + "data" + le32(std::uint32_t(data.size())) + data;
}

struct WavPackSpec {
    std::uint32_t rate = 44100;
    std::uint16_t channels = 2;
    std::uint32_t frames = 44100 * 3;
    std::uint16_t bits = 16;
    QStringList tags = {};       // "Genre=Rock", ... as `wavpack -w` takes them
    QStringList options = {};    // more of wavpack's options, e.g. "-hh"
};

// Encodes a sine tone with `wavpack`; false (and wavpack's errors on stderr) when it fails.
inline bool makeWavPack(const std::filesystem::path &target, const WavPackSpec &spec)
{
    QTemporaryDir work;
    const QString wav = work.filePath(QStringLiteral("in.wav"));
    {
        const Bytes bytes = sineWav(spec.rate, spec.channels, spec.frames, spec.bits);
        std::ofstream out(wav.toStdString(), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-y")};
    arguments << spec.options;
    for (const QString &tag : spec.tags)
        arguments << QStringLiteral("-w") << tag;
    arguments << wav << QStringLiteral("-o") << QString::fromStdString(target.native());
    return runProgram(QStringLiteral("wavpack"), arguments);
}

struct MutagenInfo {
    bool ok = false;
    double length = 0;
    std::int64_t sampleRate = 0;
    std::int64_t channels = 0;
    std::string genre, year, comment;
};

// What mutagen reads of each file (tests/support/mutagen_info.py), in the order given; a file
// whose extension is none of .wv, .ape and .dsf is read for its APE tag only.
inline std::vector<MutagenInfo> readWithMutagen(const std::vector<std::filesystem::path> &files)
{
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("info.jsonl"));
    QStringList arguments{QStringLiteral(QUELMORO_SOURCE_DIR "/tests/support/mutagen_info.py"), out};
    for (const auto &file : files)
        arguments << QString::fromStdString(file.native());
    std::vector<MutagenInfo> infos;
    if (!runProgram(QStringLiteral(QUELMORO_PYTHON3), arguments))
        return infos;
    QFile lines(out);
    if (!lines.open(QIODevice::ReadOnly))
        return infos;
    while (!lines.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(lines.readLine()).object();
        MutagenInfo info;
        info.ok = o.value("ok").toBool();
        info.length = o.value("length").toDouble();
        info.sampleRate = o.value("sample_rate").toInteger();
        info.channels = o.value("channels").toInteger();
        info.genre = o.value("genre").toString().toStdString();
        info.year = o.value("year").toString().toStdString();
        info.comment = o.value("comment").toString().toStdString();
        infos.push_back(info);
    }
    return infos;
}

} // namespace testsupport
