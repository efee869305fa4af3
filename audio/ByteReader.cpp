#include "audio/ByteReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audio {

AudioFile::~AudioFile()
{
    close();
}

void AudioFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_open = false;
    m_size = 0;
    m_blockStart = -1;
    m_blockLength = 0;
}

// The collection is only read, and reading it should not even change its access times:
// O_NOATIME where the system allows it (it needs the file's owner), a plain read-only open
// otherwise. O_NONBLOCK keeps a FIFO named like an audio file from blocking the open; it is
// then refused as not a regular file.
static int openForReading(const std::filesystem::path &path)
{
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#ifdef O_NOATIME
    int fd = ::open(path.c_str(), flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM)
        return fd;
#endif
    return ::open(path.c_str(), flags);
}

bool AudioFile::open(const std::filesystem::path &path)
{
    close();
    m_fd = openForReading(path);
    if (m_fd < 0)
        return false;
    // Only regular files: a folder cannot be read, and a FIFO or a device could block.
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close();
        return false;
    }
    m_size = static_cast<std::int64_t>(info.st_size);
    m_open = true;
    return true;
}

std::size_t AudioFile::readDirect(std::int64_t offset, std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(m_fd, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t AudioFile::readAt(std::int64_t offset, std::span<std::uint8_t> out)
{
    if (!m_open || offset < 0 || offset >= m_size || out.empty())
        return 0;
    const auto available = static_cast<std::uint64_t>(m_size - offset);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), available));
    out = out.first(wanted);

    const bool inBlock = m_blockStart >= 0 && offset >= m_blockStart
                         && offset + static_cast<std::int64_t>(wanted)
                                <= m_blockStart + static_cast<std::int64_t>(m_blockLength);
    if (!inBlock) {
        if (wanted >= kBlock)
            return readDirect(offset, out);
        m_blockLength = readDirect(offset, m_block);
        m_blockStart = offset;
        if (m_blockLength < wanted) {
            std::memcpy(out.data(), m_block.data(), m_blockLength);
            return m_blockLength;
        }
    }
    std::memcpy(out.data(), m_block.data() + (offset - m_blockStart), wanted);
    return wanted;
}

bool AudioFile::readExact(std::int64_t offset, std::span<std::uint8_t> out)
{
    const std::size_t got = readAt(offset, out);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t{0});
    return got == out.size();
}

bool FileCursor::read(std::span<std::uint8_t> out)
{
    const bool ok = m_file.readExact(m_position, out);
    m_position += static_cast<std::int64_t>(out.size());
    if (!ok)
        m_failed = true;
    return ok;
}

std::uint8_t FileCursor::u8()
{
    std::uint8_t b[1];
    read(b);
    return b[0];
}

std::uint16_t FileCursor::le16()
{
    std::uint8_t b[2];
    read(b);
    return audio::le16(b);
}

std::uint32_t FileCursor::le32()
{
    std::uint8_t b[4];
    read(b);
    return audio::le32(b);
}

std::uint64_t FileCursor::le64()
{
    std::uint8_t b[8];
    read(b);
    return audio::le64(b);
}

} // namespace audio
