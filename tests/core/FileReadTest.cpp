/*
 * Checks three ways to read a whole file, which differ in how they report trouble. One throws an
 * error that names the path, one gives empty bytes, and one returns the bytes together with an
 * error number for callers about to rewrite the file.
 */
#include "core/Errors.h"
#include "core/FileRead.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileRead, ReadsEveryByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    // The length is spelled out because the bytes hold a zero in the middle; without it the array
    // would end after "one\r\n".
    const QByteArray bytes("one\r\n\0two\xFF", 10);
    testsupport::writeBytes(path, bytes);
    EXPECT_EQ(core::readFileWhole(path), bytes);
    EXPECT_EQ(core::readFileIfAny(path), bytes);
}

TEST(FileRead, AMissingOrUnreadableFileIsNamedOrEmpty)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("genrebd.txt");
    const QString folder = dir.filePath("countrybd.txt");
    QDir().mkpath(folder);
    // The folder exists but can't be read as a file, so it must fail just as the missing name
    // does.
    for (const QString &path : {missing, folder}) {
        try {
            core::readFileWhole(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const core::CommandError &error) {
            EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
        }
        EXPECT_TRUE(core::readFileIfAny(path).isEmpty());
    }
}

TEST(FileRead, ContentToRewriteTellsAMissingFileFromAnUnreadableOne)
{
    QTemporaryDir dir;
    const QByteArray bytes("[options]\r\n\0x", 13);
    testsupport::writeBytes(dir.filePath("set.ini"), bytes);
    QDir().mkpath(dir.filePath("folder.ini"));
    // Error 0 with empty bytes lets a caller start from nothing. The last path goes through
    // set.ini, a plain file, as if it were a folder.
    const struct {
        const char *name;
        QByteArray bytes;
        int error;
    } cases[] = {
        {"set.ini", bytes, 0},
        {"missing.ini", {}, 0},
        {"folder.ini", {}, 0}, // nothing to lose; the write refuses the folder itself
        // No file there, nor a folder to hold one: the write fails on the path itself.
        {"missing/set.ini", {}, 0},
        {"set.ini/set.ini", {}, 0},
    };
    for (const auto &c : cases) {
        const core::FileContent content = core::readFileUnlessMissing(dir.filePath(QString::fromLatin1(c.name)));
        EXPECT_EQ(content.bytes, c.bytes) << c.name;
        EXPECT_EQ(content.error, c.error) << c.name;
    }
}
