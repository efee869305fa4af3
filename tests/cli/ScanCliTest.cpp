// quelmoro-cli scan, run as a program on folder trees made here: its rows, its options, the bases
// it saves and fills from, the lists it writes.

#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Files.h"
#include "tests/support/MoreFormatFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScanTree.h"
#include "tests/support/Unprivileged.h"
#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/cli/CliProcess.h"
#include "tests/support/CliRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using testsupport::kMB;
using testsupport::Tree;
using testsupport::CliRun;
using testsupport::runCli;

namespace {


CliRun runScan(const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("scan")} + arguments);
}

class ScanCommand : public ::testing::Test {
protected:
    // An empty settings file of the test's own, so the one next to the program is never read.
    QStringList withSettings(QStringList arguments) const
    {
        return QStringList{"--settings", settingsPath} + arguments;
    }

    Tree tree;
    QTemporaryDir settingsDir;
    QString settingsPath = testsupport::settingsFile(settingsDir.filePath("set.ini"));
};

} // namespace

TEST_F(ScanCommand, JsonRowsInListOrder)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("Zeta/Live/01.mp3"),
                                  {.genre = "Rock", .comment = "Country: UK\r\nCity: London", .year = "1999"}));
    tree.file("Zeta/Live/pad.bin", 15 * kMB);
    tree.file("Alpha/\"Q\" & <b> 'x' \\/a.bin", 10 * kMB + kMB / 10 + 1);
    tree.file("Alpha/Small/a.bin", 10 * kMB);
    tree.file("Group only/a.bin", 50 * kMB);
    const CliRun run = runScan(withSettings({"--json", tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "quelmoro-cli: альбомов не больше 10 МБ пропущено: 1\n"); // Alpha/Small
    const QStringList lines = run.text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.text().toStdString();
    EXPECT_EQ(lines[0], R"({"name": "Alpha  \\  \"Q\" & <b> 'x' \\", "cells": ["10,1", "-", "-", "-", "-"], )"
                        R"("size_mb": 10.1, "format": null, "bitrate": null, "genre": null, "country": null, )"
                        R"("year": null})");
    EXPECT_EQ(lines[1], R"({"name": "Zeta  \\  Live", "cells": ["15,0", "192", "Rock", "UK / City: London", "-"], )"
                        R"("size_mb": 15.0, "format": "mp3", "bitrate": 192, "genre": "Rock", )"
                        R"("country": "UK / City: London", "year": null})");
}

// Scripts read the named fields as numbers and texts, the same in every locale; the cells stay
// as the list shows them, with the locale's decimal separator.
TEST_F(ScanCommand, JsonFieldsAreTheSameInEveryLocale)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("A/Mp3/01.mp3"), {.genre = "Rock", .year = "1999"}));
    tree.file("A/Mp3/pad.bin", 38 * kMB + kMB / 5 + 1);
    ASSERT_TRUE(testsupport::makeWma(tree.path("B/Wma/01.wma"), "Jazz", "2001"));
    tree.file("B/Wma/pad.bin", 11 * kMB);
    ASSERT_TRUE(testsupport::makeOgg(tree.path("C/Ogg/01.ogg"), "Folk", ""));
    tree.file("C/Ogg/pad.bin", 12 * kMB + kMB / 2);
    tree.file("D/None/a.bin", 20 * kMB);
    const struct {
        const char *locale;
        const char *separator;
    } locales[] = {{"ru_RU.UTF-8", ","}, {"C.UTF-8", "."}, {"de_DE.UTF-8", ","}};
    for (const auto &l : locales) {
        const CliRun run = runCli({"scan", "--settings", settingsPath, "--json", "--year", tree.root().c_str()}, l.locale);
        ASSERT_EQ(run.exitCode, 0) << l.locale << run.err.toStdString();
        QList<QJsonObject> rows;
        for (const QByteArray &line : run.out.trimmed().split('\n')) {
            QJsonParseError error;
            rows << QJsonDocument::fromJson(line, &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        }
        ASSERT_EQ(rows.size(), 4) << l.locale;
        const auto fields = [](const QJsonObject &row) {
            QJsonObject named = row;
            named.remove("name");
            named.remove("cells");
            return named;
        };
        EXPECT_EQ(fields(rows[0]), (QJsonObject{{"size_mb", 38.2}, {"format", "mp3"}, {"bitrate", 192},
                                                {"genre", "Rock"}, {"country", QJsonValue()}, {"year", "1999"}}))
                << l.locale << run.out.toStdString();
        EXPECT_EQ(rows[0]["cells"].toArray()[0], QString("38") + l.separator + "2") << l.locale;
        EXPECT_EQ(fields(rows[1]), (QJsonObject{{"size_mb", 11}, {"format", "wma"}, {"bitrate", 128},
                                                {"genre", "Jazz"}, {"country", QJsonValue()}, {"year", "2001"}}))
                << l.locale << run.out.toStdString();
        EXPECT_EQ(fields(rows[2])["format"], "ogg") << l.locale;
        EXPECT_EQ(fields(rows[2])["size_mb"], 12.5) << l.locale;
        EXPECT_TRUE(fields(rows[2])["bitrate"].isDouble()) << l.locale;
        EXPECT_EQ(fields(rows[3]), (QJsonObject{{"size_mb", 20}, {"format", QJsonValue()}, {"bitrate", QJsonValue()},
                                                {"genre", QJsonValue()}, {"country", QJsonValue()},
                                                {"year", QJsonValue()}}))
                << l.locale << run.out.toStdString();
    }
}

TEST_F(ScanCommand, OptionsComeFromTheSettingsFileUnlessGiven)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("группа/альбом/01.mp3"),
                                  {.artist = "Artist", .album = "Album", .year = "2004"}));
    tree.file("группа/альбом/pad.bin", 7 * kMB);
    tree.file("группа/мелкий/a.bin", 3 * kMB);
    settings::SettingsFile settings(settingsPath);
    settings.writeString("options", "min_limit", "5");
    settings.write(settings::kSeparatorGroupAlbum, " / ");
    settings.writeString("options", "albumuppercase", "1");
    settings.writeString("options", "yearInColumn", "1");

    CliRun run = runScan(withSettings({tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "ГРУППА / альбом\t7,0\t192\t-\t-\t-\t2004\n");

    run = runScan(withSettings({"--min-limit", "2", "--separator", " | ", "--artist-album", tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "Artist | Album\t7,0\t192\t-\t-\t-\t2004\n"
                       "ГРУППА | мелкий\t3\t-\t-\t-\t-\t-\n");
}

TEST_F(ScanCommand, MoreFormatsFromTheSettingsFileUnlessGiven)
{
    const testsupport::AlbumTags tags{.genre = "Rock", .date = "1988", .comment = "Country: Russia"};
    ASSERT_TRUE(testsupport::makeFlac(tree.path("G/Flac/01.flac"), tags));
    ASSERT_TRUE(testsupport::makeOpus(tree.path("G/Opus/01.opus"), tags));
    ASSERT_TRUE(testsupport::makeDsf(tree.path("G/Dsf/01.DSF"), tags));
    ASSERT_TRUE(testsupport::makeM4a(tree.path("G/Aac/01.m4a"), "aac", tags));
    ASSERT_TRUE(testsupport::makeM4a(tree.path("G/Alac/01.m4a"), "alac", tags));
    ASSERT_TRUE(testsupport::makeWavPackAlbum(tree.path("G/WavPack/01.wv"), tags));
    // An image without tags, its genre and date in the CUE sheet.
    ASSERT_TRUE(testsupport::makeMonkeysAudio(tree.path("G/Image/CD.ape")));
    tree.file("G/Image/CD.cue", 0, "REM GENRE \"Art Rock\"\r\nREM DATE 1973\r\nFILE \"CD.ape\" WAVE\r\n");
    ASSERT_TRUE(testsupport::makeMp3(tree.path("G/Mp3/01.mp3"), {.genre = "Pop", .year = "2001"}));
    for (const char *album : {"Aac", "Alac", "Flac", "Opus", "Dsf", "Image", "Mp3", "WavPack"})
        tree.file(std::string("G/") + album + "/pad.bin", 12 * kMB);

    // The rows' cells after the size, album by album.
    const auto cells = [&](const QStringList &options) {
        const CliRun run = runScan(withSettings(QStringList{"--year", "--json"} + options + QStringList{tree.root().c_str()}));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList rows;
        for (const QString &line : run.text().split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject row = QJsonDocument::fromJson(line.toUtf8()).object();
            QStringList texts = row.value("name").toString().split(QStringLiteral("  \\  ")).mid(1);
            const QJsonArray cellsOfRow = row.value("cells").toArray();
            for (qsizetype i = 1; i < cellsOfRow.size(); ++i)
                texts << cellsOfRow[i].toString();
            rows << texts.join(u'|');
        }
        return rows;
    };
    const QStringList off{"Aac|-|-|-|-|-",  "Alac|-|-|-|-|-", "Dsf|-|-|-|-|-",         "Flac|-|-|-|-|-",
                          "Image|-|-|-|-|-", "Mp3|192|Pop|-|-|2001", "Opus|-|-|-|-|-", "WavPack|-|-|-|-|-"};
    const QStringList on = cells({});
    ASSERT_EQ(on.size(), 8);
    const auto expectRow = [&](int at, const char *album, const char *prefix, const char *texts) {
        const QRegularExpression row(QStringLiteral("^%1\\|%2 [1-9][0-9]*\\|%3$").arg(album, prefix, texts));
        EXPECT_TRUE(row.match(on[at]).hasMatch()) << on[at].toStdString();
    };
    const char *tagged = "Rock\\|Russia\\|-\\|1988";
    expectRow(0, "Aac", "aac", tagged);
    expectRow(1, "Alac", "alac", tagged);
    EXPECT_EQ(on[2], "Dsf|dsf 5644|Rock|Russia|-|1988");
    expectRow(3, "Flac", "flac", tagged);
    expectRow(4, "Image", "ape", "Art Rock\\|-\\|-\\|1973");
    EXPECT_EQ(on[5], off[5]);
    expectRow(6, "Opus", "opus", tagged);
    expectRow(7, "WavPack", "wv", tagged);
    EXPECT_EQ(cells({"--no-more-formats"}), off);

    settings::SettingsFile(settingsPath).writeString("options", settings::kReadMoreFormats.key, "0");
    EXPECT_EQ(cells({}), off);
    EXPECT_EQ(cells({"--more-formats"}), on);
    EXPECT_EQ(cells({"--more-formats", "--no-more-formats"}), off);
}

TEST_F(ScanCommand, TestersModeFromTheSettingsFile)
{
    tree.file("G/Small [--]/a.bin", 12 * kMB);
    tree.file("G/Big [--]/a.bin", 25 * kMB);
    tree.file("G/Plain/a.bin", 12 * kMB);
    settings::SettingsFile settings(settingsPath);
    settings.writeString("options", "trevik", "1");
    settings.writeString("options", "trevik_min_limit", "20");
    const CliRun run = runScan(withSettings({tree.root().c_str()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "G  \\  Big [--]\t25\t-\t-\t-\t-\n"
                       "G  \\  Plain\t12\t-\t-\t-\t-\n");
    // The counts the mode is for, though standard error is no terminal here.
    EXPECT_EQ(run.err, "Альбомов: 2 | Из них Неполных альбомов: 1 | Unsorted альбомов: 0\n");
}

TEST_F(ScanCommand, CtrlCKeepsTheRowsRead)
{
    // Enough albums that the scan is still reading when the signal comes.
    constexpr int kAlbums = 10000;
    Tree albums(testsupport::manyEntriesFolder());
    for (int i = 0; i < kAlbums; ++i)
        albums.folder("G/" + std::to_string(100000 + i));
    const clitest::Ended run =
        clitest::interruptOnTerminal(QStringList{"scan"} + withSettings({"--min-limit", "-1", albums.root().c_str()}), "/");
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 1);
    EXPECT_LT(lines.size(), kAlbums);
    for (qsizetype i = 0; i < lines.size(); ++i) // the first albums, each row complete
        EXPECT_EQ(lines[i], QString("G  \\  %1\t0\t-\t-\t-\t-").arg(100000 + i));
}

TEST_F(ScanCommand, JobsChangeNoRow)
{
    ASSERT_TRUE(testsupport::makeMp3(tree.path("G/A/01.mp3"), {.genre = "Rock", .comment = "Country: UK", .year = "1999"}));
    for (int i = 0; i < 40; ++i) {
        const std::string album = "G" + std::to_string(i % 4) + "/Album " + std::to_string(i) + "/";
        std::filesystem::create_directories(tree.path(album));
        std::filesystem::copy_file(tree.path("G/A/01.mp3"), tree.path(album + "01.mp3"));
        tree.file(album + "pad.bin", 10 * kMB + std::uint64_t(i) * kMB / 7);
    }
    const CliRun sequential = runScan(withSettings({"--jobs", "1", "--year", tree.root().c_str()}));
    ASSERT_EQ(sequential.exitCode, 0) << sequential.err.toStdString();
    EXPECT_EQ(sequential.text().count('\n'), 39) << sequential.text().toStdString();
    for (const char *jobs : {"2", "8", "1000"}) {
        const CliRun run = runScan(withSettings({"--jobs", jobs, "--year", tree.root().c_str()}));
        EXPECT_EQ(run.exitCode, 0) << jobs;
        EXPECT_EQ(run.text(), sequential.text()) << jobs;
    }
    // From the settings file when not given.
    settings::SettingsFile(settingsPath).writeString("options", settings::kReadAheadJobs.key, "1");
    EXPECT_EQ(runScan(withSettings({"--year", tree.root().c_str()})).text(), sequential.text());

    for (const char *refused : {"0", "-2", "x"}) {
        const CliRun run = runScan(withSettings({"--jobs", refused, tree.root().c_str()}));
        EXPECT_EQ(run.exitCode, 2) << refused;
        EXPECT_TRUE(run.err.contains("--jobs")) << run.err.toStdString();
    }
}

namespace {

// The base options, with the bases in a folder of the test's own.
class ScanBases : public ScanCommand {
protected:
    QString rootText() const { return QString::fromStdString(tree.root().native()); }

    QTemporaryDir bases;
};

} // namespace

TEST_F(ScanBases, SavesThenFillsAnotherScan)
{
    ASSERT_TRUE(makeCollection(tree));
    const QString genres = bases.filePath("genres");
    const QString countries = bases.filePath("countries.txt");
    CliRun run = runScan(withSettings({"--save-genre-base", genres, "--save-country-base", countries, rootText()}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("База сохранена в \"%1.txt\"\nБаза сохранена в \"%2\"\n").arg(genres, countries));
    EXPECT_TRUE(testsupport::readBytes(genres + ".txt").contains("beatles=Pop\r\nbeatles=Rock\r\n"));
    EXPECT_TRUE(testsupport::readBytes(countries).contains(cp("кино=USSR\r\n")));

    // The same groups again, without tags; a hand-made genre base that prefers other genres.
    Tree untagged;
    for (const char *album : {"The Beatles/Let It Be", "КИНО/Звезда", "Miles Davis/Live", "Nobody/Else"})
        untagged.file(std::string(album) + "/a.bin", 12 * kMB);
    testsupport::writeBytes(genres + ".txt", "miles davis=Cool Jazz\r\nthe beatles=Beat\r\n");
    run = runScan(withSettings({"--fill-genre", "unfilled", "--genre-base", genres + ".txt", "--fill-country", "all",
                                "--country-base", countries, "--save-country-base", bases.filePath("again"),
                                QString::fromStdString(untagged.root().native())}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.text(), "Miles Davis  \\  Live\t12\t-\tCool Jazz\tUS\t-\n"
                          "Nobody  \\  Else\t12\t-\t-\t-\t-\n"
                          "The Beatles  \\  Let It Be\t12\t-\tBeat\tUK\t-\n"
                          "КИНО  \\  Звезда\t12\t-\t-\tUSSR\t-\n");
    // Saved after the fills: the countries just filled, nothing of the first scan's list.
    EXPECT_EQ(testsupport::readBytes(bases.filePath("again.txt")),
              cp("кино=USSR\r\n") + "beatles, the=UK\r\nbeatles=UK\r\nmiles davis=US\r\nthe beatles=UK\r\n");
}

TEST_F(ScanBases, FailuresEmptyListAndTheProgramsOwnBases)
{
    tree.file("Group/Album/a.bin", 12 * kMB);
    const QString root = rootText();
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
        const CliRun run = runScan(withSettings(c.arguments));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_EQ(run.text(), c.out) << c.arguments.join(' ').toStdString();
    }

    Tree empty;
    empty.folder("Group only");
    const CliRun emptyRun = runScan(
        withSettings({"--save-genre-base", bases.filePath("empty"), QString::fromStdString(empty.root().native())}));
    EXPECT_EQ(emptyRun.exitCode, 0);
    EXPECT_TRUE(emptyRun.err.contains("список пуст, база не сохранена")) << emptyRun.err.toStdString();
    EXPECT_FALSE(QFile::exists(bases.filePath("empty.txt")));

    // The program's own base is missing: a copy of the tool in a portable folder of its own, so
    // that no base a developer saved next to the built program gets in the way.
    QTemporaryDir program;
    for (const char *name : {"quelmoro-cli", "mp3blank.htm", "videoblank.htm"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUELMORO_APP_DIR "/") + QLatin1String(name), program.filePath(name)));
    ASSERT_TRUE(QFile::setPermissions(program.filePath("quelmoro-cli"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString ownBase = program.filePath("genrebd.txt");
    const CliRun run = runCli(QStringList{"scan"} + withSettings({"--fill-genre", "all", root}),
                              QStringLiteral("ru_RU.UTF-8"),
                              [&](QProcess &process) { process.setProgram(program.filePath("quelmoro-cli")); });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(ownBase)) << run.err.toStdString();
}

TEST_F(ScanBases, GroupKeyUsesTheScansSeparator)
{
    tree.file("Group/Album/a.bin", 12 * kMB);
    testsupport::writeBytes(bases.filePath("g.txt"), "group=Rock\r\n");
    const CliRun run = runScan(withSettings(
        {"--separator", " - ", "--fill-genre", "all", "--genre-base", bases.filePath("g.txt"), rootText()}));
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

// A collection as real ones come (tests/base/make_collection.py): its rows, lists and bases.
TEST(RealCollection, ScanListsAndBasesOfACollectionAsRealOnesCome)
{
    QTemporaryDir work;
    const QString root = work.filePath("root");
    ASSERT_TRUE(testsupport::runProgram(QStringLiteral(QUELMORO_PYTHON3),
                                        {QStringLiteral(QUELMORO_SOURCE_DIR "/tests/base/make_collection.py"), root}));

    const QString nfdMorskaya = QStringLiteral("Мумии\u0306 Тролль  \\  Морская (е\u0308лка)");
    const QString longCountry = QStringLiteral("Россия ") + QString(236, QChar(u'ж'));
    for (const QString &locale : {QStringLiteral("ru_RU.UTF-8"), QStringLiteral("C.UTF-8")}) {
        SCOPED_TRACE(locale.toStdString());
        const QString size = locale.startsWith("ru") ? "12,0" : "12.0";
        const QString out = work.filePath(locale);
        QDir().mkpath(out);
        const CliRun run = runCli({"scan", "--year", "--settings", testsupport::settingsFile(out + "/set.ini"), "--txt", out + "/list.txt",
                                   "--html", out + "/list.htm", "--save-genre-base", out + "/genres",
                                   "--save-country-base", out + "/countries", root},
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
            const auto found =
                std::find_if(text.begin(), text.end(), [&](const QString &l) { return l.startsWith(start); });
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

// A folder that cannot be read is a gap in the list: every row read is printed, the counts and
// the first such folder go to standard error, and the status is 1.
TEST_F(ScanCommand, AnUnreadableFolderFailsTheScanAfterTheRows)
{
    tree.file("G/A/a.bin", 11 * kMB);
    tree.file("G/Locked/a.bin", 11 * kMB);
    tree.file("G/Small/a.bin", kMB);
    tree.file("Locked group/X/a.bin", 11 * kMB);
    tree.file("Z/B/a.bin", 12 * kMB);
    ASSERT_TRUE(testsupport::giveToCheckingUser(QString::fromStdString(tree.root().native())));
    for (const char *locked : {"G/Locked", "Locked group"})
        ASSERT_EQ(::chmod(tree.path(locked).c_str(), 0), 0);
    // The settings file too is read as that user.
    ASSERT_TRUE(testsupport::giveToCheckingUser(settingsDir.path()));
    ASSERT_TRUE(testsupport::giveToCheckingUser(settingsPath));
    const CliRun run = clitest::runCliAsCheckingUser({"scan", "--settings", settingsPath, "--jobs", "1", tree.root().c_str()});
    // A root that cannot be read is such a folder too, not an empty collection; it is named as the
    // walk reads it, with its final "/".
    const CliRun lockedRoot =
        clitest::runCliAsCheckingUser({"scan", "--settings", settingsPath, tree.path("Locked group").c_str()});
    for (const char *locked : {"G/Locked", "Locked group"})
        ::chmod(tree.path(locked).c_str(), 0755);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.text(), "G  \\  A\t11\t-\t-\t-\t-\nZ  \\  B\t12\t-\t-\t-\t-\n");
    EXPECT_EQ(run.err, "quelmoro-cli: альбомов не больше 10 МБ пропущено: 1\n"
                       "quelmoro-cli: не удалось прочитать папок: 2\n"
                       "quelmoro-cli: Не удаётся прочитать папку: " +
                               QString::fromStdString(tree.path("G/Locked").native()) + ": " +
                               core::systemErrorText(EACCES) + "\n");
    EXPECT_EQ(lockedRoot.exitCode, 1);
    EXPECT_EQ(lockedRoot.text(), "");
    EXPECT_EQ(lockedRoot.err, "quelmoro-cli: не удалось прочитать папок: 1\n"
                              "quelmoro-cli: Не удаётся прочитать папку: " +
                                      QString::fromStdString(tree.path("Locked group").native()) + "/: " +
                                      core::systemErrorText(EACCES) + "\n");
}

// A settings file that is there but cannot be read would give the defaults in place of the
// user's options: both commands fail naming it, before reading anything else or writing a file.
TEST(SettingsFile, OneThatCannotBeReadFailsTheCommand)
{
    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("root"));
    ASSERT_TRUE(testsupport::writeBytes(root + QStringLiteral("/G/A/a.bin"), QByteArray(11 * kMB, 'x')));
    const QString settings = work.filePath(QStringLiteral("set.ini"));
    ASSERT_TRUE(testsupport::writeBytes(settings, "[options]\r\nmin_limit=1\r\n"));
    for (const QString &path : {work.path(), settings})
        ASSERT_TRUE(testsupport::giveToCheckingUser(path));
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0), 0);
    const QString list = work.filePath(QStringLiteral("list.txt"));
    for (const char *command : {"scan", "video"}) {
        SCOPED_TRACE(command);
        const CliRun run = clitest::runCliAsCheckingUser(
            {QString::fromLatin1(command), QStringLiteral("--settings"), settings, QStringLiteral("--txt"), list, root});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.text(), QString());
        EXPECT_EQ(run.err, QStringLiteral("quelmoro-cli: Не удаётся прочитать файл: ") + settings + QStringLiteral(": ") +
                               core::systemErrorText(EACCES) + u'\n');
        EXPECT_FALSE(QFileInfo::exists(list));
    }
    ::chmod(QFile::encodeName(settings).constData(), 0644);
    EXPECT_EQ(testsupport::readBytes(settings), QByteArray("[options]\r\nmin_limit=1\r\n"));
}

// On a terminal the walk shows the folders seen so far and the one just read; Ctrl-C then ends
// the walk once it has found an album, and the rows read are printed.
TEST_F(ScanCommand, TheWalkShowsItsFolderCountOnATerminal)
{
    constexpr int kAlbums = 10000;
    Tree albums(testsupport::manyEntriesFolder());
    for (int i = 0; i < kAlbums; ++i)
        albums.folder("G/" + std::to_string(100000 + i));
    const clitest::Ended run = clitest::interruptOnTerminal(
        QStringList{"scan"} + withSettings({"--min-limit", "-1", "--jobs", "1", albums.root().c_str()}), "папок: ");
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    static const QRegularExpression count(QStringLiteral("папок: (\\d+) "));
    const QRegularExpressionMatch shown = count.match(run.err);
    ASSERT_TRUE(shown.hasMatch()) << run.err.toStdString();
    EXPECT_GE(shown.captured(1).toInt(), 1);
    EXPECT_TRUE(run.err.contains(QString::fromStdString(albums.root().native()))) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    EXPECT_LT(lines.size(), kAlbums);
}

TEST_F(ScanCommand, FoldersDeeperThanAPathMayBeAreWalked)
{
    // Folders below a path longer than PATH_MAX, with a small file at the bottom: walked and
    // listed like any other, so the scan ends as usual with the other album's row.
    tree.file("A/Album/pad.bin", 11 * kMB);
    struct Chain {
        explicit Chain(const scan::Path &base) : base(base)
        {
            int at = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
            for (int i = 0; i < kLevels && at >= 0; ++i) {
                ::mkdirat(at, kName.c_str(), 0755);
                const int next = ::openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY);
                ::close(at);
                at = next;
            }
            made = at >= 0 && ::close(::openat(at, "01.mp3", O_WRONLY | O_CREAT, 0644)) == 0;
            if (at >= 0)
                ::close(at);
        }
        ~Chain()
        {
            std::vector<int> folders{::open(base.c_str(), O_RDONLY | O_DIRECTORY)};
            for (int i = 0; i < kLevels; ++i)
                folders.push_back(::openat(folders.back(), kName.c_str(), O_RDONLY | O_DIRECTORY));
            ::unlinkat(folders.back(), "01.mp3", 0);
            for (int i = kLevels; i > 0; --i) {
                ::close(folders[i]);
                ::unlinkat(folders[i - 1], kName.c_str(), AT_REMOVEDIR);
            }
            ::close(folders[0]);
        }
        const int kLevels = 24;
        const std::string kName = std::string(200, 'd');
        scan::Path base;
        bool made = false;
    } deep(tree.folder("Z"));
    ASSERT_TRUE(deep.made);
    for (const char *jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        const CliRun run = runScan(withSettings({"--jobs", jobs, tree.root().c_str()}));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.text(), "A  \\  Album\t11\t-\t-\t-\t-\n");
    }
}

TEST_F(ScanCommand, AFileThatCannotBeOpenedEndsTheScanWithTheRowsRead)
{
    // An album folder whose path is just short enough to be listed, so that its track's path is
    // longer than a path may be: the scan cannot open the track, and says so (status 1) after
    // the rows read before it, instead of giving that album empty cells as if it were unreadable.
    tree.file("A/Album/pad.bin", 11 * kMB);
    const testsupport::TrackBeyondPathMax deep(tree.folder("Z"), 11 * kMB);
    ASSERT_TRUE(deep.made());

    for (const char *jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        const CliRun run = runScan(withSettings({"--jobs", jobs, tree.root().c_str()}));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.text(), "A  \\  Album\t11\t-\t-\t-\t-\n");
        EXPECT_TRUE(run.err.contains(QStringLiteral("слишком длинное имя"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromStdString(deep.albumAndTrack())))
            << run.err.toStdString();
    }
}
