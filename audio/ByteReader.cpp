#include "audio/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace audio {

bool AudioFile::open(const std::filesystem::path &path)
{
    m_stream.close();
    m_stream.clear();
    m_open = false;
    m_size = 0;
    m_blockStart = -1;
    m_blockLength = 0;
    // Only regular files: a folder cannot be read, and opening a FIFO or a device could block.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    // Unbuffered: the block below is the only cache, and reads go straight to the system.
    m_stream.rdbuf()->pubsetbuf(nullptr, 0);
    m_stream.open(path, std::ios::in | std::ios::binary);
    if (!m_stream.is_open())
        return false;
    m_stream.seekg(0, std::ios::end);
    const std::streamoff end = m_stream.tellg();
    if (!m_stream || end < 0) {
        m_stream.close();
        return false;
    }
    m_size = end;
    m_open = true;
    return true;
}

std::size_t AudioFile::readDirect(std::int64_t offset, std::span<std::uint8_t> out)
{
    m_stream.clear();
    m_stream.seekg(offset);
    if (!m_stream)
        return 0;
    m_stream.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(out.size()));
    const std::streamsize got = m_stream.gcount();
    return got > 0 ? static_cast<std::size_t>(got) : 0;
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
