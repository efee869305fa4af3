// The bases on real scanned trees: the round trip through the album scan, and quelmoro-cli scan
// with its base options, run as a program.

#include "base/AfterScan.h"
#include "base/FillBase.h"
#include "base/SaveBase.h"
#include "core/Progress.h"
#include "scan/AlbumScan.h"
#include "scan/FolderProbe.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ScanTree.h"
#include "tests/support/Files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "tests/support/CliRun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using base::FillMode;
using base::Target;
using testsupport::kMB;
using testsupport::Tree;

namespace {

const QString kSeparator = QStringLiteral("  \\  ");

// Albums of three groups with genre and country in their MP3 tags, and a compilation.
bool makeCollection(const Tree &tree)
{
    const struct {
        const char *folder;
        testsupport::Mp3Tags tags;
    } albums[] = {
        {"The Beatles/Abbey Road", {.genre = "Rock", .comment = "Country: UK"}},
        {"The Beatles/Help", {.genre = "Pop", .comment = "Country: UK"}},
        {"Кино/Группа крови", {.genre = "Rock", .comment = "Country: USSR"}},
        {"Miles Davis/Kind of Blue", {.genre = "Jazz", .comment = "Country: US"}},
        {"VA/Hits", {.genre = "Pop", .comment = "Country: Various"}},
    };
    for (const auto &album : albums) {
        if (!testsupport::makeMp3(tree.path(std::string(album.folder) + "/01.mp3"), album.tags))
            return false;
        tree.file(std::string(album.folder) + "/pad.bin", 12 * kMB);
    }
    return true;
}

class ScannedTreeTest : public RussianLocale {
protected:
    Tree tree;
    QTemporaryDir bases;
};


CliRun runScan(const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("scan")} + arguments);
}

} // namespace

TEST_F(ScannedTreeTest, SavedBasesBringTheClearedCellsBack)
{
    ASSERT_TRUE(makeCollection(tree));
    core::RowListModel list(core::RowListModel::musicColumns(), true);
    scan::ScanRequest request;
    request.root = tree.root();
    scan::FolderTagProbe probe;
    core::ProgressObserver quiet;
    scan::scanCollection(request, probe, list, quiet);
    ASSERT_EQ(list.size(), 5);
    const QVector<core::MusicRow> scanned = list.rows();

    base::saveBase(list.rows(), Target::Genre, kSeparator, base::pathIn(bases.path(), Target::Genre));
    base::saveBase(list.rows(), Target::Country, kSeparator, base::pathIn(bases.path(), Target::Country));
    for (int i = 0; i < list.size(); ++i) {
        list.setCell(i, core::cells::Style, "-");
        list.setCell(i, core::cells::Country, "-");
    }
    base::fillFromBase(list, base::pathIn(bases.path(), Target::Genre), Target::Genre, FillMode::UnfilledOnly,
                       kSeparator, quiet);
    base::fillFromBase(list, base::pathIn(bases.path(), Target::Country), Target::Country, FillMode::UnfilledOnly,
                       kSeparator, quiet);

    for (int i = 0; i < list.size(); ++i) {
        const core::MusicRow &row = list.row(i);
        const QString &name = row.name;
        if (name.startsWith("The Beatles")) {
            // One group with two genres: filling takes the one that sorts first.
            EXPECT_EQ(row.cell(core::cells::Style), "Pop") << name.toStdString();
            EXPECT_EQ(row.cell(core::cells::Country), "UK") << name.toStdString();
        } else if (name.startsWith("VA")) {
            EXPECT_EQ(row.cell(core::cells::Style), "-"); // compilations are never saved
            EXPECT_EQ(row.cell(core::cells::Country), "-");
        } else {
            EXPECT_EQ(row, scanned[i]) << name.toStdString();
        }
    }
}

TEST_F(ScannedTreeTest, CommandLineSavesThenFillsAnotherScan)
{
    ASSERT_TRUE(makeCollection(tree));
    const QString settings = bases.filePath("set.ini");
    const QString genres = bases.filePath("genres");
    const QString countries = bases.filePath("countries.txt");
    CliRun run = runScan({"--settings", settings, "--save-genre-base", genres, "--save-country-base", countries,
                          QString::fromStdString(tree.root().native())});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("База сохранена в \"%1.txt\"\nБаза сохранена в \"%2\"\n").arg(genres, countries));
    EXPECT_TRUE(testsupport::readBytes(genres + ".txt").contains("beatles=Pop\r\nbeatles=Rock\r\n"));
    EXPECT_TRUE(testsupport::readBytes(countries).contains(cp("кино=USSR\r\n")));

    // The same groups again, without tags; a hand-made genre base that prefers other genres.
    Tree untagged;
    for (const char *album : {"The Beatles/Let It Be", "КИНО/Звезда", "Miles Davis/Live", "Nobody/Else"})
        untagged.file(std::string(album) + "/a.bin", 12 * kMB);
    testsupport::writeBytes(genres + ".txt", "miles davis=Cool Jazz\r\nthe beatles=Beat\r\n");
    run = runScan({"--settings", settings, "--fill-genre", "unfilled", "--genre-base", genres + ".txt",
                   "--fill-country", "all", "--country-base", countries, "--save-country-base",
                   bases.filePath("again"), QString::fromStdString(untagged.root().native())});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "Miles Davis  \\  Live\t12\t-\tCool Jazz\tUS\t-\n"
                       "Nobody  \\  Else\t12\t-\t-\t-\t-\n"
                       "The Beatles  \\  Let It Be\t12\t-\tBeat\tUK\t-\n"
                       "КИНО  \\  Звезда\t12\t-\t-\tUSSR\t-\n");
    // Saved after the fills: the countries just filled, nothing of the first scan's list.
    EXPECT_EQ(testsupport::readBytes(bases.filePath("again.txt")),
              cp("кино=USSR\r\n") + "beatles, the=UK\r\nbeatles=UK\r\nmiles davis=US\r\nthe beatles=UK\r\n");
}

TEST_F(ScannedTreeTest, CommandLineFailuresEmptyListAndTheProgramsOwnBases)
{
    tree.file("Group/Album/a.bin", 12 * kMB);
    const QString settings = bases.filePath("set.ini");
    const QString root = QString::fromStdString(tree.root().native());
    const QString missing = bases.filePath("none.txt");
    // Misuse prints nothing; a base that cannot be read or written comes after the rows are printed.
    const QString row = QStringLiteral("Group  \\  Album\t12\t-\t-\t-\t-\n");
    const struct {
        QStringList arguments;
        int exitCode;
        QString message;
        QString out;
    } cases[] = {
        {{"--fill-genre", "some", root}, 2, "--fill-genre 'some': нужно unfilled или all", ""},
        {{"--fill-country=ALL", root}, 2, "--fill-country 'ALL': нужно unfilled или all", ""},
        {{"--save-genre-base", "", root}, 2, "--save-genre-base '': пустое имя файла", ""},
        {{"--fill-genre", "all", "--genre-base", missing, root}, 1, missing, row},
        {{"--save-country-base", bases.filePath("no/folder/c"), root}, 1, bases.filePath("no/folder/c.txt"), row},
    };
    for (const auto &c : cases) {
        const CliRun run = runScan(QStringList{"--settings", settings} + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_EQ(run.text(), c.out) << c.arguments.join(' ').toStdString();
    }

    Tree empty;
    empty.folder("Group only");
    const CliRun emptyRun = runScan({"--settings", settings, "--save-genre-base", bases.filePath("empty"),
                                     QString::fromStdString(empty.root().native())});
    EXPECT_EQ(emptyRun.exitCode, 0);
    EXPECT_TRUE(emptyRun.err.contains("список пуст, база не сохранена")) << emptyRun.err.toStdString();
    EXPECT_FALSE(QFile::exists(bases.filePath("empty.txt")));

    // The program's own base is missing: a copy of the tool in a portable folder of its own, so
    // that no base a developer saved next to the built program gets in the way.
    QTemporaryDir program;
    for (const char *name : {"quelmoro-cli", "mp3blank.htm", "videoblank.htm"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUELMORO_APP_DIR "/") + QLatin1String(name), program.filePath(name)));
    ASSERT_TRUE(QFile::setPermissions(program.filePath("quelmoro-cli"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString ownBase = program.filePath("genrebd.txt");
    const CliRun run = runCli({"scan", "--settings", settings, "--fill-genre", "all", root}, QStringLiteral("ru_RU.UTF-8"),
                              [&](QProcess &process) { process.setProgram(program.filePath("quelmoro-cli")); });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(ownBase)) << run.err.toStdString();
}

TEST_F(ScannedTreeTest, CommandLineGroupKeyUsesTheScansSeparator)
{
    tree.file("Group/Album/a.bin", 12 * kMB);
    testsupport::writeBytes(bases.filePath("g.txt"), "group=Rock\r\n");
    const CliRun run = runScan({"--settings", bases.filePath("set.ini"), "--separator", " - ", "--fill-genre", "all",
                                "--genre-base", bases.filePath("g.txt"), QString::fromStdString(tree.root().native())});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "Group - Album\t12\t-\tRock\t-\t-\n");
}

namespace {

// The lines of a code page file, as text.
QStringList fileLines(const QString &path)
{
    QStringList lines = core::fromCp1251(testsupport::readBytes(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

} // namespace

TEST(RealCollectionTest, ScanListsAndBasesOfACollectionAsRealOnesCome)
{
    QTemporaryDir work;
    const QString root = work.filePath("root");
    QProcess maker;
    maker.start(QStringLiteral(QUELMORO_PYTHON3),
                {QStringLiteral(QUELMORO_SOURCE_DIR "/tests/base/make_collection.py"), root});
    ASSERT_TRUE(maker.waitForFinished(120000) && maker.exitStatus() == QProcess::NormalExit && maker.exitCode() == 0)
        << maker.readAllStandardError().toStdString();

    const QString nfdMorskaya = QStringLiteral("Мумии\u0306 Тролль  \\  Морская (е\u0308лка)");
    const QString longCountry = QStringLiteral("Россия ") + QString(236, QChar(u'ж'));
    for (const QString &locale : {QStringLiteral("ru_RU.UTF-8"), QStringLiteral("C.UTF-8")}) {
        SCOPED_TRACE(locale.toStdString());
        const QString size = locale.startsWith("ru") ? "12,0" : "12.0";
        const QString out = work.filePath(locale);
        QDir().mkpath(out);
        const CliRun run = runCli({"scan", "--year", "--settings", out + "/set.ini", "--txt", out + "/list.txt", "--html",
                                   out + "/list.htm", "--save-genre-base", out + "/genres", "--save-country-base",
                                   out + "/countries", root},
                                  locale);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList rows = run.text().split('\n', Qt::SkipEmptyParts);
        // The Ogg album's average bitrate counts its cover art; it is the reader's own figure.
        for (QString &row : rows)
            if (row.startsWith("Kino  \\  Ogg album\t")) {
                EXPECT_TRUE(row.contains(QRegularExpression("\togg [1-9][0-9]*\t"))) << row.toStdString();
                row.replace(QRegularExpression("\togg [0-9]+\t"), "\togg N\t");
            }
        const QStringList expected = {
            // The favourites link to The Wall gives no row: the real path wins.
            "Björk  \\  Post\t" + size + "\t192\tElectronic\tIceland\t-\t1995",
            // Comments after the 70 KB of cover art are read.
            "Kino  \\  Ogg album\t" + size + "\togg N\tRock\t-\t-\t1989",
            "Pink Floyd  \\  The Wall\t" + size + "\t192\tRock\tUK\t-\t1979",
            // The track, not its AppleDouble file; the long comment loses its cut character only.
            "Кино  \\  Группа крови\t" + size + "\t192\tРок\t" + longCountry + "\t-\t1988",
            // Names keep the form the folder has; an ordinal sort puts the decomposed one first.
            nfdMorskaya + "\t" + size + "\t192\tРок\tРоссия\t-\t1997",
            "Мумий Тролль  \\  Икра\t" + size + "\t192\tРок\tРоссия\t-\t1998",
            "少女時代  \\  Genie\t" + size + "\t192\tK-Pop\tKorea\t-\t2009",
            "東京事変  \\  教育\t" + size + "\t192\tJ-Rock\tJapan\t-\t2004",
        };
        EXPECT_EQ(rows, expected);

        // Bases: one key for both forms of "Мумий Тролль", none for the groups the code page lacks.
        EXPECT_EQ(sorted(fileLines(out + "/genres.txt")),
                  sorted({"kino=Rock", "pink floyd=Rock", "кино=Рок", "мумий тролль=Рок"}));
        EXPECT_EQ(sorted(fileLines(out + "/countries.txt")),
                  sorted({"pink floyd=UK", "кино=" + longCountry, "мумий тролль=Россия"}));

        // The text list: composed letters, "?" for what the code page lacks.
        const QStringList text = fileLines(out + "/list.txt");
        const auto line = [&](const QString &start) {
            const auto found = std::find_if(text.begin(), text.end(), [&](const QString &l) { return l.startsWith(start); });
            return found == text.end() ? QString() : *found;
        };
        EXPECT_FALSE(line("Bj?rk  \\  Post (1995)").isEmpty()) << text.join('\n').toStdString();
        EXPECT_FALSE(line("Мумий Тролль  \\  Морская (ёлка) (1997)").isEmpty());
        EXPECT_FALSE(line("????  \\  ?? (2004)").isEmpty());

        // The page: composed letters, character references for what the code page lacks.
        const QByteArray page = testsupport::readBytes(out + "/list.htm");
        for (const QByteArray &expectedCell :
             {QByteArray("<b>Bj&#246;rk</b>  \\  Post (1995)</td>"),
              QByteArray("<b>&#26481;&#20140;&#20107;&#22793;</b>  \\  &#25945;&#32946; (2004)</td>"),
              cp("<b>Мумий Тролль</b>  \\  Морская (ёлка) (1997)</td>")})
            EXPECT_TRUE(page.contains(expectedCell)) << expectedCell.toStdString();
        EXPECT_FALSE(page.contains("Bj?rk") || page.contains("??"));
    }
}
