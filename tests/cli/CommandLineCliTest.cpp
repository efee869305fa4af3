// Every command of quelmoro-cli driven with good, bad and missing options: the exit status,
// the lines on standard error and what reaches standard output.

#include "core/Errors.h"
#include "settings/SettingsFile.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ScanTree.h"
#include "tests/support/CliRun.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>

using testsupport::kMB;
using testsupport::CliRun;
using testsupport::runCli;

namespace {

// StartsWith is for long output, such as help texts, of which a case gives just the beginning.
enum class Out { Exact, StartsWith };

struct Case {
    QStringList arguments; // ROOT, DIR, WMA and INI stand for the fixture's paths
    // 0 is success, 1 a failure while working, 2 misuse of the command line. Success may still
    // come with a line on standard error, as when albums are skipped for their size.
    int exitCode;
    QString error;         // the first line on standard error; empty: nothing on standard error
    // Left out, it demands an empty standard output, since the match is then Exact: a misuse case
    // thereby also checks that no rows were printed.
    QString out = {};
    Out match = Out::Exact;
};

class CommandLine : public ::testing::Test {
protected:
    // Runs once for the whole suite; the tests share this tree and its settings files, so a test
    // must not change what another one reads.
    static void SetUpTestSuite()
    {
        fixture = new Fixture;
        ASSERT_TRUE(testsupport::makeMp3(fixture->tree.path("g/a/01.mp3"),
                                      {.artist = "Artist", .album = "Album", .year = "2004"}));
        // Brings the album to the 3,0 MB that the expected rows show and that the --min-limit
        // cases are built around.
        fixture->tree.file("g/a/pad.bin", 3 * kMB);
        fixture->tree.file("clips/notes.txt", 6, "hello\n");
        // The leading dash is the point of the name: it looks like an option unless "--" comes
        // before it.
        fixture->tree.file("-x.wma", 200, QByteArray(200, 'x'));
        // Everything set.ini can switch on is on, for the --no- switches to switch off.
        settings::SettingsFile settings(fixture->settingsOn());
        settings.writeString("options", "min_limit", "1");
        settings.writeString("options", "yearInColumn", "1");
        settings.writeString("options", "albumuppercase", "1");
        settings.writeString("options", "artistFromID3", "1");
        // The limit is set here as well, because the default of 10 MB would leave the 3 MB album
        // out of every listing.
        settings::SettingsFile(fixture->settingsOff()).writeString("options", "min_limit", "1");
    }
    static void TearDownTestSuite() { delete fixture; }

    struct Fixture {
        testsupport::Tree tree;
        QString path(const char *relative) const { return QString::fromStdString(tree.path(relative).native()); }
        QString settingsOn() const { return path("on.ini"); }
        QString settingsOff() const { return path("off.ini"); }
    };
    // Static because SetUpTestSuite, expand() and check() are static and use it without a test
    // object. It is null until SetUpTestSuite has run.
    static inline Fixture *fixture = nullptr;

    // Replaces four placeholders, ROOT, DIR, ON.INI and OFF.INI, wherever they occur in a text, so
    // "--settings=OFF.INI" and "ROOT/g/a/01.mp3" work too. They are replaced one after another and
    // case matters: a new placeholder must not be part of another one or of the plain text of a
    // case.
    static QStringList expand(const QStringList &arguments)
    {
        QStringList expanded;
        for (const QString &argument : arguments) {
            QString text = argument;
            text.replace(QLatin1String("ROOT"), fixture->path("g/..")) // the root of the tree
                .replace(QLatin1String("DIR"), fixture->path("clips"))
                .replace(QLatin1String("ON.INI"), fixture->settingsOn())
                .replace(QLatin1String("OFF.INI"), fixture->settingsOff());
            expanded << text;
        }
        return expanded;
    }

    // Runs the tool once and compares exit status, standard error and standard output. It expands
    // the arguments and the expected output itself but takes the error as it stands, so a case
    // whose error holds a placeholder must have it expanded by the caller. A failed ASSERT ends
    // this case only; the caller's loop goes on.
    static void check(const Case &c)
    {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun run = runCli(expand(c.arguments), QStringLiteral("ru_RU.UTF-8"), [](QProcess &process) {
            // Relative names in the cases, such as "clips/notes.txt" and "-x.wma", are found from
            // the root of the tree.
            process.setWorkingDirectory(QString::fromStdString(fixture->tree.root().native()));
        });
        EXPECT_EQ(run.exitCode, c.exitCode);
        const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
        if (c.error.isEmpty()) {
            // Compares the raw text, not the split lines, from which a stray blank line would have
            // vanished.
            EXPECT_EQ(run.err, "");
        } else {
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.first(), c.error);
            // A failure is one line; misuse is one line and the command's usage line.
            if (c.exitCode == 2) {
                // Must stop the case here when the count is wrong, since lines[1] is read next.
                ASSERT_EQ(lines.size(), 2) << run.err.toStdString();
                EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Использование: quelmoro-cli ")));
            } else {
                EXPECT_EQ(lines.size(), 1) << run.err.toStdString();
            }
        }
        if (c.match == Out::Exact)
            EXPECT_EQ(run.text(), expand({c.out}).first());
        else
            EXPECT_TRUE(run.text().startsWith(expand({c.out}).first())) << run.text().toStdString();
    }
};

const char kUsageScan[] = "Использование: quelmoro-cli scan [ПАРАМЕТР]... КОРЕНЬ\n";
// The folder names g and a joined by the default separator, then the cells, with tabs between. The
// size has the decimal comma here, while size_mb in the JSON case has a point.
const QString kPlainRow = QStringLiteral("g  \\  a\t3,0\t192\t-\t-\t-\n");

} // namespace

TEST_F(CommandLine, Scan)
{
    const Case cases[] = {
        {{"scan", "--settings", "OFF.INI", "ROOT"}, 0, "", kPlainRow},
        {{"scan", "--settings=OFF.INI", "--min-limit=2", "ROOT"}, 0, "", kPlainRow},
        {{"scan", "--settings=OFF.INI", "--min-limit", "3", "ROOT"}, 0, "quelmoro-cli: альбомов не больше 3 МБ пропущено: 1", ""},
        {{"scan", "--settings=OFF.INI", "--separator=", "ROOT"}, 0, "", "ga\t3,0\t192\t-\t-\t-\n"},
        {{"scan", "--settings=OFF.INI", "--", "ROOT"}, 0, "", kPlainRow},
        {{"scan", "--settings=OFF.INI", "--json", "ROOT"}, 0, "",
         "{\"name\": \"g  \\\\  a\", \"cells\": [\"3,0\", \"192\", \"-\", \"-\", \"-\"], \"size_mb\": 3.0, "
         "\"format\": \"mp3\", \"bitrate\": 192, \"genre\": null, \"country\": null, \"year\": null}\n"},
        // set.ini switches on what the command line does not switch off.
        {{"scan", "--settings=ON.INI", "ROOT"}, 0, "", "Artist  \\  Album\t3,0\t192\t-\t-\t-\t2004\n"},
        {{"scan", "--settings=ON.INI", "--no-artist-album", "ROOT"}, 0, "", "G  \\  a\t3,0\t192\t-\t-\t-\t2004\n"},
        {{"scan", "--settings=ON.INI", "--no-artist-album", "--no-upper", "--no-year", "ROOT"}, 0, "", kPlainRow},
        {{"scan", "--settings=OFF.INI", "--year", "--upper", "ROOT"}, 0, "", "G  \\  a\t3,0\t192\t-\t-\t-\t2004\n"},
        {{"scan", "--settings=OFF.INI", "--year", "--no-year", "ROOT"}, 0, "", kPlainRow}, // the last one holds
        {{"scan", "--help"}, 0, "", kUsageScan, Out::StartsWith},
        {{"scan", "-h"}, 0, "", kUsageScan, Out::StartsWith},
        {{"scan", "ROOT", "--help"}, 0, "", kUsageScan, Out::StartsWith},
        {{"scan"}, 2, "quelmoro-cli: scan: не хватает аргумента КОРЕНЬ"},
        {{"scan", "--bogus", "ROOT"}, 2, "quelmoro-cli: scan: --bogus: неизвестный параметр"},
        {{"scan", "--bogus=1", "ROOT"}, 2, "quelmoro-cli: scan: --bogus: неизвестный параметр"},
        {{"scan", "-x", "ROOT"}, 2, "quelmoro-cli: scan: -x: неизвестный параметр"},
        {{"scan", "--no-json", "ROOT"}, 2, "quelmoro-cli: scan: --no-json: неизвестный параметр"},
        {{"scan", "ROOT", "--min-limit"}, 2, "quelmoro-cli: scan: --min-limit: нужно значение N"},
        {{"scan", "ROOT", "--settings"}, 2, "quelmoro-cli: scan: --settings: нужно значение ФАЙЛ"},
        {{"scan", "--min-limit=ten", "ROOT"}, 2, "quelmoro-cli: scan: --min-limit 'ten': нужно целое число"},
        {{"scan", "--fill-genre", "some", "ROOT"}, 2, "quelmoro-cli: scan: --fill-genre 'some': нужно unfilled или all"},
        {{"scan", "--txt=", "ROOT"}, 2, "quelmoro-cli: scan: --txt '': пустое имя файла"},
        {{"scan", "--json=1", "ROOT"}, 2, "quelmoro-cli: scan: --json=1: параметр не принимает значения"},
        {{"scan", "--no-year=0", "ROOT"}, 2, "quelmoro-cli: scan: --no-year=0: параметр не принимает значения"},
        {{"scan", "ROOT", "ROOT"}, 2, "quelmoro-cli: scan: ROOT: лишний аргумент"},
        {{"scan", "--settings=OFF.INI", "ROOT/none"}, 1,
         "quelmoro-cli: Не удаётся прочитать папку: ROOT/none: нет такого файла или папки"},
        {{"scan", "--settings=OFF.INI", "ROOT/g/a/01.mp3"}, 1, "quelmoro-cli: Не удаётся прочитать папку: ROOT/g/a/01.mp3: не папка"},
    };
    // The messages quote the paths the tool was given, so ROOT in an expected error has to become
    // the real path before check() compares it.
    for (const Case &c : cases)
        check(Case{c.arguments, c.exitCode, expand({c.error}).first(), c.out, c.match});
}

TEST_F(CommandLine, Video)
{
    // A text file is listed all the same: its 6 bytes show as size 1, the picture size as 0x0, and
    // the cells for duration and codec stay empty. In JSON the unknown values are null, although
    // the cells keep their texts.
    const QString row = QStringLiteral("notes.txt\t1\t0x0\t\t\n");
    const Case cases[] = {
        {{"video", "--settings", "OFF.INI", "DIR"}, 0, "", row},
        {{"video", "--settings=OFF.INI", "--", "DIR"}, 0, "", row},
        {{"video", "--json", "DIR"}, 0, "", "{\"name\": \"notes.txt\", \"cells\": [\"1\", \"0x0\", \"\", \"\"], \"size_mb\": 1, "
         "\"width\": null, \"height\": null, \"duration_s\": null, \"codec\": null}\n"},
        {{"video", "--help"}, 0, "", "Использование: quelmoro-cli video [ПАРАМЕТР]... ПАПКА\n", Out::StartsWith},
        {{"video"}, 2, "quelmoro-cli: video: не хватает аргумента ПАПКА"},
        {{"video", "--bogus", "DIR"}, 2, "quelmoro-cli: video: --bogus: неизвестный параметр"},
        {{"video", "--year", "DIR"}, 2, "quelmoro-cli: video: --year: неизвестный параметр"},
        {{"video", "DIR", "--txt"}, 2, "quelmoro-cli: video: --txt: нужно значение ФАЙЛ"},
        {{"video", "--xlsx=", "DIR"}, 2, "quelmoro-cli: video: --xlsx '': пустое имя файла"},
        {{"video", "--json=yes", "DIR"}, 2, "quelmoro-cli: video: --json=yes: параметр не принимает значения"},
        {{"video", "DIR", "DIR"}, 2, "quelmoro-cli: video: DIR: лишний аргумент"},
        {{"video", "DIR/none"}, 1, "quelmoro-cli: Не удаётся открыть папку: DIR/none: нет такого файла или папки"},
    };
    for (const Case &c : cases)
        check(Case{c.arguments, c.exitCode, expand({c.error}).first(), c.out, c.match});
}

// A settings file that is not there is a misspelt name, not a wish for the defaults: misuse that
// names it, and nothing is read or written (the file is not made either). An empty file is a
// settings file with every key at its default (min_limit 10 leaves the 3 MB album out).
TEST_F(CommandLine, SettingsFileMustBeThere)
{
    // A folder apart from the shared tree, empty at the start, so that whatever a refused run
    // creates stands out.
    QTemporaryDir out;
    const QString missing = out.filePath(QStringLiteral("нет.ini"));
    const QString list = out.filePath(QStringLiteral("list.txt"));
    const QString empty = testsupport::settingsFile(fixture->path("empty.ini"));
    const QString notThere = QStringLiteral("': ") + core::systemErrorText(ENOENT);
    // The reason given depends on what is wrong with the path: ENOENT for a missing file or
    // folder, ENOTDIR where 01.mp3 stands in the place of a folder, EISDIR where the name is a
    // folder itself. An empty name has a message of its own. The option's place before or after
    // --txt makes no difference.
    const Case cases[] = {
        {{"scan", "--settings", missing, "--txt", list, "ROOT"}, 2,
         "quelmoro-cli: scan: --settings '" + missing + notThere},
        {{"scan", "--txt=" + list, "--settings=" + missing, "ROOT"}, 2,
         "quelmoro-cli: scan: --settings '" + missing + notThere},
        // The last one given is the one read, and it must be there.
        {{"scan", "--settings", "OFF.INI", "--settings", missing, "--txt", list, "ROOT"}, 2,
         "quelmoro-cli: scan: --settings '" + missing + notThere},
        {{"scan", "--settings", out.filePath(QStringLiteral("no/set.ini")), "--txt", list, "ROOT"}, 2,
         "quelmoro-cli: scan: --settings '" + out.filePath(QStringLiteral("no/set.ini")) + notThere},
        {{"scan", "--settings", "ROOT/g/a/01.mp3/set.ini", "--txt", list, "ROOT"}, 2,
         "quelmoro-cli: scan: --settings 'ROOT/g/a/01.mp3/set.ini': " + core::systemErrorText(ENOTDIR)},
        {{"scan", "--settings", out.path(), "--txt", list, "ROOT"}, 2,
         "quelmoro-cli: scan: --settings '" + out.path() + "': " + core::systemErrorText(EISDIR)},
        {{"scan", "--settings=", "ROOT"}, 2, "quelmoro-cli: scan: --settings '': пустое имя файла"},
        {{"video", "--settings", missing, "--txt", list, "DIR"}, 2,
         "quelmoro-cli: video: --settings '" + missing + notThere},
        {{"scan", "--settings", empty, "ROOT"}, 0, "quelmoro-cli: альбомов не больше 10 МБ пропущено: 1", ""},
        {{"video", "--settings", empty, "DIR"}, 0, "", "notes.txt\t1\t0x0\t\t\n"},
    };
    for (const Case &c : cases) {
        check(Case{c.arguments, c.exitCode, expand({c.error}).first(), c.out, c.match});
        // Checked after each case, so the one that made a file is known. Neither list.txt nor the
        // missing settings file may appear, and Hidden brings files with a leading dot into the
        // check.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    // Reading the defaults from an empty file must not write them into it.
    EXPECT_EQ(testsupport::readBytes(empty), QByteArray());
}

TEST_F(CommandLine, Tags)
{
    // Unlike misuse, a file that cannot be read still gets its block on standard output, with "ok:
    // false", next to the error and exit status 1. The format is told by the extension: none.ogg
    // is "ogg" though it does not exist, and the 200 bytes of x in -x.wma pass as "wma". An
    // unknown option comes first: "--bogus a.mp3" ends with 2, without a word about the file.
    const Case cases[] = {
        // After "--" a name may start with a dash.
        {{"tags", "--", "-x.wma"}, 0, "", "-x.wma\n  format: wma\n  ok: true\n", Out::StartsWith},
        {{"tags", "--json", "--", "-x.wma"}, 0, "", "{\"file\": \"-x.wma\", \"format\": \"wma\", \"ok\": true, ",
         Out::StartsWith},
        {{"tags", "--help"}, 0, "", "Использование: quelmoro-cli tags [ПАРАМЕТР]... ФАЙЛ...\n", Out::StartsWith},
        {{"tags"}, 2, "quelmoro-cli: tags: не хватает аргумента ФАЙЛ"},
        {{"tags", "--"}, 2, "quelmoro-cli: tags: не хватает аргумента ФАЙЛ"},
        {{"tags", "--bogus", "a.mp3"}, 2, "quelmoro-cli: tags: --bogus: неизвестный параметр"},
        {{"tags", "-x.wma"}, 2, "quelmoro-cli: tags: -x.wma: неизвестный параметр"},
        {{"tags", "none.ogg"}, 1, "quelmoro-cli: Не удаётся прочитать файл: none.ogg: нет такого файла или папки",
         "none.ogg\n  format: ogg\n  ok: false\n", Out::StartsWith},
        {{"tags", "clips/notes.txt"}, 1,
         "quelmoro-cli: Не удаётся прочитать файл: clips/notes.txt: формат не распознан по расширению (.mp3, .wma, .ogg, .flac, .m4a, .opus, .wv, .ape, .dsf)",
         "clips/notes.txt\n  format: unknown\n  ok: false\n"},
    };
    // No error text here holds a placeholder, so the cases go to check() unchanged.
    for (const Case &c : cases)
        check(c);
}

TEST_F(CommandLine, TheToolItself)
{
    // The first word is taken as the command unless it is one of the tool's own options, so
    // "--bogus" is reported as an unknown command, not as an unknown option. QUELMORO_VERSION must
    // be a string literal, as it is joined to its neighbours at compile time.
    const Case cases[] = {
        {{}, 2, "quelmoro-cli: не указана команда"},
        {{"frob"}, 2, "quelmoro-cli: frob: неизвестная команда"},
        {{"--bogus"}, 2, "quelmoro-cli: --bogus: неизвестная команда"},
        {{"--version"}, 0, "", "quelmoro-cli " QUELMORO_VERSION "\n"},
        {{"--help"}, 0, "", "Использование: quelmoro-cli КОМАНДА [ПАРАМЕТР]... АРГУМЕНТ...\n", Out::StartsWith},
        {{"-h"}, 0, "", "Использование: quelmoro-cli КОМАНДА [ПАРАМЕТР]... АРГУМЕНТ...\n", Out::StartsWith},
    };
    for (const Case &c : cases)
        check(c);
}
