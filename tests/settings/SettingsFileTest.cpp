/*
 * Checks how settings::SettingsFile reads and writes an INI-style set.ini, working on real files
 * in a temporary folder. Tests put exact bytes on disk, call the read or write methods, then
 * compare the returned values or the bytes left behind. Line ends, key spelling and neighbouring
 * lines therefore count as part of the contract. Two tests check refused access in a child
 * process, because dropping privileges cannot be undone for the tests that follow.
 */
#include "core/Errors.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QTemporaryDir>

#include <QFile>

#include <unistd.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts in an empty folder with no
// set.ini.
class SettingsFileTest : public ::testing::Test {
protected:
    // The order of these members matters: path is built from dir, and file from path.
    QTemporaryDir dir;
    QString path = dir.filePath("set.ini");
    settings::SettingsFile file{path};

    // Writes the bytes without going through SettingsFile, so a test controls line ends and
    // encoding exactly.
    void store(const QByteArray &content) { testsupport::writeBytes(path, content); }
};

struct ReadCase {
    const char *line;
    const char *expected;
};

} // namespace

TEST_F(SettingsFileTest, MissingFileGivesEveryDefault)
{
    EXPECT_EQ(file.read(settings::kSeparatorGroupAlbum), "  \\  ");
    EXPECT_EQ(file.read(settings::kTextSeparator), " | ");
    EXPECT_EQ(file.readInteger(settings::kMinLimitScan), 10);
    EXPECT_EQ(file.read(settings::kMusicHtmlName), "mp3list.htm");
    EXPECT_TRUE(file.readBool(settings::kBoldFont));
    EXPECT_FALSE(file.readBool(settings::kUpperCase));
    // Reading defaults must not create the file as a side effect.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SettingsFileTest, ValuesAreReadByTheRules)
{
    // Outer blanks are trimmed first, then one matching pair of quotes is removed, which is how a
    // value keeps its own blanks. A lone or mismatched quote is part of the value. Only the first
    // "=" splits the line, and the case of the key does not matter.
    const ReadCase cases[] = {
        {"separator_G_A=\"  -  \"", "  -  "},
        {"separator_G_A=  -  ", "-"},
        {"separator_G_A='  x  '", "  x  "},
        {"separator_G_A=\"unbalanced'", "\"unbalanced'"},
        {"separator_G_A=\"", "\""},
        {"separator_G_A=a=b", "a=b"},
        {"SEPARATOR_g_a=\t upper \t", "upper"},
        {"separator_G_A=", ""},
        {"separator_G_A=\xCA\xE8\xED\xEE", "Кино"},
        {"separator_G_A=a\rb", "a\rb"}, // a lone CR ends no line
    };
    for (const ReadCase &c : cases) {
        // The same object reads a file replaced on each pass, so a value remembered from the pass
        // before would fail here. The upper-case section name must match too.
        store(QByteArray("[OPTIONS]\r\n") + c.line + "\r\n");
        EXPECT_EQ(file.read(settings::kSeparatorGroupAlbum), QString::fromUtf8(c.expected)) << c.line;
    }
}

TEST_F(SettingsFileTest, NumbersAndFlags)
{
    // Text that is no whole number, or lies outside an int, gives the key's default: 10 for the
    // number, off for the flag. 4294967311 is 2^32 + 15, so cutting it to 32 bits would wrongly
    // give 15. Hex may fill all 32 bits, which makes $FFFFFFFF -1. Any number but 0 turns a flag
    // on.
    const struct {
        const char *text;
        int number;
        bool flag;
    } cases[] = {
        {"0x10", 16, true}, {"0X1f", 31, true}, {"$20", 32, true}, {"12,5", 10, false}, {"abc", 10, false},
        {"2", 2, true},     {"yes", 10, false}, {"0", 0, false},   {"-3", -3, true},    {"", 10, false},
        {"99999999999", 10, false}, {"$FFFFFFFF", -1, true}, {"0x", 10, false},
        // the ends of an int, and one past each
        {"2147483647", 2147483647, true}, {"2147483648", 10, false},
        {"-2147483648", -2147483647 - 1, true}, {"-2147483649", 10, false}, {"4294967311", 10, false},
    };
    for (const auto &c : cases) {
        store(QByteArray("[options]\nmin_limit=") + c.text + "\nalbumuppercase=" + c.text + "\n");
        EXPECT_EQ(file.readInteger(settings::kMinLimitScan), c.number) << c.text;
        EXPECT_EQ(file.readBool(settings::kUpperCase), c.flag) << c.text; // default off
        // The text itself is still returned as it stands when the number falls back to its
        // default.
        EXPECT_EQ(file.read(settings::kMinLimitScan), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST_F(SettingsFileTest, KeysOfOtherSectionsAreNotSeen)
{
    store("[other]\r\nmp3dir=/wrong/\r\n[options]\r\nvideodir=/v/\r\n[third]\r\nmp3dir=/also/wrong/\r\n");
    EXPECT_EQ(file.read(settings::kMusicRoot), "");
    EXPECT_EQ(file.read(settings::kVideoFolder), "/v/");
    // Blanks inside the brackets belong to no name.
    store("[other]\r\nmp3dir=/wrong/\r\n[ options\t]\r\nmp3dir=/spaced/\r\n");
    EXPECT_EQ(file.read(settings::kMusicRoot), "/spaced/");
}

// A key given twice (a hand edit, two programs' writes): the first line holds, for reading and
// for writing, and the second is kept as it is.
TEST_F(SettingsFileTest, TheFirstOfTwoEqualKeysHolds)
{
    store("[options]\r\nmp3dir=/first/\r\nmin_limit=3\r\nMP3DIR=/second/\r\n");
    EXPECT_EQ(file.read(settings::kMusicRoot), "/first/");
    file.write(settings::kMusicRoot, QStringLiteral("/new/"));
    EXPECT_EQ(testsupport::readBytes(path), QByteArray("[options]\r\nmp3dir=/new/\r\nmin_limit=3\r\nMP3DIR=/second/\r\n"));
    EXPECT_EQ(file.read(settings::kMusicRoot), "/new/");
}

TEST_F(SettingsFileTest, FirstWriteCreatesTheFile)
{
    file.writeBool(settings::kYearInColumn, true);
    EXPECT_EQ(testsupport::readBytes(path), QByteArray("[options]\r\nyearInColumn=1\r\n"));
}

TEST_F(SettingsFileTest, WritesReplaceInPlaceOrAppendToTheSection)
{
    store("; comment\n[Options]\nMP3DIR=/old/\nmin_limit=7\n\n[other]\nkey=value\n");
    file.write(settings::kMusicRoot, QStringLiteral("/музыка/"));
    file.write(settings::kSeparatorGroupAlbum, QStringLiteral(" - "));
    // The replaced line takes the key's own spelling, mp3dir for MP3DIR, and keeps its bare LF,
    // while the added line ends in CR LF. The new key goes before the blank line that closes the
    // section. Its value gains quotes, since unquoted blanks would be trimmed on reading.
    EXPECT_EQ(testsupport::readBytes(path), QByteArray("; comment\n[Options]\nmp3dir=/\xEC\xF3\xE7\xFB\xEA\xE0/\nmin_limit=7\n"
                                          "separator_G_A=\" - \"\r\n\n[other]\nkey=value\n"));
    EXPECT_EQ(file.read(settings::kSeparatorGroupAlbum), " - ");

    store("[other]\nkey=value");
    file.write(settings::kTextSeparator, QStringLiteral("\"; \""));
    // The unfinished last line is ended first, or the new section header would run into key=value.
    // A value that already has both quotes gets no second pair.
    EXPECT_EQ(testsupport::readBytes(path), QByteArray("[other]\nkey=value\r\n[options]\r\nseparator=\"; \"\r\n"));
    file.write(settings::kSaveDir, QStringLiteral("/out/"));
    EXPECT_EQ(testsupport::readBytes(path),
              QByteArray("[other]\nkey=value\r\n[options]\r\nseparator=\"; \"\r\nsave_dir=/out/\r\n"));
}

TEST_F(SettingsFileTest, SeparatorQuoting)
{
    EXPECT_EQ(settings::quoteSeparator(" - "), "\" - \"");
    // Only the missing quote is added, so a value quoted on one side does not end up with two on
    // that side.
    EXPECT_EQ(settings::quoteSeparator("\"x"), "\"x\"");
    EXPECT_EQ(settings::quoteSeparator("x\""), "\"x\"");
    EXPECT_EQ(settings::quoteSeparator("\" | \""), "\" | \"");
    EXPECT_EQ(settings::quoteSeparator(""), "\"\"");
    file.write(settings::kTextSeparator, "");
    // An empty separator stays empty and does not turn back into the default " | ".
    EXPECT_EQ(file.read(settings::kTextSeparator), "");
}

TEST_F(SettingsFileTest, RefusedWriteNamesTheFileAndKeepsItIntact)
{
    // A read-only set.ini of the user, in a folder where anyone could rename over it: the file's
    // own permission is what refuses the write.
    store("[options]\r\nmp3dir=/keep/\r\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(testsupport::giveToCheckingUser(path));
    // Qt gives owner, user, group and other one hex digit each, so 0x7777 opens the folder to
    // everyone; it is not an octal mode.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
    // Runs in the child process of EXPECT_EXIT. Exit code 0 means the expected message, 2 another
    // message, and 1 that the write went through.
    const auto writeAsUser = [this] {
        testsupport::dropPrivileges();
        try {
            file.write(settings::kMusicRoot, "/new/");
        } catch (const core::CommandError &error) {
            ::_exit(error.message() == QStringLiteral("Не удаётся записать файл \"%1\": файл только для чтения").arg(path)
                        ? 0
                        : 2);
        }
        ::_exit(1);
    };
    EXPECT_EXIT(writeAsUser(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(testsupport::readBytes(path), "[options]\r\nmp3dir=/keep/\r\n");
    // Hidden entries are listed as well, so a leftover temporary file would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"set.ini"});
}

TEST_F(SettingsFileTest, UnreadableFileIsNeverWrittenOver)
{
    // The user's own set.ini that the user may write but not read (as root: nobody's, checked as
    // nobody). Rewritten from what could be read, every other key and section would be lost.
    const QByteArray content = "[options]\r\nmp3dir=/keep/\r\n[mine]\r\nkey=kept\r\n";
    store(content);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    ASSERT_TRUE(testsupport::giveToCheckingUser(path));
    ASSERT_TRUE(testsupport::giveToCheckingUser(dir.path()));
    const auto writeAsUser = [this] {
        testsupport::dropPrivileges();
        // Exit code 3 keeps a wrong reason apart from a wrong message (2) and a write that raised
        // no error (1).
        if (file.unreadableReason() != core::systemErrorText(EACCES))
            ::_exit(3);
        try {
            file.write(settings::kMusicRoot, "/new/");
        } catch (const core::CommandError &error) {
            ::_exit(error.message().contains(path) && error.message().contains(core::systemErrorText(EACCES)) ? 0 : 2);
        }
        ::_exit(1);
    };
    EXPECT_EXIT(writeAsUser(), ::testing::ExitedWithCode(0), "");
    // Reading is allowed again so that this process can compare the bytes even when it is not
    // root.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(testsupport::readBytes(path), content);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"set.ini"});
    // A missing file does not count as unreadable; otherwise the first write could never create
    // it.
    EXPECT_TRUE(settings::SettingsFile(dir.filePath("missing.ini")).unreadableReason().isEmpty());
    EXPECT_TRUE(file.unreadableReason().isEmpty());
}

TEST_F(SettingsFileTest, WriteIntoMissingFolderFails)
{
    settings::SettingsFile nowhere(dir.filePath("no/such/folder/set.ini"));
    EXPECT_THROW(nowhere.write(settings::kMusicRoot, "/x/"), core::CommandError);
}

TEST_F(SettingsFileTest, GarbageAndHugeFilesAreReadAndKeptByteForByte)
{
    // 7919 is odd, so each run of 256 bytes holds every byte value once, including NUL, CR, LF and
    // "[".
    QByteArray garbage;
    for (int i = 0; i < 70000; ++i)
        garbage.append(static_cast<char>((i * 7919) % 256));
    store(garbage);
    EXPECT_EQ(file.readInteger(settings::kMinLimitScan), 10);
    file.write(settings::kMusicRoot, "/m/");
    const QByteArray after = testsupport::readBytes(path);
    EXPECT_TRUE(after.startsWith(garbage));
    EXPECT_EQ(file.read(settings::kMusicRoot), "/m/");

    store("[options]\r\nmp3dir=" + QByteArray(10000, 'x') + "\r\nvideodir=/v/");
    // Reading cuts a long value at kMaxValueLength, but the write to another key below must keep
    // all 10000 bytes.
    EXPECT_EQ(file.read(settings::kMusicRoot), QString(settings::SettingsFile::kMaxValueLength, 'x'));
    file.write(settings::kVideoFolder, "/w/");
    EXPECT_EQ(testsupport::readBytes(path), "[options]\r\nmp3dir=" + QByteArray(10000, 'x') + "\r\nvideodir=/w/");

    store("[options]mp3dir=/no/newline/");
    EXPECT_EQ(file.read(settings::kMusicRoot), "");
    file.write(settings::kMusicRoot, "/m/");
    // Text after the "]" is not read as a key, yet the line still opens the section: the new key
    // is added under it, with no second header.
    EXPECT_EQ(testsupport::readBytes(path), "[options]mp3dir=/no/newline/\r\nmp3dir=/m/\r\n");
}

TEST_F(SettingsFileTest, TwoObjectsSeeEachOthersWrites)
{
    // Both objects exist before either write, so each read has to reflect what the file holds now.
    settings::SettingsFile other(path);
    other.write(settings::kMusicRoot, "/a/");
    EXPECT_EQ(file.read(settings::kMusicRoot), "/a/");
    file.write(settings::kMusicRoot, "/b/");
    EXPECT_EQ(other.read(settings::kMusicRoot), "/b/");
}
