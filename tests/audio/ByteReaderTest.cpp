#include "audio/ByteReader.h"

#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

std::uint8_t patternAt(std::int64_t offset) { return static_cast<std::uint8_t>(offset % 251); }

TEST(ByteReaderTest, ReadsAreBoundedByTheFileWhateverTheCacheHolds)
{
    TempFolder folder;
    Bytes bytes;
    for (int i = 0; i < 10000; ++i)
        bytes += char(patternAt(i));
    audio::AudioFile file;
    ASSERT_TRUE(file.open(folder.write("data.bin", bytes)));
    EXPECT_EQ(file.size(), 10000);

    struct Read {
        std::int64_t offset;
        std::size_t length;
        std::size_t expected;
    };
    // In this order: a miss, hits inside the cached block, a read overlapping its end, reads at and
    // past the end of the file, a negative offset, and reads larger than the block.
    const Read reads[] = {
        {0, 10, 10},      {5, 20, 20},       {4090, 20, 20},   {4100, 3000, 3000}, {9990, 20, 10},
        {10000, 5, 0},    {20000, 5, 0},     {-1, 5, 0},       {100, 5000, 5000},  {0, 10000, 10000},
        {1, 20000, 9999}, {9999, 1, 1},      {8000, 4096, 2000},
    };
    for (const Read &r : reads) {
        SCOPED_TRACE(testing::Message() << r.offset << "+" << r.length);
        std::vector<std::uint8_t> out(r.length, 0xEE);
        ASSERT_EQ(file.readAt(r.offset, out), r.expected);
        for (std::size_t i = 0; i < r.expected; ++i)
            ASSERT_EQ(out[i], patternAt(r.offset + std::int64_t(i))) << i;
        std::vector<std::uint8_t> exact(r.length, 0xEE);
        EXPECT_EQ(file.readExact(r.offset, exact), r.expected == r.length);
        for (std::size_t i = r.expected; i < r.length; ++i)
            ASSERT_EQ(exact[i], 0) << "the unread rest is zero";
    }
}

TEST(ByteReaderTest, CursorRemembersAShortRead)
{
    TempFolder folder;
    audio::AudioFile file;
    ASSERT_TRUE(file.open(folder.write("data.bin", le16(0x1234) + le32(0xA1B2C3D4) + le64(0x0102030405060708) + "\x09")));
    audio::FileCursor cursor(file);
    EXPECT_EQ(cursor.le16(), 0x1234);
    EXPECT_EQ(cursor.le32(), 0xA1B2C3D4u);
    EXPECT_EQ(cursor.le64(), 0x0102030405060708u);
    EXPECT_FALSE(cursor.failed());
    EXPECT_EQ(cursor.le16(), 0x0009);   // one byte left: the rest reads as zero
    EXPECT_TRUE(cursor.failed());
}

TEST(ByteReaderTest, OpenFailsForMissingFilesAndFolders)
{
    TempFolder folder;
    audio::AudioFile file;
    EXPECT_FALSE(file.open(folder.path("missing")));
    EXPECT_FALSE(file.open(folder.path("")));
    EXPECT_FALSE(file.isOpen());
    std::uint8_t byte[1] = {7};
    EXPECT_EQ(file.readAt(0, byte), 0u);
}

} // namespace
