// The window as an installed program meets it: this test binary is copied into the bin/ folder of
// an installed prefix (install_test.sh) and run there as an ordinary user, so the program's
// folder is the read-only bin/ and the shipped files lie in share/quelmoro/. It drives the real
// window through its controls and checks that the user's files land in $XDG_CONFIG_HOME/quelmoro.

#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "base/BaseFile.h"
#include "app/BaseFillDialog.h"
#include "core/AppFolders.h"
#include "core/Codepage.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Files.h"
#include "tests/support/Locale.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString configFolder()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("quelmoro"));
}

QString prefix()
{
    return QDir::cleanPath(core::appfolders::programFolder() + QStringLiteral("/.."));
}

class InstalledProgram : public ::testing::Test {
protected:
    testsupport::LocalePin locale_{testsupport::LocalePin::russian()};

    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariable("XDG_CONFIG_HOME").isEmpty()) << "run by install_test.sh";
        QDir(configFolder()).removeRecursively();
    }

    app::MainWindow &open()
    {
        form_ = std::make_unique<app::MainWindow>();
        bringUp(*form_);
        return *form_;
    }
    void trigger(const char *name)
    {
        if (auto *action = control<QAction>(*form_, name))
            action->trigger();
    }
    // The user's part of a fill: wait for the run, then close the dialog.
    void answerFill()
    {
        ui.dialogs.append([](QDialog &dialog) {
            auto *fill = qobject_cast<app::BaseFillDialog *>(&dialog);
            ASSERT_TRUE(fill);
            QEventLoop loop;
            QObject::connect(fill, &app::BaseFillDialog::runEnded, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
            fill->close();
        });
    }
    QStringList criticals() const { return ui.texts(QStringLiteral("critical")); }

    ScriptedUi ui;
    std::unique_ptr<app::MainWindow> form_;
};

TEST_F(InstalledProgram, FindsItsShippedFilesAndKeepsTheUsersInTheConfigurationFolder)
{
    EXPECT_FALSE(QFileInfo(core::appfolders::programFolder()).isWritable()) << "the installed bin/ is read-only";
    EXPECT_EQ(core::appfolders::dataFolder(), prefix() + QStringLiteral("/share/quelmoro"));
    EXPECT_EQ(core::appfolders::stateFolder(), configFolder());
    EXPECT_EQ(settings::SettingsFile::defaultPath(), configFolder() + QStringLiteral("/set.ini"));
    EXPECT_FALSE(QFileInfo::exists(configFolder())) << "made only when first written to";
}

TEST_F(InstalledProgram, ApplyAndCloseWriteTheUsersSettingsWithoutAnError)
{
    open();
    ui.dialogs.append([](QDialog &dialog) {
        auto *settings = qobject_cast<app::SettingsDialog *>(&dialog);
        ASSERT_TRUE(settings);
        settings->minSizeEdit->setText(QStringLiteral("42"));
        QTest::mouseClick(settings->applyButton, Qt::LeftButton);
        settings->close();
    });
    trigger("settingsAction");
    const QString ini = configFolder() + QStringLiteral("/set.ini");
    EXPECT_EQ(settings::SettingsFile(ini).read(settings::kMinLimitDialog), QStringLiteral("42"));

    form_->setMusicRoot(QStringLiteral("/music/"));
    form_->close();
    EXPECT_EQ(settings::SettingsFile(ini).read(settings::kMusicRoot), QStringLiteral("/music/"));
    EXPECT_TRUE(criticals().isEmpty()) << criticals().join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(core::appfolders::programFolder() + QStringLiteral("/set.ini")));
}

TEST_F(InstalledProgram, ABaseSavedWhereTheDialogProposesIsFilledFromAndAShippedOneIsRead)
{
    open();
    form_->musicList().addRow({QStringLiteral("Кино  \\  Группа крови"), {"100", "192", "Рок", "-", "-"}});
    form_->musicList().addRow({QStringLiteral("Aria  \\  Hero"), {"100", "192", "-", "-", "-"}});

    // The dialog opens in the user's folder, made for it; accepting the proposal saves there.
    ui.saveNames = {configFolder() + QStringLiteral("/genrebd")};
    trigger("saveGenreBaseAction");
    ASSERT_EQ(ui.calls.size(), 1);
    EXPECT_EQ(ui.calls[0].detail, configFolder() + QStringLiteral("|genrebd"));
    EXPECT_EQ(testsupport::readBytes(configFolder() + QStringLiteral("/genrebd.txt")),
              core::toCp1251(QStringLiteral("кино=Рок\r\n")));

    // Filling every genre reads the user's base; countries come from the shipped base, as the
    // user has none.
    for (int row = 0; row < form_->musicList().size(); ++row)
        form_->musicList().setCell(row, core::cells::Style, QStringLiteral("-"));
    ui.confirmations = {true, true};
    answerFill();
    answerFill();
    trigger("fillAllGenresAction");
    trigger("fillAllCountriesAction");
    QStringList styles, countries;
    for (const core::MusicRow &row : form_->musicList().rows()) {
        styles << row.cell(core::cells::Style);
        countries << row.cell(core::cells::Country);
    }
    EXPECT_EQ(styles, (QStringList{QStringLiteral("-"), QStringLiteral("Рок")}));
    EXPECT_EQ(countries, (QStringList{QStringLiteral("Россия"), QStringLiteral("СССР")}));
    EXPECT_TRUE(criticals().isEmpty()) << criticals().join(u'\n').toStdString();
}

TEST_F(InstalledProgram, TheHtmlListIsMadeFromTheSharedTemplate)
{
    open();
    form_->musicList().addRow({QStringLiteral("Кино  \\  Группа крови"), {"100", "192", "Рок", "-", "-"}});
    const QString page = QDir::homePath() + QStringLiteral("/mp3list.htm");
    QFile::remove(page);
    QTest::mouseClick(form_->musicHtmlButton, Qt::LeftButton);
    EXPECT_TRUE(criticals().isEmpty()) << criticals().join(u'\n').toStdString();
    EXPECT_TRUE(core::fromCp1251(testsupport::readBytes(page)).contains(QStringLiteral("Группа крови")));
}

} // namespace
