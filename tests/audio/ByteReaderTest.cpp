/*
 * Checks that audio::AudioFile gives the right bytes and the right short counts whatever its cache
 * holds, and that FileCursor notices when the file ends under it. Several files are filled by
 * patternAt(), so the expected byte follows from the offset alone. One open file serves a series
 * of reads, and a read meets the pieces that earlier ones left behind, so the order of the rows
 * matters. Other tests count the reads that reach the system, shorten the file behind the reader,
 * move the reader, or open what is not a file.
 */
#include "audio/ByteReader.h"

#include "tests/support/ReadCalls.h"
#include "tests/support/TagBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// 251 is prime, so the pattern does not line up with block sizes that are powers of two: offset
// 4096 gives 80 where offset 0 gives 0, and a block served from the wrong place shows. The offset
// must not be negative.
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

    // expected is the smaller of the length and what is left after the offset, and 0 outside the
    // file: 20 bytes from 9990 give 10, and 20000 bytes from 1 give 9999.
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
        // Filled with EE first, so the zeros checked below must have been written by readExact.
        // For 20 bytes from 9990 it fails and leaves 10 bytes of data, then 10 zeros.
        std::vector<std::uint8_t> exact(r.length, 0xEE);
        EXPECT_EQ(file.readExact(r.offset, exact), r.expected == r.length);
        for (std::size_t i = r.expected; i < r.length; ++i)
            ASSERT_EQ(exact[i], 0) << "the unread rest is zero";
    }
}

TEST(ByteReaderTest, FetchedHeadAndTailServeTheSameBytesAsPlainReads)
{
    TempFolder folder;
    const struct {
        const char *what;
        std::int64_t size;
        std::int64_t listed; // the size the folder listing gave
    } cases[] = {
        {"small, as listed", 10000, 10000},
        {"large, as listed", 100000, 100000},
        {"grown since it was listed", 100000, 90000},
        {"shrunk since it was listed", 100000, 110000},
        {"small, grown by a byte", 10000, 9999},
        {"empty", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes;
        for (std::int64_t i = 0; i < c.size; ++i)
            bytes += char(patternAt(i));
        const auto path = folder.write("data.bin", bytes);
        audio::AudioFile file;
        ASSERT_TRUE(file.openAndFetch(path, c.listed));
        // The listed size may be out of date, so size() has to come from the file itself: 100000
        // even where 90000 or 110000 was listed.
        EXPECT_EQ(file.size(), c.size);
        // Head, tail, between them, across the head's end and to one byte past it, larger than a
        // piece, past the end.
        const std::int64_t reads[][2] = {
            {0, 10},      {16380, 5},        {16380, 10},       {c.size - 128, 128}, {c.size - 4200, 3458}, {c.size / 2, 3458},
            {5, 40000},   {c.size - 5, 10},  {c.size, 1},         {c.size / 3, 10},    {c.size / 2 + 20, 10},
        };
        for (const auto &[offset, length] : reads) {
            SCOPED_TRACE(testing::Message() << offset << "+" << length);
            std::vector<std::uint8_t> out(static_cast<std::size_t>(length), 0xEE);
            // What is left of the file, kept between 0 and the length: 5 of the 10 bytes asked at
            // size - 5, and 0 at offset 16380 in a file of 10000, where the difference is
            // negative.
            const std::size_t expected =
                offset < 0 ? 0 : static_cast<std::size_t>(std::clamp<std::int64_t>(c.size - offset, 0, length));
            ASSERT_EQ(file.readAt(offset, out), expected);
            for (std::size_t i = 0; i < expected; ++i)
                ASSERT_EQ(out[i], patternAt(offset + std::int64_t(i))) << i;
        }
    }
}

// A file cut shorter after its size was taken: the pieces read since hold less than asked, and a
// read gives only the bytes that are still there.
TEST(ByteReaderTest, AFileThatShrankAfterOpeningReadsWhatIsLeft)
{
    TempFolder folder;
    Bytes bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += char(patternAt(i));
    const auto path = folder.write("data.bin", bytes);
    audio::AudioFile file;
    ASSERT_TRUE(file.open(path));
    // The cut has to come after open(), which takes the size. Reads between 30000 and 100000 then
    // lie inside the size once taken but find no bytes.
    std::filesystem::resize_file(path, 30000);
    const std::int64_t reads[][3] = {{0, 10, 10}, {20000, 20, 20}, {29990, 20, 10}, {50000, 20, 0}, {99990, 10, 0}};
    for (const auto &[offset, length, expected] : reads) {
        SCOPED_TRACE(testing::Message() << offset << "+" << length);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(length), 0xEE);
        ASSERT_EQ(file.readAt(offset, out), std::size_t(expected));
        for (std::int64_t i = 0; i < expected; ++i)
            ASSERT_EQ(out[std::size_t(i)], patternAt(offset + i)) << i;
        // A place that gave a short count must fail here too: 10 of the 20 bytes from 29990 are
        // not enough.
        EXPECT_EQ(file.readExact(offset, out), expected == length);
    }
}

// Two places read in turn, away from the head and the tail, each keep their piece.
TEST(ByteReaderTest, TheLastTwoPiecesReadElsewhereStayCached)
{
    TempFolder folder;
    audio::AudioFile file;
    ASSERT_TRUE(file.open(folder.write("data.bin", Bytes(200000, 'x'))));
    std::uint8_t out[16];
    // Made after open(), so only the reads in the loop are counted.
    const ReadCallCounter reads;
    for (int round = 0; round < 3; ++round)
        for (const std::int64_t offset : {40000, 120000}) {
            ASSERT_EQ(file.readAt(offset, out), sizeof out);
            ASSERT_EQ(out[0], 'x');
        }
    // Six calls, two reads. With room for a single piece the two places would push each other out,
    // and the count would be 6.
    EXPECT_EQ(reads.count(), 2);
}

TEST(ByteReaderTest, FetchRefusesWhatIsNoLongerARegularFile)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path("now a folder"));
    // Opening a pipe for reading blocks by default until someone writes to it, so a plain open
    // would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(folder.path("now a pipe").c_str(), 0644), 0);
    audio::AudioFile file;
    for (const char *name : {"now a folder", "now a pipe", "gone"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(file.openAndFetch(folder.path(name), 5000));
        // A listed size of 0 must not skip the look at what the path is now.
        EXPECT_FALSE(file.openAndFetch(folder.path(name), 0));
        EXPECT_FALSE(file.isOpen());
    }
}

TEST(ByteReaderTest, AMovedFileReadsOnWithWhatItFetched)
{
    TempFolder folder;
    Bytes bytes;
    for (int i = 0; i < 50000; ++i)
        bytes += char(patternAt(i));
    audio::AudioFile fetched;
    ASSERT_TRUE(fetched.openAndFetch(folder.write("data.bin", bytes), 50000));
    audio::AudioFile moved = std::move(fetched);
    // The source is used after the move on purpose: it has to count as closed and give no bytes.
    EXPECT_FALSE(fetched.isOpen());
    std::uint8_t byte[1] = {7};
    EXPECT_EQ(fetched.readAt(0, byte), 0u);
    ASSERT_TRUE(moved.isOpen());
    EXPECT_EQ(moved.size(), 50000);
    // The first byte, the last and one in the middle. The buffer still holds 7 and offset 0
    // expects 0, so a read that writes nothing is noticed.
    for (const std::int64_t offset : {0, 49999, 25000}) {
        ASSERT_EQ(moved.readAt(offset, byte), 1u);
        EXPECT_EQ(byte[0], patternAt(offset));
    }
}

TEST(ByteReaderTest, CursorRemembersAShortRead)
{
    TempFolder folder;
    audio::AudioFile file;
    // 2 + 4 + 8 + 1 = 15 bytes: the first three reads end at 14, and the fourth finds one of the
    // two bytes it needs.
    ASSERT_TRUE(file.open(folder.write("data.bin", le16(0x1234) + le32(0xA1B2C3D4) + le64(0x0102030405060708) + "\x09")));
    audio::FileCursor cursor(file);
    EXPECT_EQ(cursor.le16(), 0x1234);
    EXPECT_EQ(cursor.le32(), 0xA1B2C3D4u);
    EXPECT_EQ(cursor.le64(), 0x0102030405060708u);
    EXPECT_FALSE(cursor.failed());
    EXPECT_EQ(cursor.le16(), 0x0009);   // one byte left: the rest reads as zero
    // The value alone could be a real 9; failed() is what tells a short read from a number in the
    // file.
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
    // After a failed open a read gives 0 bytes, so a caller that missed the failure gets no data.
    EXPECT_EQ(file.readAt(0, byte), 0u);
}

} // namespace
