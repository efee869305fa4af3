// Every file the program writes, driven into a full disk and into a file size limit with an older
// file in its place: the older file keeps every byte, nothing is left beside it, and the failure
// is reported with the file's name (the error, the error box, or status 1 of quelmoro-cli).

#include "app/MainWindow.h"
#include "base/SaveBase.h"
#include "export/ExcelExport.h"
#include "export/HtmlExport.h"
#include "export/SpreadsheetFile.h"
#include "export/TextExport.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/CliRun.h"
#include "tests/support/Files.h"
#include "tests/support/Outcome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QAction>
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <ostream>

using testsupport::caught;
using testsupport::CliRun;
using testsupport::Outcome;
using testsupport::runCli;

namespace {

enum class Fault { FullDisk, SizeLimit };

// Far below every output written here, far above nothing.
constexpr rlim_t kSizeLimit = 16;

const char *faultName(Fault fault)
{
    return fault == Fault::FullDisk ? "FullDisk" : "SizeLimit";
}

void PrintTo(Fault fault, std::ostream *out)
{
    *out << faultName(fault);
}

QString reasonOf(Fault fault)
{
    return fault == Fault::FullDisk ? QStringLiteral("нет места на диске")
                                    : QStringLiteral("превышен допустимый размер файла");
}

// The file size limit of this process (and of the programs it starts) for as long as the object
// lives; beyond it a write fails with EFBIG instead of the process being stopped by SIGXFSZ.
class SizeLimit {
public:
    SizeLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved_;
        limit.rlim_cur = kSizeLimit;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~SizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    bool active() const { return active_; }

private:
    struct rlimit saved_ {};
    void (*previous_)(int) = SIG_DFL;
    bool active_ = false;
};

// The place the writers write to: a small tmpfs of its own, holding the older file.
class WriteFaultTest : public ::testing::TestWithParam<Fault> {
protected:
    testsupport::Tmpfs disk{"size=256k,mode=0755"};
    QString folder = disk.path();
    QTemporaryDir scratch; // for what the command-line tool is given to read, and its temporary folder
    std::unique_ptr<SizeLimit> limit;
    const QByteArray oldBytes = QByteArrayLiteral("the user's older file\r\nwith its own bytes\r\n");

    void SetUp() override { ASSERT_TRUE(disk.mounted()) << disk.error(); }

    QString target(const char *name) const { return disk.filePath(QString::fromUtf8(name)); }

    // The older file, then the fault: the disk filled to its last page, or the size limit set.
    void prepare(const QString &path)
    {
        testsupport::writeBytes(path, oldBytes);
        ASSERT_EQ(testsupport::readBytes(path), oldBytes);
        if (GetParam() == Fault::FullDisk) {
            fillDisk();
        } else {
            limit = std::make_unique<SizeLimit>();
            ASSERT_TRUE(limit->active());
        }
    }

    void fillDisk()
    {
        QFile filler(disk.filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        // Not one more byte fits anywhere on it.
        QFile probe(disk.filePath(QStringLiteral("probe")));
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        EXPECT_NE(probe.write("x", 1), 1);
        probe.close();
        ASSERT_TRUE(probe.remove());
    }

    QStringList expectedEntries(const QString &path) const
    {
        QStringList names{QFileInfo(path).fileName()};
        if (GetParam() == Fault::FullDisk)
            names << QStringLiteral("filler");
        names.sort();
        return names;
    }

    // The older file as it was, nothing beside it, the failure reported naming the file.
    // `named`: the file or folder the message names, when it is not `path`.
    void expectKept(const QString &path, const Outcome &outcome, bool reasonShown = true, const QString &named = {})
    {
        limit.reset();
        EXPECT_TRUE(outcome.reported) << "no failure reported for " << path.toStdString();
        EXPECT_TRUE(outcome.text.contains(QDir::toNativeSeparators(named.isEmpty() ? path : named)))
            << outcome.text.toStdString();
        if (reasonShown) {
            EXPECT_TRUE(outcome.text.contains(reasonOf(GetParam()))) << outcome.text.toStdString();
        }
        EXPECT_EQ(testsupport::readBytes(path).toStdString(), oldBytes.toStdString());
        QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        entries.sort();
        EXPECT_EQ(entries, expectedEntries(path));
    }

    static QVector<core::MusicRow> rows()
    {
        return {
            core::MusicRow{QStringLiteral("The Beatles  \\  Abbey Road"), {"50,0", "192", "Rock", "UK", "-", "1969"}},
            core::MusicRow{QStringLiteral("Кино  \\  Звезда по имени Солнце"),
                           {"40,0", "256", "Рок", "СССР", "-", "1989"}}};
    }
};

std::string paramName(const ::testing::TestParamInfo<Fault> &info)
{
    return faultName(info.param);
}

} // namespace

TEST_P(WriteFaultTest, TextList)
{
    const QString path = target("mp3List.txt");
    settings::SettingsFile settings(scratch.filePath(QStringLiteral("set.ini")));
    prepare(path);
    expectKept(path, caught([&] { exports::writeMusicText(settings, rows(), true, QDate::currentDate(), path); }));
}

TEST_P(WriteFaultTest, HtmlPage)
{
    const QString path = target("mp3list.htm");
    prepare(path);
    expectKept(path, caught([&] {
        exports::writeMusicHtml(rows(), {}, QStringLiteral(QUELMORO_SOURCE_DIR "/templates/mp3blank.htm"), path);
    }));
}

TEST_P(WriteFaultTest, Workbook)
{
    // The workbook is made in a folder of its own in the temporary folder, which is left empty.
    const QString temporary = scratch.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QByteArray previousTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    const QString path = target("list.xlsx");
    settings::SettingsFile settings(scratch.filePath(QStringLiteral("set.ini")));
    prepare(path);
    const Outcome outcome = caught([&] { exports::exportMusicList(rows(), true, settings, exports::saveWorkbookTo(path)); });
    // Under the size limit the rendering in the temporary folder fails first: the message names that
    // folder, with the reason.
    expectKept(path, outcome, true, GetParam() == Fault::SizeLimit ? temporary : QString());
    qputenv("TMPDIR", previousTemporary);
    EXPECT_TRUE(QDir(temporary).isEmpty());
}

TEST_P(WriteFaultTest, GenreAndCountryBases)
{
    for (const auto &[target_, name] : {std::pair{base::Target::Genre, "genrebd.txt"}, {base::Target::Country, "countrybd.txt"}}) {
        SCOPED_TRACE(name);
        const QString path = target(name);
        prepare(path);
        expectKept(path, caught([&] { base::saveBase(rows(), target_, QStringLiteral("  \\  "), path); }));
        QFile::remove(path);
        QFile::remove(disk.filePath(QStringLiteral("filler")));
    }
}

TEST_P(WriteFaultTest, SettingsFileObject)
{
    const QString path = target("set.ini");
    prepare(path);
    settings::SettingsFile settings(path);
    expectKept(path, caught([&] { settings.write(settings::kMusicRoot, QStringLiteral("/music/new/")); }));
}

namespace {

// The main window on a set.ini on the small disk, shown and activated as the program does.
class WindowWriteFaultTest : public WriteFaultTest {
protected:
    ScriptedUi ui;
    std::unique_ptr<app::MainWindow> form;

    void openWindow(const QString &settingsPath)
    {
        form = std::make_unique<app::MainWindow>(settingsPath);
        form->createDialogs();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    Outcome errorBox() const
    {
        const QStringList texts = ui.texts(QStringLiteral("critical"));
        return {!texts.isEmpty(), texts.join(u'\n')};
    }
};

} // namespace

TEST_P(WindowWriteFaultTest, SettingsAtClose)
{
    const QString path = target("set.ini");
    testsupport::writeBytes(path, oldBytes);
    openWindow(path);
    prepare(path);
    form->close();
    expectKept(path, errorBox());
    EXPECT_FALSE(form->isVisible()); // the user asked to quit; the window still closes
}

TEST_P(WindowWriteFaultTest, TextListButton)
{
    const QString settingsPath = scratch.filePath(QStringLiteral("set.ini"));
    testsupport::writeBytes(settingsPath, "[options]\r\nsave_dir=" + QFile::encodeName(folder) + "/\r\n");
    const QString path = target("mp3List.txt");
    openWindow(settingsPath);
    for (const core::MusicRow &row : rows())
        form->musicList().addRow(row);
    prepare(path);
    auto *button = form->findChild<QPushButton *>(QStringLiteral("musicTextButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    expectKept(path, errorBox());
    EXPECT_TRUE(ui.texts(QStringLiteral("information")).isEmpty()); // no confirmation
}

TEST_P(WindowWriteFaultTest, GenreBaseMenuCommand)
{
    const QString path = target("genrebd.txt");
    openWindow(scratch.filePath(QStringLiteral("set.ini")));
    for (const core::MusicRow &row : rows())
        form->musicList().addRow(row);
    ui.saveNames << path;
    prepare(path);
    auto *command = form->findChild<QAction *>(QStringLiteral("saveGenreBaseAction"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    expectKept(path, errorBox());
}

namespace {

// quelmoro-cli scan over a one-album collection, writing its files; under the size limit, and
// with a temporary folder of its own that must stay empty.
class CliWriteFaultTest : public WriteFaultTest {
protected:
    QString collection = scratch.filePath(QStringLiteral("collection"));
    QString temporary = scratch.filePath(QStringLiteral("tmp"));

    void SetUp() override
    {
        WriteFaultTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(temporary));
        ASSERT_TRUE(testsupport::makeMp3(QFile::encodeName(collection + QStringLiteral("/The Beatles/Abbey Road/01.mp3")).toStdString(),
                                      {.genre = QStringLiteral("Rock"), .comment = QStringLiteral("Country: UK")}));
    }

    Outcome scan(const QStringList &options)
    {
        // The limit is set in the tool alone, so that this process stays free to look afterwards.
        const bool limited = GetParam() == Fault::SizeLimit;
        limit.reset();
        const CliRun run = runCli(
            QStringList{"scan", "--settings", testsupport::settingsFile(scratch.filePath(QStringLiteral("set.ini"))),
                        "--min-limit", "-1"} + options
                + QStringList{collection},
            QStringLiteral("C.UTF-8"), [this, limited](QProcess &process) {
                QProcessEnvironment environment = process.processEnvironment();
                environment.insert(QStringLiteral("TMPDIR"), temporary);
                process.setProcessEnvironment(environment);
                process.setChildProcessModifier([limited] {
                    if (limited) {
                        std::signal(SIGXFSZ, SIG_IGN);
                        struct rlimit size {};
                        ::getrlimit(RLIMIT_FSIZE, &size);
                        size.rlim_cur = kSizeLimit;
                        ::setrlimit(RLIMIT_FSIZE, &size);
                    }
                });
            });
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        return {run.exitCode == 1, run.err};
    }
};

} // namespace

TEST_P(CliWriteFaultTest, EveryFileOption)
{
    const struct {
        const char *option;
        const char *name;
        bool inTemporaryFolder; // the message names the temporary folder (see the Workbook test)
    } cases[] = {
        {"--txt", "list.txt", false},
        {"--html", "list.htm", false},
        {"--xlsx", "list.xlsx", GetParam() == Fault::SizeLimit},
        {"--save-genre-base", "genrebd.txt", false},
        {"--save-country-base", "countrybd.txt", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        const QString path = target(c.name);
        prepare(path);
        const Outcome outcome = scan({QString::fromLatin1(c.option), path});
        expectKept(path, outcome, true, c.inTemporaryFolder ? temporary : QString());
        EXPECT_EQ(outcome.text.count(u'\n'), 1) << "one line: " << outcome.text.toStdString();
        EXPECT_TRUE(QDir(temporary).isEmpty());
        QFile::remove(path);
        QFile::remove(disk.filePath(QStringLiteral("filler")));
    }
}

// The workbook is rendered in the temporary folder before the target is written: when that folder
// is full (here on the full disk) or cannot be used (with the size limit: a folder that does not
// exist), the one line names it and says why, libxlsxwriter adds no lines of its own, and the
// target keeps its bytes.
TEST_P(CliWriteFaultTest, WorkbookWhoseTemporaryFolderCannotBeUsed)
{
    const QString path = scratch.filePath(QStringLiteral("list.xlsx"));
    testsupport::writeBytes(path, oldBytes);
    QString reason;
    if (GetParam() == Fault::FullDisk) {
        temporary = disk.path();
        fillDisk();
        reason = QStringLiteral("нет места на диске");
    } else {
        temporary = scratch.filePath(QStringLiteral("missing"));
        reason = QStringLiteral("нет такого файла или папки");
    }
    const Outcome outcome = scan({QStringLiteral("--xlsx"), path});
    EXPECT_EQ(outcome.text, QStringLiteral("quelmoro-cli: Не удаётся записать книгу во временную папку: %1: %2\n")
                                .arg(QDir::toNativeSeparators(temporary), reason));
    EXPECT_EQ(testsupport::readBytes(path).toStdString(), oldBytes.toStdString());
    if (GetParam() == Fault::FullDisk) {
        EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("filler")});
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaultTest, ::testing::Values(Fault::FullDisk, Fault::SizeLimit), paramName);
INSTANTIATE_TEST_SUITE_P(Faults, WindowWriteFaultTest, ::testing::Values(Fault::FullDisk, Fault::SizeLimit), paramName);
INSTANTIATE_TEST_SUITE_P(Faults, CliWriteFaultTest, ::testing::Values(Fault::FullDisk, Fault::SizeLimit), paramName);
