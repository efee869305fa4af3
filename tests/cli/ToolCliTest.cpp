// The kit every command of quelmoro-cli shares: the documentation of its options, its error line,
// its handling of the unexpected, and its checked standard output.

#include "cli/Commands.h"
#include "cli/Failure.h"
#include "cli/Output.h"
#include "core/Errors.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/ScanTree.h"
#include "tests/support/CliRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <csignal>
#include <cstdio>
#include <chrono>
#include <thread>

#include <pthread.h>
#include <sys/time.h>
#include <stdexcept>

#include <sys/resource.h>

using testsupport::CliRun;
using testsupport::runCli;

namespace {

// The long option names a text mentions.
QSet<QString> optionsIn(const QString &text)
{
    QSet<QString> found;
    // The lookbehind keeps out dashes that follow a word character or another dash, so "a--b" and
    // "---x" give nothing. A match ends at the first character that is neither a lower-case letter
    // nor a dash: "--jobs=4" gives "--jobs".
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    for (const QRegularExpressionMatch &match : option.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// The names a command accepts, dashes included, since they are compared with what optionsIn()
// finds. "--help" is put in by hand, and an option with a negated form adds both names.
QSet<QString> optionsOf(const cli::Command &command)
{
    QSet<QString> names{QStringLiteral("--help")};
    for (const cli::Option &option : command.options) {
        names.insert(QLatin1String(option.name));
        if (option.negation)
            names.insert(QLatin1String(option.negation));
    }
    return names;
}

// The manual page as a reader sees its words: hyphens unescaped, font changes dropped.
QString manualPage()
{
    QFile file(QStringLiteral(QUELMORO_SOURCE_DIR "/cli/quelmoro-cli.1"));
    // ASSERT_TRUE needs a function returning void, so a page that cannot be opened only records a
    // failure here; the empty text then stops the caller at its check for a section.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // roff writes a literal hyphen as "\-" and has "\&" as a character of no width, so "\-\-json"
    // has to become "--json" before the option pattern can see it.
    text.replace(QLatin1String("\\-"), QLatin1String("-")).replace(QLatin1String("\\&"), QString());
    // Left in place, the "B" of "\fB--json" would be a word character right before the dashes, and
    // the lookbehind in optionsIn() would reject the option.
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return text;
}

// The part of the page under ".SS name", up to the next subsection or section.
QString manualSection(const QString &page, const char *command)
{
    const QRegularExpression heading(QStringLiteral("^\\.SS %1\\b").arg(QLatin1String(command)),
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch start = heading.match(page);
    if (!start.hasMatch())
        return {};
    // The search starts behind the heading, or it would find the heading itself. With the heading
    // at 100 and the next at 340 the section is 240 characters; with none after it, -1 makes mid()
    // take the rest of the page.
    const qsizetype end = page.indexOf(QRegularExpression(QStringLiteral("^\\.S[SH] "), QRegularExpression::MultilineOption),
                                       start.capturedEnd());
    return page.mid(start.capturedStart(), end < 0 ? -1 : end - start.capturedStart());
}

} // namespace

// The command table linked into the test is the reference, and the names are compared both ways:
// each option must be mentioned in the help and in the command's section, and each mentioned name
// must be an option. Quoting an option that only another command takes therefore fails too.
TEST(CliOptions, EveryOptionIsInTheHelpAndTheManualPageAndNothingElse)
{
    const QString page = manualPage();
    for (const cli::Command *command : cli::allCommands()) {
        SCOPED_TRACE(command->name);
        const QSet<QString> options = optionsOf(*command);
        const CliRun help = runCli({QLatin1String(command->name), QStringLiteral("--help")});
        ASSERT_EQ(help.exitCode, 0);
        const QString section = manualSection(page, command->name);
        ASSERT_FALSE(section.isEmpty()) << "no .SS " << command->name;
        for (const QString &option : options) {
            EXPECT_TRUE(optionsIn(help.text()).contains(option)) << "help lacks " << option.toStdString();
            EXPECT_TRUE(optionsIn(section).contains(option)) << "manual page lacks " << option.toStdString();
        }
        // Nor do they name an option the command does not take.
        for (const QString &named : optionsIn(help.text()) + optionsIn(section))
            EXPECT_TRUE(options.contains(named)) << named.toStdString() << " is not an option of the command";
    }
}

// The library's error keeps what failed, the file and the reason apart: the window shows them as
// one sentence, the tool as its line, whatever quotes and colons a name or a reason holds.
TEST(CliFailureLine, TheLibrarysErrorIsLaidOutPartForPart)
{
    using core::CommandError;
    // The sentence quotes the file and puts a colon before the reason, while the line joins the
    // parts with colons and no quotes. ReasonAfter::Space drops the colon from the sentence only.
    // A part left out takes its separator with it. In the last case the line break stays in the
    // sentence but is written as "\n" in the line, which must remain a single one.
    const struct {
        CommandError error;
        QString sentence;
        QString line;
    } cases[] = {
        {CommandError("Не удаётся записать файл", "/x/a b.txt"), "Не удаётся записать файл \"/x/a b.txt\"",
         "quelmoro-cli: Не удаётся записать файл: /x/a b.txt"},
        {CommandError("Не удаётся записать книгу", "/x/c.xlsx", "слишком много ячеек (9)"),
         "Не удаётся записать книгу \"/x/c.xlsx\": слишком много ячеек (9)",
         "quelmoro-cli: Не удаётся записать книгу: /x/c.xlsx: слишком много ячеек (9)"},
        {CommandError("Не удаётся записать файл", "/x/\"q\": a.txt", "нет места на диске"),
         "Не удаётся записать файл \"/x/\"q\": a.txt\": нет места на диске",
         "quelmoro-cli: Не удаётся записать файл: /x/\"q\": a.txt: нет места на диске"},
        {CommandError("Не удаётся назвать лист", "a", "знак \"/\" недопустим"),
         "Не удаётся назвать лист \"a\": знак \"/\" недопустим",
         "quelmoro-cli: Не удаётся назвать лист: a: знак \"/\" недопустим"},
        {CommandError("В шаблоне", "/t/mp3blank.htm", "нет метки ##ТАБЛИЦА##: страница не создана",
                      CommandError::ReasonAfter::Space),
         "В шаблоне \"/t/mp3blank.htm\" нет метки ##ТАБЛИЦА##: страница не создана",
         "quelmoro-cli: В шаблоне: /t/mp3blank.htm: нет метки ##ТАБЛИЦА##: страница не создана"},
        {CommandError("Ошибка электронной таблицы", {}, "нет листа"), "Ошибка электронной таблицы: нет листа",
         "quelmoro-cli: Ошибка электронной таблицы: нет листа"},
        {CommandError("Диск \"D\" пропал"), "Диск \"D\" пропал", "quelmoro-cli: Диск \"D\" пропал"},
        {CommandError("Не удаётся прочитать файл", "/x/a\nb"), "Не удаётся прочитать файл \"/x/a\nb\"",
         "quelmoro-cli: Не удаётся прочитать файл: /x/a\\nb"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.message(), c.sentence);
        EXPECT_EQ(QString::fromStdString(c.error.what()), c.sentence);
        EXPECT_EQ(cli::failureLine(cli::failureOf(c.error)), c.line) << c.sentence.toStdString();
    }
}

namespace {

// What `body` prints on standard error through the one error path, and its status.
std::pair<int, QString> reported(const std::function<int()> &body)
{
    std::FILE *capture = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    // The body's exceptions have to be caught inside this call: descriptor 2 is put back by the
    // plain statements after it.
    const int status = cli::reportingFailures(body);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its file offset with the capture, so after the writes it
    // stands at the end of the text.
    std::rewind(capture);
    QByteArray text;
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, capture)) > 0)
        text.append(buffer, qsizetype(got));
    std::fclose(capture);
    return {status, QString::fromUtf8(text)};
}

} // namespace

TEST(CliFailureLine, AnythingThrownIsOneLineAndStatusOne)
{
    // A returned status passes through with nothing printed, as 130 does. The throwing cases go
    // from the tool's own failure through library and standard exceptions to a bare int, which has
    // no text to add. Their lambdas state "-> int" because a body that only throws would be
    // deduced as void.
    const struct {
        std::function<int()> body;
        int status;
        QString err;
    } cases[] = {
        {[] { return 130; }, 130, ""},
        {[]() -> int { throw cli::CommandFailure{"Не удаётся открыть папку", "/x", "не папка"}; }, 1,
         "quelmoro-cli: Не удаётся открыть папку: /x: не папка\n"},
        {[]() -> int { core::throwCannotRead("/b"); }, 1,
         "quelmoro-cli: Не удаётся прочитать файл: /b\n"},
        {[]() -> int { throw std::out_of_range("vector::at"); }, 1, "quelmoro-cli: Внутренняя ошибка: vector::at\n"},
        {[]() -> int { throw std::bad_alloc(); }, 1, "quelmoro-cli: Недостаточно памяти\n"},
        {[]() -> int { throw 42; }, 1, "quelmoro-cli: Внутренняя ошибка\n"},
    };
    for (const auto &c : cases) {
        const auto [status, err] = reported(c.body);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err, c.err);
    }
}

namespace {

// Does nothing on purpose: having a handler makes the signal interrupt a blocked call, whereas the
// default action would end the process and an ignored signal would interrupt nothing.
void onAlarm(int) {}

} // namespace

// The one writer behind both streams: a slow reader and signals cut a big result into short writes
// and interrupted ones, and every byte still arrives in order; a reader that went away is a
// failure with its reason, not a loop.
TEST(CliWriter, WritesEverythingThroughShortAndInterruptedWritesAndReportsAClosedReader)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // One mebibyte is far more than a Linux pipe holds by default, so the writer has to block. The
    // repeating alphabet makes a lost piece show: 1000 bytes, for instance, are not a whole number
    // of 26-letter rounds.
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    std::string received;
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    std::thread reader([&] {
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr); // the writer's thread takes every alarm
        char buffer[1000];
        ssize_t got;
        // At most 1000 bytes per 100 microseconds means over 1000 reads and at least 0.1 seconds,
        // time for some 50 alarms at the 2 ms interval set below. The loop ends when the write end
        // is closed.
        while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) {
            received.append(buffer, size_t(got));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // No SA_RESTART: a blocked write returns early, short or with EINTR.
    struct sigaction action {}, previousAction {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &previousAction);
    struct itimerval every {{0, 2000}, {0, 2000}}, stopped {};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    // The timer is stopped after this and before the old handler returns, as a late alarm would
    // otherwise meet the earlier disposition, by default the end of the process.
    const bool written = cli::writeAll(ends[1], bytes);
    ::setitimer(ITIMER_REAL, &stopped, nullptr);
    ::sigaction(SIGALRM, &previousAction, nullptr);
    ::close(ends[1]);
    // The reader leaves its loop at end of file, so the write end is closed before the join; its
    // buffer of received bytes may be examined only once the thread is done.
    reader.join();
    ::close(ends[0]);
    EXPECT_TRUE(written);
    EXPECT_TRUE(received == bytes) << received.size() << " bytes of " << bytes.size();

    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // With the default action SIGPIPE would kill the test process at the write; ignored, it lets
    // the write return EPIPE. errno is cleared first, so the value checked comes from this call.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    errno = 0;
    EXPECT_FALSE(cli::writeAll(ends[1], "x"));
    EXPECT_EQ(errno, EPIPE);
    std::signal(SIGPIPE, previous);
    ::close(ends[1]);
}

// Every command's result, and a help text, written where standard output cannot take it.
class CliStandardOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.file("G/A/a.bin", 3 * testsupport::kMB);
        tree.file("clips/notes.txt", 6, "hello\n");
        tree.file("x.wma", 200, QByteArray(200, 'x'));
        tree.file("set.ini", 0);
    }
    QString path(const char *relative) const { return QString::fromStdString(tree.path(relative).native()); }
    std::vector<QStringList> commands() const
    {
        return {
            {"scan", "--settings", path("set.ini"), "--min-limit", "1", path("")},
            {"scan", "--json", "--settings", path("set.ini"), "--min-limit", "1", path("")},
            {"video", "--settings", path("set.ini"), path("clips")},
            {"video", "--json", "--settings", path("set.ini"), path("clips")},
            {"tags", path("x.wma")},
            {"tags", "--json", path("x.wma")},
            {"scan", "--help"},
            {"--help"},
        };
    }
    testsupport::Tree tree;
};

TEST_F(CliStandardOutput, AFullDeviceOrASizeLimitIsStatusOneAndOneLine)
{
    const std::string limited = tree.path("out.txt").native();
    const struct {
        const char *name;
        // Run in the child, so that the redirected output, the ignored signal and the size limit
        // do not touch the test process.
        std::function<void()> inChild;
        QString reason;
    } targets[] = {
        {"/dev/full",
         [] {
             const int fd = ::open("/dev/full", O_WRONLY);
             ::dup2(fd, STDOUT_FILENO);
         },
         "нет места на диске"},
        // As `ulimit -f` with SIGXFSZ ignored: the write past the limit fails with EFBIG.
        {"a file under a size limit",
         [&limited] {
             const int fd = ::open(limited.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ::dup2(fd, STDOUT_FILENO);
             ::signal(SIGXFSZ, SIG_IGN);
             // The limit is 10 bytes, and each command line has more than that to print: a first
             // write may be cut short at 10, and the next one then fails.
             const struct rlimit limit{10, 10};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         "превышен допустимый размер файла"},
    };
    for (const auto &target : targets) {
        for (const QStringList &arguments : commands()) {
            SCOPED_TRACE(std::string(target.name) + ": " + arguments.join(u' ').toStdString());
            const clitest::Ended run = clitest::runWith(arguments, target.inChild);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "quelmoro-cli: Не удаётся записать результат: стандартный вывод: " + target.reason + "\n");
        }
    }
}

TEST_F(CliStandardOutput, AClosedPipeEndsQuietly)
{
    for (const bool ignored : {false, true}) {
        for (const QStringList &arguments : commands()) {
            SCOPED_TRACE(arguments.join(u' ').toStdString() + (ignored ? " (SIGPIPE ignored)" : ""));
            // The child closes the only read end before the tool writes, so the first write meets
            // a pipe without a reader. An ignored signal stays ignored across exec, which carries
            // the second case into the tool.
            const clitest::Ended run = clitest::runWith(arguments, [ignored] {
                int pipe[2];
                // 126 differs from the status 1 expected below, so a failed set-up cannot pass for
                // the result.
                if (::pipe(pipe) != 0)
                    ::_exit(126);
                ::close(pipe[0]);
                ::dup2(pipe[1], STDOUT_FILENO);
                if (ignored)
                    ::signal(SIGPIPE, SIG_IGN);
            });
            // As any tool in a pipeline whose reader has gone: the signal, or with it ignored a
            // failure status; never a message.
            if (ignored)
                EXPECT_EQ(run.exitCode, 1);
            else
                EXPECT_EQ(run.signal, SIGPIPE);
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST_F(CliStandardOutput, JsonLinesOfEveryCommandParseLineByLine)
{
    for (const QStringList &arguments : commands()) {
        if (!arguments.contains(QStringLiteral("--json")))
            continue;
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess shell;
        // The word "bash" after the script becomes $0, and the program with its arguments becomes
        // "$@", so no path needs quoting. pipefail lets a failure of the tool reach the shell's
        // status even if Python succeeds. Python stops with an error on a line that is not JSON
        // and otherwise prints the number of lines.
        shell.start(QStringLiteral("bash"),
                    QStringList{"-c",
                                "set -o pipefail; \"$@\" | " QUELMORO_PYTHON3 " -c 'import sys, json; "
                                "print(len([json.loads(l) for l in sys.stdin]))'",
                                "bash", testsupport::cliProgram()} +
                        arguments);
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        // Each of these commands has one thing to report in this tree, hence one line.
        EXPECT_EQ(shell.readAllStandardOutput(), "1\n");
    }
}
