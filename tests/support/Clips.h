#pragma once
// Tiny real clips made at test time with the system's ffmpeg, in a temporary folder.

#include "tests/support/Files.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "tests/support/RunProgram.h"

#include <unistd.h>

namespace testsupport {

// Runs ffmpeg quietly with the arguments; true when it wrote the file.
inline bool runFfmpeg(const QStringList &arguments, const QString &output)
{
    QStringList all{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                    QStringLiteral("error"), QStringLiteral("-y")};
    all << arguments << output;
    return testsupport::runProgram(QStringLiteral("ffmpeg"), all, testsupport::ToolErrors::Hidden) && QFile::exists(output);
}

// A test pattern of the given size: `frames` frames at `rate` frames per second, encoded by `codec`.
inline bool makeClip(const QString &output, const QStringList &codec, const QString &size = QStringLiteral("32x24"),
                     const QString &rate = QStringLiteral("2"), int frames = 4)
{
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=%1:rate=%2").arg(size, rate), QStringLiteral("-frames:v"),
                          QString::number(frames)};
    return runFfmpeg(arguments + codec, output);
}

// A file of `size` bytes that occupies no disk space beyond `head`.
inline bool makeSparseFile(const QString &path, const QByteArray &head, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    return ::ftruncate(file.handle(), size) == 0;
}

// Overwrites bytes of a file at an offset.
inline bool patchFile(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(bytes) == bytes.size();
}

} // namespace testsupport
