// The music root and the video folder in set.ini, also where the code page cannot hold them.

#include "settings/Keys.h"
#include "settings/StoredFolder.h"
#include "settings/SettingsFile.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class StoredFolderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("set.ini");
    settings::SettingsFile file{path};

    QByteArray stored() const { return testsupport::readBytes(path); }
};

const QString kNote = QStringLiteral("/home/user/Музыка \u266B/Rock/");      // ♫ is not in the code page
const QString kDecomposed = QStringLiteral("/music/Мумии\u0306 Тролль/");    // as macOS writes names
const QString kJapanese = QStringLiteral("/音楽/");

} // namespace

TEST_F(StoredFolderTest, EveryFolderIsKeptAcrossARestart)
{
    for (const settings::FolderKeys &keys : {settings::kMusicRootKeys, settings::kVideoFolderKeys})
        for (const QString &folder : {QStringLiteral("/music/"), QStringLiteral("/музыка/Рок/"), kNote, kDecomposed,
                                      kJapanese, QString()}) {
            SCOPED_TRACE(std::string(keys.inCodePage.key) + " " + folder.toStdString());
            settings::writeFolder(file, keys, folder);
            EXPECT_EQ(settings::readFolder(settings::SettingsFile(path), keys), folder);
        }
}

TEST_F(StoredFolderTest, TheMusicRootAndTheVideoFolderKeepTheirOwnKeys)
{
    settings::writeFolder(file, settings::kMusicRootKeys, kNote);
    settings::writeFolder(file, settings::kVideoFolderKeys, kJapanese);
    EXPECT_EQ(stored(), "[options]\r\nmp3dir=/home/user/\r\nmp3dir_utf8=" + kNote.toUtf8() + "\r\nvideodir=/\r\nvideodir_utf8="
                            + kJapanese.toUtf8() + "\r\n");
    const settings::SettingsFile again(path);
    EXPECT_EQ(settings::readFolder(again, settings::kMusicRootKeys), kNote);
    EXPECT_EQ(settings::readFolder(again, settings::kVideoFolderKeys), kJapanese);
    // A video folder the code page holds empties its own UTF-8 key, not the root's.
    settings::writeFolder(file, settings::kVideoFolderKeys, QStringLiteral("/видео/"));
    EXPECT_EQ(settings::readFolder(file, settings::kMusicRootKeys), kNote);
    EXPECT_EQ(settings::readFolder(file, settings::kVideoFolderKeys), QStringLiteral("/видео/"));
}

TEST_F(StoredFolderTest, WhatAnOlderCopyReadsIsAFolderOfTheRootsPath)
{
    // An older copy reads mp3dir alone, in the code page: the deepest folder of the path that
    // the code page holds, never a path of "?" that leads nowhere.
    const struct {
        QString root;
        QByteArray mp3dir;
        QByteArray utf8;   // empty: no such line
    } cases[] = {
        {QStringLiteral("/музыка/Рок/"), "/\xEC\xF3\xE7\xFB\xEA\xE0/\xD0\xEE\xEA/", ""},
        {kNote, "/home/user/", kNote.toUtf8()},
        {kDecomposed, "/music/", kDecomposed.toUtf8()},
        {kJapanese, "/", kJapanese.toUtf8()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        QFile::remove(path);
        settings::writeFolder(file, settings::kMusicRootKeys, c.root);
        QByteArray expected = "[options]\r\nmp3dir=" + c.mp3dir + "\r\n";
        if (!c.utf8.isEmpty())
            expected += "mp3dir_utf8=" + c.utf8 + "\r\n";
        EXPECT_EQ(stored(), expected);
    }
}

TEST_F(StoredFolderTest, AnOlderCopysChangeOfTheRootWins)
{
    settings::writeFolder(file, settings::kMusicRootKeys, kNote);
    // An older copy that did not scan writes back what it read: the UTF-8 root still stands.
    file.write(settings::kMusicRoot, file.read(settings::kMusicRoot));
    EXPECT_EQ(settings::readFolder(file, settings::kMusicRootKeys), kNote);
    // One that scanned another folder writes that one, and knows nothing of the second key.
    file.write(settings::kMusicRoot, QStringLiteral("/другая/"));
    EXPECT_EQ(settings::readFolder(file, settings::kMusicRootKeys), QStringLiteral("/другая/"));
    file.write(settings::kMusicRoot, QStringLiteral("/home/"));
    EXPECT_EQ(settings::readFolder(file, settings::kMusicRootKeys), QStringLiteral("/home/"));
}

TEST_F(StoredFolderTest, ARootTheCodePageHoldsClearsTheSecondKey)
{
    settings::writeFolder(file, settings::kMusicRootKeys, kNote);
    settings::writeFolder(file, settings::kMusicRootKeys, QStringLiteral("/home/user/"));
    EXPECT_EQ(stored(), "[options]\r\nmp3dir=/home/user/\r\nmp3dir_utf8=\r\n");
    EXPECT_EQ(settings::readFolder(file, settings::kMusicRootKeys), "/home/user/");
}

TEST_F(StoredFolderTest, FilesWrittenByHandOrDamaged)
{
    const struct {
        QByteArray content;
        QString root;
    } cases[] = {
        {"[options]\r\nmp3dir=/\xEC\xF3\xE7\xFB\xEA\xE0/\r\n", QStringLiteral("/музыка/")},   // an older copy's file
        {"[options]\r\nmp3dir=/home/user/\r\nmp3dir_utf8=/home/user/Музыка \u266B/Rock/\r\n", kNote},
        {"[options]\r\nMP3DIR_UTF8=\"/home/user/Музыка \u266B/Rock/\"\r\nmp3dir=/home/user/\r\n", kNote},
        {"[options]\r\nmp3dir=/home/user/\r\nmp3dir_utf8=/home/user/\xFF\xFE/\r\n", QStringLiteral("/home/user/")},
        {"[options]\r\nmp3dir_utf8=/home/user/Музыка \u266B/Rock/\r\n", QString()},   // mp3dir gone
        {"", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        testsupport::writeBytes(path, c.content);
        EXPECT_EQ(settings::readFolder(file, settings::kMusicRootKeys), c.root);
    }
}

TEST_F(StoredFolderTest, TheRestOfTheFileStaysInTheCodePage)
{
    file.write(settings::kSeparatorGroupAlbum, QStringLiteral(" — Кино — "));
    settings::writeFolder(file, settings::kMusicRootKeys, kNote);
    EXPECT_EQ(stored(), QByteArray("[options]\r\nseparator_G_A=\" \x97 \xCA\xE8\xED\xEE \x97 \"\r\nmp3dir=/home/user/\r\nmp3dir_utf8=")
                            + kNote.toUtf8() + "\r\n");
    EXPECT_EQ(file.read(settings::kSeparatorGroupAlbum), QStringLiteral(" — Кино — "));
}
