// Where the program's files are: the portable folder, an installed prefix, the user's folder.

#include "core/AppFolders.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class AppFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
    }
    void TearDown() override
    {
        if (previousConfig_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfig_);
    }
    QString path(const QString &relative) const { return QDir::cleanPath(dir_.filePath(relative)); }
    void ship(const QString &folder) { testsupport::writeBytes(path(folder + QStringLiteral("/mp3blank.htm")), "##"); }
    QString userFolder() const { return path(QStringLiteral("config/quelmoro")); }

private:
    QTemporaryDir dir_;
    QByteArray previousConfig_;
};

TEST_F(AppFolders, EachLayoutHasItsDataAndStateFolder)
{
    ship(QStringLiteral("portable"));
    ship(QStringLiteral("usr/share/quelmoro"));
    ship(QStringLiteral("usr/bin")); // templates next to the program win over share/
    ship(QStringLiteral("opt/share/quelmoro"));
    QDir().mkpath(path(QStringLiteral("opt/bin")));
    QDir().mkpath(path(QStringLiteral("tool")));
    const struct {
        const char *program, *data, *state;
    } cases[] = {
        {"portable", "portable", "portable"},
        {"usr/bin", "usr/bin", "usr/bin"},
        // installed: the user's files never go into bin/, even where it could be written
        {"opt/bin", "opt/share/quelmoro", nullptr},
        // nothing shipped anywhere (a test or a lone tool): everything beside it, as before
        {"tool", "tool", "tool"},
    };
    for (const auto &c : cases) {
        const QString program = path(QString::fromLatin1(c.program));
        EXPECT_EQ(core::appfolders::dataFolderOf(program), path(QString::fromLatin1(c.data))) << c.program;
        EXPECT_EQ(core::appfolders::stateFolderOf(program), c.state ? path(QString::fromLatin1(c.state)) : userFolder())
            << c.program;
    }
}

TEST_F(AppFolders, TheUsersFolderIsMadeOnlyForAWriteIntoIt)
{
    EXPECT_EQ(QDir::cleanPath(core::appfolders::userConfigFolder()), userFolder());
    core::appfolders::prepareToWrite(path(QStringLiteral("chosen/by/user/genrebd.txt")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("chosen"))));
    ASSERT_FALSE(QFileInfo::exists(userFolder()));
    core::appfolders::prepareToWrite(userFolder() + QStringLiteral("/set.ini"));
    EXPECT_TRUE(QFileInfo(userFolder()).isDir());
}

} // namespace
