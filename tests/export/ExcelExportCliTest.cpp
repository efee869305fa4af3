// quelmoro-cli's --xlsx: the list written to a workbook, nothing opened.

#include "tests/export/SpreadsheetReadBack.h"
#include "tests/support/TempDir.h"

#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// What one run left behind. exitCode keeps its -1 after a timeout or a crash, so such a run cannot
// pass for the 0, 1 or 2 the tests expect.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

CliRun runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUELMORO_APP_DIR "/quelmoro-cli"), arguments);
    CliRun run;
    // False also when the program could not be started. ADD_FAILURE marks the test as failed but
    // does not leave the function, so the return is needed.
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "quelmoro-cli did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class ExcelExportCli : public testing::Test {
protected:
    // The first file has 3 * 1024 * 1024 / 2 = 1572864 bytes, one and a half mebibytes. The second
    // lies in a subfolder, so the two rows expected below also need the scan to go down one level.
    void SetUp() override
    {
        // any file below the folder is a row of the clip list
        writeBytes(clips_.filePath(QStringLiteral("Сталкер.avi")), QByteArray(3 * 1024 * 1024 / 2, 'x'));
        writeBytes(clips_.filePath(QStringLiteral("sub/notes.txt")), "hello\n");
    }
    QString workbook() const { return out_.filePath(QStringLiteral("clips.xlsx")); }
    QString settingsPath() const { return out_.filePath(QStringLiteral("set.ini")); }
    // Puts the options between "video" and the trailing --settings and folder, so an option that
    // lacks its value here would be followed by "--settings".
    QStringList videoArguments(const QStringList &options) const
    {
        return QStringList{QStringLiteral("video")} + options
            + QStringList{QStringLiteral("--settings"), settingsPath(), clips_.path()};
    }

    // The workbook and set.ini go to out_, not here: every file below clips_ is a row, so writing
    // them here would change the list between two runs.
    QTemporaryDir clips_;
    QTemporaryDir out_;
};

TEST_F(ExcelExportCli, VideoWorkbookHoldsTheListTheCommandPrints)
{
    const CliRun listed = runCli(videoArguments({QStringLiteral("--json")}));
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(listed.out).array();
    ASSERT_EQ(rows.size(), 2);

    const CliRun run = runCli(videoArguments({QStringLiteral("--xlsx"), workbook()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    const SheetReadBack sheet = readOnlySheet(workbook());
    EXPECT_EQ(sheet.name(), QStringLiteral("Video"));
    EXPECT_EQ(sheet.text("B1"), QStringLiteral("Размер (mb)"));
    EXPECT_TRUE(sheet.isEmpty("A2"));
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        // Row 1 has the headings and row 2 is empty, so list row 0 is at A3 and row 1 at A4.
        const QString r = QString::number(i + 3);
        EXPECT_EQ(sheet.text("A" + r), row.value("name").toString());
        const QJsonArray cells = row.value("cells").toArray();
        // The JSON has the size as text while the workbook must hold a real number, so only the
        // cell's type is compared.
        EXPECT_EQ(sheet.type("B" + r), QStringLiteral("number")) << cells[0].toString().toStdString();
        EXPECT_EQ(sheet.text("C" + r), cells[1].toString());
    }
    EXPECT_EQ(sheet.maxRow(), rows.size() + 2);
}

TEST_F(ExcelExportCli, SheetNameFromTheSettingsFile)
{
    SettingsFile(settingsPath()).write(settings::kVideoSheetName, QStringLiteral("Клипы"));
    const CliRun run = runCli(videoArguments({QStringLiteral("--xlsx"), workbook()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(readOnlySheet(workbook()).name(), QStringLiteral("Клипы"));
}

TEST_F(ExcelExportCli, RejectedSheetNameFailsAndWritesNoFile)
{
    // Excel allows no asterisk in a sheet name.
    SettingsFile(settingsPath()).write(settings::kVideoSheetName, QStringLiteral("a*b"));
    const CliRun run = runCli(videoArguments({QStringLiteral("--xlsx"), workbook()}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("a*b"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(workbook()));

    // a workbook already there stays as it was
    writeBytes(workbook(), "earlier");
    EXPECT_EQ(runCli(videoArguments({QStringLiteral("--xlsx"), workbook()})).exitCode, 1);
    EXPECT_EQ(readBytes(workbook()), QByteArray("earlier"));
}

TEST_F(ExcelExportCli, Misuse)
{
    const QString missingFolder = out_.filePath(QStringLiteral("missing/clips.xlsx"));
    // Exit code 2 stands for a wrong command line, 1 for a command that was understood but failed.
    // The first case is spelled out without videoArguments() because --xlsx has to be the last
    // argument to have no value.
    const struct {
        QStringList arguments;
        int exitCode;
        QString message;
    } cases[] = {
        {{QStringLiteral("video"), clips_.path(), QStringLiteral("--xlsx")}, 2, QStringLiteral("--xlsx needs a value")},
        {videoArguments({QStringLiteral("--json"), QStringLiteral("--xlsx"), workbook()}), 2, QStringLiteral("--xlsx")},
        {videoArguments({QStringLiteral("--xlsx"), missingFolder}), 1, missingFolder},
    };
    for (const auto &entry : cases) {
        const CliRun run = runCli(entry.arguments);
        EXPECT_EQ(run.exitCode, entry.exitCode) << entry.message.toStdString();
        EXPECT_TRUE(run.err.contains(entry.message)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(workbook()));
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
}

} // namespace
