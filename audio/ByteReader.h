#pragma once
// Bounded reading for the audio readers: a read-only file that never reads past its end,
// and big/little-endian numbers taken from fixed buffers whose size the caller has checked.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace audio {

// A file opened for reading only. Reads are positioned; a read past the end delivers
// fewer bytes (never garbage), a negative offset delivers none. Small reads are served
// from one cached block, so walking a tag frame by frame costs few system calls.
class AudioFile {
public:
    AudioFile() = default;
    ~AudioFile();
    AudioFile(const AudioFile &) = delete;
    AudioFile &operator=(const AudioFile &) = delete;

    bool open(const std::filesystem::path &path);
    bool isOpen() const { return m_open; }
    std::int64_t size() const { return m_size; }

    // Reads up to out.size() bytes at offset; returns how many were read.
    std::size_t readAt(std::int64_t offset, std::span<std::uint8_t> out);
    // Reads exactly out.size() bytes at offset, or reports false (the rest of out is then zero).
    bool readExact(std::int64_t offset, std::span<std::uint8_t> out);

private:
    std::size_t readDirect(std::int64_t offset, std::span<std::uint8_t> out);
    void close();

    static constexpr std::size_t kBlock = 4096;
    int m_fd = -1;
    bool m_open = false;
    std::int64_t m_size = 0;
    std::array<std::uint8_t, kBlock> m_block{};
    std::int64_t m_blockStart = -1;
    std::size_t m_blockLength = 0;
};

// A sequential cursor over an AudioFile that remembers when a read came up short.
class FileCursor {
public:
    explicit FileCursor(AudioFile &file, std::int64_t position = 0) : m_file(file), m_position(position) {}

    std::int64_t position() const { return m_position; }
    void seek(std::int64_t position) { m_position = position; }
    void skip(std::int64_t count) { m_position += count; }
    bool failed() const { return m_failed; }

    bool read(std::span<std::uint8_t> out);
    std::uint8_t u8();
    std::uint16_t le16();
    std::uint32_t le32();
    std::uint64_t le64();

private:
    AudioFile &m_file;
    std::int64_t m_position;
    bool m_failed = false;
};

inline std::uint16_t be16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t be24(const std::uint8_t *p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }
inline std::uint32_t be32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint16_t le16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }
inline std::uint32_t le32(const std::uint8_t *p)
{
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}
inline std::uint64_t le64(const std::uint8_t *p) { return std::uint64_t(le32(p + 4)) << 32 | le32(p); }

// The ID3v2 size rule: 7-bit groups shifted into place, each byte used whole (its top bit is not masked).
inline std::uint32_t id3Size(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 21 | std::uint32_t(p[1]) << 14 | std::uint32_t(p[2]) << 7 | p[3];
}

} // namespace audio
