// A collection as old disks and old taggers leave it (tests/support/OldCollection.h), below a
// root the code page cannot hold, scanned through the main window's button; the root is offered
// again after a restart.

#include "tests/app/WindowFixture.h"

#include "tests/support/OldCollection.h"

#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class OldCollectionWindow : public WindowTest {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(ui.texts("critical").isEmpty()) << ui.texts("critical").join('\n').toStdString();
    }
    void clickScan() { control<QPushButton>("addMusicButton")->click(); }
    QString lastChooserStart() const
    {
        for (auto call = ui.calls.crbegin(); call != ui.calls.crend(); ++call)
            if (call->kind == "chooseFolder")
                return call->detail;
        return QStringLiteral("(no chooser)");
    }
};

} // namespace

TEST_F(OldCollectionWindow, ScannedBelowARootThatStaysAcrossARestart)
{
    QTemporaryDir base;
    const QString music = base.filePath(QStringLiteral("Музыка \u266B"));   // ♫: not in the code page
    ASSERT_TRUE(QDir().mkpath(music));
    testsupport::Tree tree(music);
    ASSERT_TRUE(testsupport::makeOldCollection(tree));
    const QString root = QString::fromStdString(tree.root().native());

    open();
    ui.folders << root;
    clickScan();
    // The window shows no year column: the rows of the command without their last two cells.
    QStringList expected;
    for (const QString &row : testsupport::oldCollectionRows(QStringLiteral("12") + QLocale().decimalPoint() + u'0'))
        expected << row.section(u'\t', 0, -3).replace(u'\t', u'|');
    EXPECT_EQ(shownRows("musicListView"), expected);

    form().close();
    EXPECT_TRUE(iniContent().contains("\r\nmp3dir=" + core::toCp1251(base.path()) + "/\r\n")) << iniContent().toStdString();
    EXPECT_TRUE(iniContent().contains("\r\nmp3dir_utf8=" + (root + u'/').toUtf8() + "\r\n")) << iniContent().toStdString();

    open();
    clickScan();   // the chooser is cancelled
    EXPECT_EQ(lastChooserStart(), root + u'/');
}
