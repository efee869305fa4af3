#pragma once
// Byte builders (numbers in either byte order, UTF-16 text, ID3v2 tags, MPEG audio frames) and
// temporary files, for the tests that lay out a file's bytes themselves.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using Bytes = std::string;

inline Bytes be16(std::uint16_t v) { return {char(v >> 8), char(v)}; }
inline Bytes be24(std::uint32_t v) { return {char(v >> 16), char(v >> 8), char(v)}; }
inline Bytes be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline Bytes le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }
inline Bytes le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline Bytes le64(std::uint64_t v) { return le32(std::uint32_t(v)) + le32(std::uint32_t(v >> 32)); }
inline Bytes synchsafe(std::uint32_t v)
{
    return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}
inline Bytes zeros(std::size_t n) { return Bytes(n, '\0'); }

// Text as UTF-16 little-endian units (ASCII and BMP characters given as char16_t).
inline Bytes utf16le(std::u16string_view text)
{
    Bytes out;
    for (char16_t c : text)
        out += le16(c);
    return out;
}
inline Bytes utf16be(std::u16string_view text)
{
    Bytes out;
    for (char16_t c : text)
        out += be16(c);
    return out;
}

// A folder that lives as long as the test and files written into it.
class TempFolder {
public:
    std::filesystem::path path(const std::string &name) const
    {
        return std::filesystem::path(dir_.path().toStdString()) / name;
    }
    std::filesystem::path write(const std::string &name, std::string_view bytes) const
    {
        const auto file = path(name);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return file;
    }

private:
    QTemporaryDir dir_;
};

// The fixture of a reader's tests: load() writes the bytes to a file in the test's own folder and
// reads it with a fresh reader, a test failure unless loading gives `loads`.
template <class Reader>
class ReaderTest : public ::testing::Test {
protected:
    explicit ReaderTest(std::string fileName) : fileName_(std::move(fileName)) {}

    Reader load(std::string_view bytes, bool loads = true)
    {
        Reader reader;
        EXPECT_EQ(reader.LoadFile(folder.write(fileName_, bytes)), loads);
        return reader;
    }

    TempFolder folder;

private:
    std::string fileName_;
};

// ID3v2 tags.
inline Bytes id3v2Frame(std::uint8_t version, std::string_view id, std::string_view data, std::uint8_t formatFlags = 0)
{
    if (version == 2)
        return Bytes(id) + be24(std::uint32_t(data.size())) + Bytes(data);
    const Bytes size = version == 4 ? synchsafe(std::uint32_t(data.size())) : be32(std::uint32_t(data.size()));
    return Bytes(id) + size + Bytes{char(0), char(formatFlags)} + Bytes(data);
}
inline Bytes id3v2Tag(std::uint8_t version, std::string_view frames, std::size_t padding = 0, std::uint8_t flags = 0)
{
    return Bytes("ID3") + char(version) + char(0) + char(flags)
           + synchsafe(std::uint32_t(frames.size() + padding)) + Bytes(frames) + zeros(padding);
}

// ID3v2 unsynchronisation: a zero byte after every FF that is followed by a byte of 111xxxxx, by
// a zero byte, or by nothing.
inline Bytes unsynchronised(std::string_view bytes)
{
    Bytes out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        const bool next = i + 1 < bytes.size();
        if (static_cast<unsigned char>(bytes[i]) == 0xFF
            && (!next || static_cast<unsigned char>(bytes[i + 1]) >= 0xE0 || bytes[i + 1] == '\0'))
            out += '\0';
    }
    return out;
}

// A valid MPEG audio frame header; the frame is filled with filler bytes to its length.
struct FrameSpec {
    int version = 3;      // version code: 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
    int layer = 1;        // layer code: 1 Layer III
    int bitrateIndex = 9; // 128 kbit/s in MPEG 1 Layer III
    int sampleRateIndex = 0;
    bool padded = false;
    int mode = 0;
};
inline Bytes frameHeader(const FrameSpec &f)
{
    return {char(0xFF), char(0xE0 | f.version << 3 | f.layer << 1 | 1),
            char(f.bitrateIndex << 4 | f.sampleRateIndex << 2 | (f.padded ? 2 : 0)), char(f.mode << 6)};
}
inline Bytes frame(const FrameSpec &f, std::size_t length, std::string_view body = {})
{
    Bytes out = frameHeader(f) + Bytes(body);
    out.resize(length, '\x55');
    return out;
}
inline Bytes frames(const FrameSpec &f, std::size_t length, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i)
        out += frame(f, length);
    return out;
}

} // namespace testsupport
