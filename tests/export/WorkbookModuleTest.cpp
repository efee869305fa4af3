// libxlsxwriter and the libraries it brings are loaded only to write a workbook, from the module
// beside the program; a program folder whose module is missing or unusable fails the write with
// the file it looked for and why, and leaves the target as it was.

#include "tests/support/AudioFiles.h"
#include "tests/support/CliRun.h"
#include "tests/support/ScanTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using testsupport::CliRun;
using testsupport::kMB;
using testsupport::runCli;

namespace {

const QString kModuleName = QStringLiteral("libquelmoro-xlsx.so");

QString builtFile(const QString &name)
{
    return QFileInfo(testsupport::cliProgram()).dir().filePath(name);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

class WorkbookModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::makeMp3(tree.path("Group/Album/01.mp3"), {.genre = QStringLiteral("Rock")}));
        tree.file("Group/Album/02.mp3", 12 * kMB);
        ASSERT_TRUE(QFile::copy(testsupport::cliProgram(), tool));
    }

    // `scan --xlsx` of the tree by the copy of the tool in `folder`, with a temporary folder of
    // its own, in the locale the test runs in.
    CliRun writeWorkbook(const std::function<void(QProcessEnvironment &)> &environment = {})
    {
        return runCli({QStringLiteral("scan"), QStringLiteral("--settings"), settings, QStringLiteral("--xlsx"), workbook,
                       QString::fromStdString(tree.root().native())},
                      qEnvironmentVariable("LC_ALL"), [&](QProcess &process) {
                          process.setProgram(tool);
                          QProcessEnvironment values = process.processEnvironment();
                          values.insert(QStringLiteral("TMPDIR"), temporary.path());
                          if (environment)
                              environment(values);
                          process.setProcessEnvironment(values);
                      });
    }

    testsupport::Tree tree;
    QTemporaryDir folder;    // the program folder: the tool's copy and what lies beside it
    QTemporaryDir output;    // set.ini and the workbook
    QTemporaryDir temporary; // the write's temporary folder
    QString tool = folder.filePath(QStringLiteral("quelmoro-cli"));
    QString settings = testsupport::settingsFile(output.filePath(QStringLiteral("set.ini")));
    QString workbook = output.filePath(QStringLiteral("list.xlsx"));
};

TEST_F(WorkbookModule, AnUnusableModuleFailsTheWriteAndLeavesTheTargetAlone)
{
    const QString module = folder.filePath(kModuleName);
    const struct {
        const char *what;
        std::function<bool()> lay; // what lies beside the tool in place of the module
        QString reason;            // the exact reason, or empty for the loader's own words
    } cases[] = {
        {"no module", [] { return true; }, QStringLiteral("файл не найден")},
        {"not a library",
         [&] {
             QFile file(module);
             return file.open(QIODevice::WriteOnly) && file.write("PK\x03\x04 not a library") > 0;
         },
         {}},
        // A library, but not this one: the video module has no workbook entry point.
        {"another module", [&] { return QFile::copy(builtFile(QStringLiteral("libquelmoro-video.so")), module); }, {}},
        {"another version",
         [&] { return QFile::copy(QStringLiteral(QUELMORO_OTHER_VERSION_MODULE), module); },
         QStringLiteral("модуль от другой версии программы")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(module);
        ASSERT_TRUE(c.lay());
        const QByteArray earlier = "an earlier list, not to be lost";
        {
            QFile old(workbook);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(old.write(earlier), earlier.size());
        }

        const CliRun run = writeWorkbook();
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        const QString prefix = QStringLiteral("quelmoro-cli: Не удаётся загрузить модуль записи книг Excel: ") + module +
                               QStringLiteral(": ");
        const QString message = run.err.trimmed();
        ASSERT_TRUE(message.startsWith(prefix)) << message.toStdString();
        const QString reason = message.mid(prefix.size());
        if (!c.reason.isEmpty())
            EXPECT_EQ(reason, c.reason);
        else
            EXPECT_FALSE(reason.isEmpty() || reason.contains(u'\n')) << message.toStdString();
        EXPECT_EQ(contents(workbook), earlier);
        const QStringList left = QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << "left in the temporary folder: " << left.join(u' ').toStdString();
    }
}

// The same copy with the module beside it writes the workbook: the failures above are the module's.
TEST_F(WorkbookModule, TheModuleBesideTheProgramWritesTheWorkbook)
{
    ASSERT_TRUE(QFile::copy(builtFile(kModuleName), folder.filePath(kModuleName)));
    const CliRun run = writeWorkbook();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(contents(workbook).startsWith("PK\x03\x04"));
}

// The loader's own account of the files it maps (LD_DEBUG=files): only a workbook write maps the
// module and libxlsxwriter's libraries.
TEST_F(WorkbookModule, OnlyAWorkbookWriteLoadsLibxlsxwriter)
{
    ASSERT_TRUE(QFile::copy(builtFile(kModuleName), folder.filePath(kModuleName)));
    const auto mapped = [&](const QStringList &arguments) {
        const CliRun run = runCli(arguments, qEnvironmentVariable("LC_ALL"), [&](QProcess &process) {
            process.setProgram(tool);
            QProcessEnvironment values = process.processEnvironment();
            values.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
            values.insert(QStringLiteral("TMPDIR"), temporary.path());
            process.setProcessEnvironment(values);
        });
        EXPECT_EQ(run.exitCode, 0) << arguments.join(u' ').toStdString();
        QStringList files;
        static const QRegularExpression file(QStringLiteral("\\bfile=(\\S+)"));
        for (auto match = file.globalMatch(run.err); match.hasNext();)
            files << match.next().captured(1);
        return files;
    };
    const auto anyNamed = [](const QStringList &files, const char *part) {
        return std::any_of(files.begin(), files.end(), [&](const QString &f) { return f.contains(QLatin1String(part)); });
    };
    const QString root = QString::fromStdString(tree.root().native());
    const struct {
        QStringList arguments;
        bool workbook;
    } commands[] = {
        {{QStringLiteral("--version")}, false},
        {{QStringLiteral("scan"), QStringLiteral("--settings"), settings, QStringLiteral("--txt"),
          output.filePath(QStringLiteral("list.txt")), root},
         false},
        {{QStringLiteral("scan"), QStringLiteral("--settings"), settings, QStringLiteral("--xlsx"), workbook, root}, true},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.arguments.join(u' ').toStdString());
        const QStringList files = mapped(command.arguments);
        ASSERT_TRUE(anyNamed(files, "libQt6Core")); // the account is there at all
        for (const char *library : {"libquelmoro-xlsx", "libxlsxwriter", "libcrypto", "libminizip"})
            EXPECT_EQ(anyNamed(files, library), command.workbook) << library;
    }
}

} // namespace
