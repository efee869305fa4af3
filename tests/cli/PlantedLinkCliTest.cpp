// A link at the place a list is written to, in a sticky folder anyone may write (as /tmp): the
// write follows it only when it is the user's own or the folder owner's. Anyone else may have
// planted it there to aim the user's write at a file of the user's.

#include "tests/support/CliRun.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

using testsupport::CliRun;
using testsupport::runCli;

TEST(PlantedLink, FollowedOnlyWhenTheUsersOrTheSharedFolderOwners)
{
    const uid_t user = ::geteuid();
    const uid_t other = testsupport::kNobody;
    const struct {
        const char *name;
        uid_t linkOwner;
        uid_t folderOwner;
        mode_t folderMode;
        bool followed;
    } cases[] = {
        {"planted by another user", other, user, 01777, false},
        {"the user's own", user, user == 0 ? other : user, 01777, true},
        {"the folder owner's", other, other, 01777, true},
        // Folders of which not everyone may put a link in every other's place.
        {"another user's in a sticky folder", other, user, 01775, true},
        {"another user's in a folder anyone may write", other, user, 0777, true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("collection/Group/Album"))));
    const QByteArray oldBytes = "the user's own file, which no one else may have written\r\n";
    for (const auto &c : cases) {
        // Only root can give a link or a folder to another user; an ordinary user checks the own link.
        if (user != 0 && std::string_view(c.name) != "the user's own")
            continue;
        SCOPED_TRACE(c.name);
        const QString shared =
            dir.filePath(QStringLiteral("shared-%1-%2-%3").arg(c.linkOwner).arg(c.folderOwner).arg(c.folderMode, 0, 8));
        ASSERT_TRUE(QDir().mkpath(shared));
        const QByteArray sharedPath = QFile::encodeName(shared);
        ASSERT_EQ(::chown(sharedPath.constData(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(sharedPath.constData(), c.folderMode), 0);
        const QString victim = shared + QStringLiteral(".victim");
        ASSERT_TRUE(testsupport::writeBytes(victim, oldBytes));
        const QString link = shared + QStringLiteral("/list.txt");
        ASSERT_TRUE(QFile::link(victim, link));
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), c.linkOwner, c.linkOwner), 0);

        const CliRun run = runCli({"scan", "--settings", testsupport::settingsFile(dir.filePath(QStringLiteral("set.ini"))), "--min-limit", "-1",
                                   "--txt", link, dir.filePath(QStringLiteral("collection"))});
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"list.txt"});
        const QByteArray now = testsupport::readBytes(victim);
        if (c.followed) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(now.startsWith("~~~ mp3 collection ~~~\r\n")) << now.toStdString();
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QDir::toNativeSeparators(link))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("ссылка в общей папке принадлежит другому пользователю")))
                << run.err.toStdString();
            EXPECT_EQ(now.toStdString(), oldBytes.toStdString());
            EXPECT_EQ(run.text(), "Group  \\  Album\t0\t-\t-\t-\t-\n") << "the rows are printed all the same";
        }
    }
}
