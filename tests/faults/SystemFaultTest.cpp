// The system calls of the checked write failing one at a time: a rename refused (EBUSY: the target
// is a mount point), a sync and a close failing on a disk that reports EIO (tests/faults/FaultFs.c).
// Each writer reports the error with the file's name, the older file keeps every byte, and no
// temporary file is left. Then a set.ini that cannot be read: it is never written over. Last, both
// programs under a file size limit with SIGXFSZ at its default: the write fails, the program lives.

#include "app/MainWindow.h"
#include "base/SaveBase.h"
#include "core/FileRead.h"
#include "core/FileWrite.h"
#include "export/Spreadsheet.h"
#include "export/SpreadsheetFile.h"
#include "export/TextExport.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/CliRun.h"
#include "tests/support/Files.h"
#include "tests/support/Outcome.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/cli/CliProcess.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::caught;
using testsupport::CliRun;
using testsupport::Outcome;
using testsupport::runCli;

namespace {

// fault_fs over a folder of its own, mounted at another, for as long as the object lives. The
// mount is made here, where this program may mount (as root, or in its user namespace), and
// fault_fs is handed the FUSE device to answer on: a program it starts would lose the
// namespace's capabilities in exec.
class FaultFs {
public:
    explicit FaultFs(const char *fault)
    {
        if (!source_.isValid() || !point_.isValid()) {
            error_ = "no folders to mount";
            return;
        }
        const QByteArray source = QFile::encodeName(source_.path());
        const QByteArray point = QFile::encodeName(point_.path());
        const int device = ::open("/dev/fuse", O_RDWR); // inherited by fault_fs
        if (device < 0) {
            error_ = std::string("/dev/fuse: ") + std::strerror(errno);
            return;
        }
        const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id="
                                    + std::to_string(::geteuid()) + ",group_id=" + std::to_string(::getegid());
        if (::mount("fault_fs", point.constData(), "fuse.fault_fs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            error_ = std::string("mount -t fuse: ") + std::strerror(errno);
            ::close(device);
            return;
        }
        mounted_ = true;
        const std::string handed = "/dev/fd/" + std::to_string(device);
        server_ = ::fork();
        if (server_ == 0) {
            ::execl(QUELMORO_FAULT_FS, QUELMORO_FAULT_FS, source.constData(), handed.c_str(), fault,
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(device);
        // Answering once the root of the mount can be looked at.
        for (int i = 0; i < 1000; ++i) {
            struct stat root {};
            if (::stat(point.constData(), &root) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        error_ = "fault_fs does not answer";
        mounted_ = false;
    }
    ~FaultFs()
    {
        ::umount2(QFile::encodeName(point_.path()).constData(), MNT_DETACH);
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }
    FaultFs(const FaultFs &) = delete;
    FaultFs &operator=(const FaultFs &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &error() const { return error_; }
    // The folder through the mount, where the disk fails; the same folder as it is, where it does not.
    QString path() const { return point_.path(); }
    QString sourcePath() const { return source_.path(); }

private:
    QTemporaryDir source_;
    QTemporaryDir point_;
    pid_t server_ = -1;
    bool mounted_ = false;
    std::string error_;
};

// A file bind-mounted over itself: it reads and writes as before, but nothing may be renamed over it.
class MountedOverItself {
public:
    explicit MountedOverItself(const QString &file) : path_(QFile::encodeName(file))
    {
        mounted_ = ::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (!mounted_)
            error_ = std::string("mount --bind: ") + std::strerror(errno);
    }
    ~MountedOverItself()
    {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    MountedOverItself(const MountedOverItself &) = delete;
    MountedOverItself &operator=(const MountedOverItself &) = delete;
    bool mounted() const { return mounted_; }
    const std::string &error() const { return error_; }

private:
    QByteArray path_;
    bool mounted_ = false;
    std::string error_;
};

enum class Fault { RenameRefused, SyncFails, CloseFails };

const char *faultName(Fault fault)
{
    switch (fault) {
    case Fault::RenameRefused:
        return "RenameRefused";
    case Fault::SyncFails:
        return "SyncFails";
    case Fault::CloseFails:
        return "CloseFails";
    }
    return "?";
}

void PrintTo(Fault fault, std::ostream *out)
{
    *out << faultName(fault);
}

std::string paramName(const ::testing::TestParamInfo<Fault> &info)
{
    return faultName(info.param);
}

QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class SystemFaultTest : public ::testing::TestWithParam<Fault> {
protected:
    std::unique_ptr<FaultFs> disk;
    QTemporaryDir plain;    // the folder of the rename's fault
    QTemporaryDir scratch;  // what the command-line tool reads, and its temporary folder
    std::unique_ptr<MountedOverItself> busy;
    const QByteArray oldBytes = QByteArrayLiteral("the user's older file\r\nwith its own bytes\r\n");

    void SetUp() override
    {
        if (GetParam() == Fault::RenameRefused)
            return;
        disk = std::make_unique<FaultFs>(GetParam() == Fault::SyncFails ? "fsync" : "close");
        ASSERT_TRUE(disk->mounted()) << disk->error();
    }

    QString folder() const { return disk ? disk->path() : plain.path(); }
    QString target(const char *name) const { return folder() + u'/' + QString::fromUtf8(name); }

    int expectedError() const { return GetParam() == Fault::RenameRefused ? EBUSY : EIO; }

    // The older file in place, then the fault armed on it.
    void prepare(const QString &path)
    {
        ASSERT_TRUE(testsupport::writeBytes(path, oldBytes));
        if (GetParam() == Fault::RenameRefused) {
            busy = std::make_unique<MountedOverItself>(path);
            ASSERT_TRUE(busy->mounted()) << busy->error();
        }
    }

    // The failure named with the file and the system's reason, the older file as it was, nothing beside it.
    void expectKept(const QString &path, const Outcome &outcome)
    {
        busy.reset();
        EXPECT_TRUE(outcome.reported) << "no failure reported for " << path.toStdString();
        EXPECT_TRUE(outcome.text.contains(QDir::toNativeSeparators(path))) << outcome.text.toStdString();
        EXPECT_TRUE(outcome.text.contains(core::writeFailureReason(expectedError()))) << outcome.text.toStdString();
        EXPECT_EQ(testsupport::readBytes(path).toStdString(), oldBytes.toStdString());
        EXPECT_EQ(entriesOf(folder()), QStringList{QFileInfo(path).fileName()});
        QFile::remove(path);
    }

    static QVector<core::MusicRow> rows()
    {
        return {core::MusicRow{QStringLiteral("The Beatles  \\  Abbey Road"), {"50,0", "192", "Rock", "UK", "-"}},
                core::MusicRow{QStringLiteral("Кино  \\  Звезда по имени Солнце"), {"40,0", "256", "Рок", "СССР", "-"}}};
    }
};

} // namespace

TEST_P(SystemFaultTest, TextListBasesAndSettings)
{
    settings::SettingsFile scratchSettings(scratch.filePath(QStringLiteral("set.ini")));
    const struct {
        const char *name;
        std::function<void(const QString &)> write;
    } writers[] = {
        {"mp3List.txt",
         [&](const QString &path) { exports::writeMusicText(scratchSettings, rows(), false, QDate::currentDate(), path); }},
        {"genrebd.txt", [](const QString &path) { base::saveBase(rows(), base::Target::Genre, QStringLiteral("  \\  "), path); }},
        {"set.ini",
         [](const QString &path) { settings::SettingsFile(path).write(settings::kMusicRoot, QStringLiteral("/music/")); }},
    };
    for (const auto &writer : writers) {
        SCOPED_TRACE(writer.name);
        const QString path = target(writer.name);
        prepare(path);
        expectKept(path, caught([&] { writer.write(path); }));
    }
}

TEST_P(SystemFaultTest, EveryFileOptionOfTheCommandLineTool)
{
    const QString collection = scratch.filePath(QStringLiteral("collection"));
    const QString temporary = scratch.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    ASSERT_TRUE(testsupport::makeMp3(
        QFile::encodeName(collection + QStringLiteral("/The Beatles/Abbey Road/01.mp3")).toStdString(),
        {.genre = QStringLiteral("Rock"), .comment = QStringLiteral("Country: UK")}));
    const struct {
        const char *option;
        const char *name;
    } cases[] = {
        {"--txt", "list.txt"},
        {"--html", "list.htm"},
        {"--xlsx", "list.xlsx"},
        {"--save-genre-base", "genrebd.txt"},
        {"--save-country-base", "countrybd.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        const QString path = target(c.name);
        prepare(path);
        const CliRun run = runCli({"scan", "--settings", testsupport::settingsFile(scratch.filePath(QStringLiteral("set.ini"))), "--min-limit",
                                   "-1", QString::fromLatin1(c.option), path, collection},
                                  // The test's own locale, in which the reason is expected.
                                  QString::fromLatin1(std::setlocale(LC_MESSAGES, nullptr)), [&](QProcess &process) {
                                      QProcessEnvironment environment = process.processEnvironment();
                                      environment.insert(QStringLiteral("TMPDIR"), temporary);
                                      process.setProcessEnvironment(environment);
                                  });
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.text().startsWith("The Beatles  \\  Abbey Road\t")) << "the rows are printed first";
        expectKept(path, {run.exitCode == 1, run.err});
        EXPECT_TRUE(QDir(temporary).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SystemFaultTest,
                         ::testing::Values(Fault::RenameRefused, Fault::SyncFails, Fault::CloseFails), paramName);

namespace {

// set.ini on a disk that answers every read with EIO; its bytes stay readable beside the mount.
class UnreadableSettingsTest : public ::testing::Test {
protected:
    FaultFs disk{"read"};
    const QByteArray oldBytes = QByteArrayLiteral("[options]\r\nmusic_root=/music/old/\r\n[other]\r\nkey=kept\r\n");

    void SetUp() override
    {
        ASSERT_TRUE(disk.mounted()) << disk.error();
        ASSERT_TRUE(testsupport::writeBytes(disk.sourcePath() + QStringLiteral("/set.ini"), oldBytes));
    }
    QString iniPath() const { return disk.path() + QStringLiteral("/set.ini"); }
    void expectKept()
    {
        EXPECT_EQ(testsupport::readBytes(disk.sourcePath() + QStringLiteral("/set.ini")).toStdString(), oldBytes.toStdString());
        EXPECT_EQ(entriesOf(disk.sourcePath()), QStringList{"set.ini"});
    }
};

} // namespace

// A template or a base that the disk fails to read is reported, never taken as the part read.
TEST(ReadFault, AFileReadWholeIsReportedNamingIt)
{
    FaultFs disk{"read"};
    ASSERT_TRUE(disk.mounted()) << disk.error();
    ASSERT_TRUE(testsupport::writeBytes(disk.sourcePath() + QStringLiteral("/genrebd.txt"), "beatles=Rock\r\n"));
    const QString path = disk.path() + QStringLiteral("/genrebd.txt");
    const Outcome outcome = caught([&] { core::readFileWhole(path); });
    EXPECT_TRUE(outcome.reported);
    EXPECT_EQ(outcome.text, QStringLiteral("Не удаётся прочитать файл \"%1\"").arg(path));
}

// The workbook is rendered in the temporary folder and read back from there for the checked write:
// a read of it that fails is a failed write, with the older workbook kept and nothing left behind.
TEST(ReadFault, ARenderedWorkbookThatCannotBeReadBackIsAFailedWrite)
{
    FaultFs disk{"read:book.xlsx"};
    ASSERT_TRUE(disk.mounted()) << disk.error();
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("list.xlsx"));
    ASSERT_TRUE(testsupport::writeBytes(path, "older workbook"));
    const QByteArray previousTmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(disk.path()));
    const Outcome outcome = caught([&] {
        exports::Spreadsheet application(exports::saveWorkbookTo(path));
        application.addWorkbook(exports::xl::xlWBATWorksheet).worksheet(1).range("A1", "A1").setValue({{"x"}});
        application.setVisible(true);
    });
    qputenv("TMPDIR", previousTmpdir);
    EXPECT_TRUE(outcome.reported);
    EXPECT_EQ(outcome.text, QStringLiteral("Не удаётся записать файл \"%1\"").arg(path));
    EXPECT_EQ(testsupport::readBytes(path), "older workbook");
    EXPECT_EQ(entriesOf(target.path()), QStringList{"list.xlsx"});
    EXPECT_EQ(entriesOf(disk.sourcePath()), QStringList{});
}

// The rename is done when the folder's sync fails: the new bytes are in place and nothing is left
// beside them, but the write is not known to have reached the disk, so it is reported.
TEST(FolderSyncFault, IsReportedWithTheNewFileInPlace)
{
    FaultFs disk{"fsyncdir"};
    ASSERT_TRUE(disk.mounted()) << disk.error();
    const QString path = disk.path() + QStringLiteral("/genrebd.txt");
    ASSERT_TRUE(testsupport::writeBytes(path, "old=value\r\n"));
    const Outcome outcome = caught([&] { core::writeFileWhole(path, "new=value\r\n"); });
    EXPECT_TRUE(outcome.reported);
    EXPECT_EQ(outcome.text, QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(path, core::systemErrorText(EIO)));
    EXPECT_EQ(testsupport::readBytes(disk.sourcePath() + QStringLiteral("/genrebd.txt")), "new=value\r\n");
    EXPECT_EQ(entriesOf(disk.sourcePath()), QStringList{"genrebd.txt"});
}

TEST_F(UnreadableSettingsTest, SettingsFileRefusesToWriteOverWhatItCannotRead)
{
    settings::SettingsFile settings(iniPath());
    EXPECT_EQ(settings.unreadableReason(), core::systemErrorText(EIO));
    EXPECT_EQ(settings.read(settings::kMusicRoot), QString::fromUtf8(settings::kMusicRoot.defaultValue));
    const Outcome outcome = caught([&] { settings.write(settings::kMusicRoot, QStringLiteral("/music/new/")); });
    EXPECT_TRUE(outcome.reported);
    EXPECT_TRUE(outcome.text.contains(QDir::toNativeSeparators(iniPath()))) << outcome.text.toStdString();
    EXPECT_TRUE(outcome.text.contains(core::systemErrorText(EIO))) << outcome.text.toStdString();
    expectKept();
}

TEST_F(UnreadableSettingsTest, WindowSaysSoAtStartAndAtCloseAndKeepsTheFile)
{
    ScriptedUi ui;
    app::MainWindow form(iniPath());
    bringUp(form);
    QStringList boxes = ui.texts(QStringLiteral("critical"));
    ASSERT_EQ(boxes.size(), 1) << "said at start";
    EXPECT_TRUE(boxes.first().contains(QDir::toNativeSeparators(iniPath()))) << boxes.first().toStdString();
    EXPECT_TRUE(boxes.first().contains(core::systemErrorText(EIO))) << boxes.first().toStdString();

    form.close();
    EXPECT_FALSE(form.isVisible());
    boxes = ui.texts(QStringLiteral("critical"));
    ASSERT_EQ(boxes.size(), 2) << "said at close";
    EXPECT_TRUE(boxes.last().contains(QDir::toNativeSeparators(iniPath()))) << boxes.last().toStdString();
    expectKept();
}

namespace {

// In the child before the program starts: standard output to `file`, a file size limit of
// `limit` bytes, and SIGXFSZ as the system leaves it (stopping the process), not as this test
// program may have it.
void underSizeLimit(const QByteArray &file, rlim_t limit)
{
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
        ::_exit(126);
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit size {};
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
        ::_exit(126);
}

} // namespace

TEST(SizeLimitSignal, BothProgramsFailTheWriteInsteadOfBeingKilled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("collection/A Group With A Long Name/Album"))));
    const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("out.txt")));
    const QStringList scan{"scan", "--settings", testsupport::settingsFile(dir.filePath(QStringLiteral("set.ini"))),
                          "--min-limit", "-1"};
    const QString collection = dir.filePath(QStringLiteral("collection"));

    // Standard output redirected to a file, the row longer than the limit.
    clitest::Ended run = clitest::runWith(scan + QStringList{collection}, [&] { underSizeLimit(out, 8); });
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(core::systemErrorText(EFBIG))) << run.err.toStdString();

    // The workbook, far larger than the limit.
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    run = clitest::runWith(scan + QStringList{"--xlsx", workbook, collection}, [&] { underSizeLimit(out, 64); });
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(workbook));

    // The window's program, answering --version into a file.
    const QByteArray window = QFile::encodeName(QStringLiteral(QUELMORO_APP_DIR "/quelmoro"));
    const pid_t child = ::fork();
    if (child == 0) {
        underSizeLimit(out, 4);
        ::execl(window.constData(), window.constData(), "--version", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}
