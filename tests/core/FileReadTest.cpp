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
