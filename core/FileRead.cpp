/*
 * Reads whole files under three rules for failure: throw, return whatever could be read, or hand
 * the system's error number to the caller. The last works on a raw descriptor to have that number.
 */
#include "core/FileRead.h"

#include "core/Errors.h"
#include "core/platform/Files.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

QByteArray readFileWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throwCannotRead(path);
    QByteArray content = file.readAll();
    // readAll() returns the bytes it got even when reading breaks off, so only the error state
    // tells a cut file from a whole one.
    if (file.error() != QFileDevice::NoError)
        throwCannotRead(path);
    return content;
}

QByteArray readFileIfAny(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

FileContent readFileUnlessMissing(const QString &path)
{
    const platform::Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file)
        return {{}, errno == ENOENT || errno == ENOTDIR ? 0 : errno};
    // A folder in the file's place holds no content to lose; the write is refused on it.
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && S_ISDIR(info.st_mode))
        return {};
    FileContent content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0)
            return content;
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes already gathered are dropped, so a partial content never comes back beside an
        // error.
        if (got < 0)
            return {{}, errno};
        content.bytes.append(buffer, got);
    }
}

} // namespace core
