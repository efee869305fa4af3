/*
 * Runs the tags command on small files built on the spot and checks exit status, standard output
 * and standard error. A fixture writes one well-formed MP3 and one file of filler bytes named as
 * WMA before each test, and the tests add what else they need. JSON output is read back line by
 * line, one object for each path in argument order, so an object is matched to its file by index
 * alone. The status is 0 when all files are read, 1 when at least one is not, and 2 when none is
 * named.
 */
#include "tests/support/MoreFormatFiles.h"
#include "tests/support/TagBytes.h"

#include "tests/support/CliRun.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>

using testsupport::CliRun;
using testsupport::runCli;

using namespace testsupport;

namespace {


CliRun runTags(const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("tags")} + arguments);
}

// On POSIX systems the path's string is its raw bytes, which fromStdString reads as UTF-8, so a
// name like "Песня.MP3" comes through unchanged.
QString qpath(const std::filesystem::path &path) { return QString::fromStdString(path.string()); }

class TagsCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const FrameSpec spec;   // MPEG 1 Layer III, 128 kbit/s, 44100 Hz
        // Each text starts with a zero byte, the ID3v2 mark for Latin-1. It is added as Bytes(1,
        // '\0') because a zero inside a plain literal would end the string there. In COMM a
        // three-letter language follows, then an empty description closed by its own zero, then
        // the comment. "(17)Rock" gives the genre by number and by word and must come out as
        // "Rock".
        const Bytes tag = id3v2Tag(3, id3v2Frame(3, "TCON", Bytes(1, '\0') + "(17)Rock")
                                          + id3v2Frame(3, "COMM", Bytes(1, '\0') + "rus" + Bytes(1, '\0') + "Country: Russia"));
        // An ID3v1 tag is exactly 128 bytes: 3 for "TAG", then 4 title bytes and 121 zeros. The
        // title has one Windows-1251 byte per letter, and the JSON test expects it back as "Кино".
        Bytes id3v1 = "TAG" + Bytes("\xCA\xE8\xED\xEE") + zeros(125 - 4);
        // A Layer III frame at these settings takes 144 * 128000 / 44100 = 417 bytes, rounded
        // down. The ID3v1 tag has to come last, since readers look for it in the final 128 bytes.
        mp3 = folder.write("Песня.MP3", tag + frames(spec, 417, 10) + id3v1);
        wma = folder.write("not asf.wma", Bytes(200, 'x'));
    }
    TempFolder folder;
    std::filesystem::path mp3, wma;
};

TEST_F(TagsCommandTest, JsonObjectPerFile)
{
    // Four paths for four outcomes: a good MP3, a readable file without ASF content, and two names
    // that are never written, one with a known extension and one without.
    const CliRun run = runTags({QStringLiteral("--json"), qpath(mp3), qpath(wma), qpath(folder.path("gone.ogg")),
                                qpath(folder.path("notes.txt"))});
    EXPECT_EQ(run.exitCode, 1);   // not every file could be read
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    std::vector<QJsonObject> objects;
    for (const QByteArray &line : lines) {
        QJsonParseError error;
        objects.push_back(QJsonDocument::fromJson(line, &error).object());
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }

    const QJsonObject &first = objects[0];
    EXPECT_EQ(first[QStringLiteral("file")].toString(), qpath(mp3));
    EXPECT_EQ(first[QStringLiteral("format")].toString(), QStringLiteral("mp3"));
    EXPECT_TRUE(first[QStringLiteral("ok")].toBool());
    EXPECT_EQ(first[QStringLiteral("Bitrate")].toInt(), 128);
    const QJsonObject frame = first[QStringLiteral("Frame")].toObject();
    EXPECT_TRUE(frame[QStringLiteral("Found")].toBool());
    EXPECT_EQ(frame[QStringLiteral("Size")].toInt(), 417);
    EXPECT_EQ(frame[QStringLiteral("VersionCode")].toInt(), 3);
    // The two positions are compared with each other, so the test does not depend on the length of
    // the ID3v2 tag in front of the first frame.
    EXPECT_EQ(first[QStringLiteral("AudioStart")].toInt(), frame[QStringLiteral("Position")].toInt());
    EXPECT_FALSE(first[QStringLiteral("Vbr")].toObject()[QStringLiteral("Found")].toBool());
    const QJsonObject id3v1 = first[QStringLiteral("ID3v1")].toObject();
    EXPECT_EQ(id3v1[QStringLiteral("Title")].toString(), QStringLiteral("Кино"));
    EXPECT_EQ(id3v1[QStringLiteral("TrailingSize")].toInt(), 128);
    const QJsonObject id3v2 = first[QStringLiteral("ID3v2")].toObject();
    EXPECT_EQ(id3v2[QStringLiteral("Genre")].toString(), QStringLiteral("Rock"));
    EXPECT_EQ(id3v2[QStringLiteral("Comment")].toString(), QStringLiteral("Country: Russia"));

    EXPECT_EQ(objects[1][QStringLiteral("format")].toString(), QStringLiteral("wma"));
    // A file that opens but holds no ASF data still counts as read: ok is true, and Valid tells
    // the difference.
    EXPECT_TRUE(objects[1][QStringLiteral("ok")].toBool());
    EXPECT_FALSE(objects[1][QStringLiteral("Valid")].toBool());
    EXPECT_EQ(objects[1][QStringLiteral("Bitrate")].toInt(), 0);

    EXPECT_EQ(objects[2][QStringLiteral("format")].toString(), QStringLiteral("ogg"));
    EXPECT_FALSE(objects[2][QStringLiteral("ok")].toBool());
    EXPECT_EQ(objects[2][QStringLiteral("error")].toString(),
              QStringLiteral("Не удаётся прочитать файл \"%1\": нет такого файла или папки").arg(qpath(folder.path("gone.ogg"))));

    EXPECT_EQ(objects[3][QStringLiteral("format")].toString(), QStringLiteral("unknown"));
    EXPECT_FALSE(objects[3][QStringLiteral("ok")].toBool());
}

TEST_F(TagsCommandTest, TextListsEveryFieldOnItsOwnLine)
{
    const CliRun run = runTags({qpath(mp3)});
    EXPECT_EQ(run.exitCode, 0);
    const QString out = QString::fromUtf8(run.out);
    // Nested results are written with a dotted name. The line break is part of the searched text,
    // so "Bitrate: 128" cannot be satisfied by a longer number such as 1280.
    for (const char *line : {"  format: mp3\n", "  Bitrate: 128\n", "  Frame.Size: 417\n", "  Frame.Header: FFFB9000\n",
                             "  ID3v1.Title: Кино\n", "  ID3v2.Genre: Rock\n", "  Vbr.Found: false\n"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(line))) << line;
}

TEST_F(TagsCommandTest, TheNewerFormatsByTheirExtensions)
{
    const AlbumTags tags{.genre = "Rock", .date = "1988", .comment = "Country: Russia"};
    // The a.ape file should last (2 * 294912 + 10000) / 44100, about 13.6 seconds, the others one
    // second. The mixed-case names check that an extension is recognised whatever its case.
    const struct {
        const char *name, *format;
        std::function<bool(const std::filesystem::path &)> make;
        double seconds;
        const char *ownKey; // one of the format's own results
    } cases[] = {
        {"a.flac", "flac", [&](const auto &p) { return makeFlac(p, tags); }, 1.0, "AudioBytes"},
        {"a.M4A", "m4a", [&](const auto &p) { return makeM4a(p, "aac", tags); }, 1.0, "Codec"},
        {"a.opus", "opus", [&](const auto &p) { return makeOpus(p, tags); }, 1.0, "PreSkip"},
        {"a.wv", "wv", [&](const auto &p) { return makeWavPackAlbum(p, tags); }, 1.0, "Version"},
        {"a.ape", "ape", [&](const auto &p) { return makeMonkeysAudio(p, tags); }, (2 * 294912 + 10000) / 44100.0,
         "TotalFrames"},
        {"a.Dsf", "dsf", [&](const auto &p) { return makeDsf(p, tags); }, 1.0, "MetadataOffset"},
    };
    // Files are passed in the order of the table with the junk file last, so lines[i] belongs to
    // cases[i] and lines[6] to the junk.
    QStringList arguments{QStringLiteral("--json")};
    for (const auto &c : cases) {
        ASSERT_TRUE(c.make(folder.path(c.name))) << c.name;
        arguments << qpath(folder.path(c.name));
    }
    const std::filesystem::path junk = folder.write("junk.flac", Bytes(300, 'x'));
    arguments << qpath(junk);
    const CliRun run = runTags(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(qpath(junk) + QStringLiteral(": данные файла не распознаны"))) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 7);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        const QJsonObject o = QJsonDocument::fromJson(lines[qsizetype(i)]).object();
        EXPECT_EQ(o["format"].toString(), QLatin1String(c.format));
        EXPECT_TRUE(o["ok"].toBool());
        EXPECT_EQ(o["Genre"].toString(), "Rock");
        EXPECT_EQ(o["Date"].toString(), "1988");
        EXPECT_EQ(o["Comment"].toString(), "Country: Russia");
        // An AAC track holds whole frames of 1024 samples, the encoder's delay among them.
        EXPECT_NEAR(o["Duration"].toDouble(), c.seconds, 0.05);
        EXPECT_GT(o["Bitrate"].toInt(), 0);
        EXPECT_GT(o["AudioBytes"].toInteger(), 0);
        EXPECT_EQ(o["FileLength"].toInteger(), qint64(std::filesystem::file_size(folder.path(c.name))));
        EXPECT_TRUE(o.contains(QLatin1String(c.ownKey)));
    }
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object()["Codec"].toString(), "aac");
    EXPECT_EQ(QJsonDocument::fromJson(lines[5]).object()["Bitrate"].toInt(), 5644);
    // Unlike filler under a WMA name, filler under a FLAC name makes ok false; the format is still
    // given.
    const QJsonObject damaged = QJsonDocument::fromJson(lines[6]).object();
    EXPECT_EQ(damaged["format"].toString(), "flac");
    EXPECT_FALSE(damaged["ok"].toBool());
    EXPECT_EQ(damaged["Bitrate"].toInt(), 0);
}

TEST_F(TagsCommandTest, NoFileIsAUsageError)
{
    EXPECT_EQ(runTags({}).exitCode, 2);
}

} // namespace

// What the system says of a file that cannot be read is said in Russian, on standard error and in
// the JSON error alike, whatever language the C library would give it in.
TEST_F(TagsCommandTest, SystemReasonsAreRussian)
{
    // The links point at each other, so opening either fails with ELOOP. The first is made before
    // its target exists, which a symbolic link allows.
    std::filesystem::create_symlink(folder.path("b.ogg"), folder.path("a.ogg"));
    std::filesystem::create_symlink(folder.path("a.ogg"), folder.path("b.ogg"));
    const QString loop = qpath(folder.path("a.ogg"));
    const QString missing = qpath(folder.path("gone.mp3"));
    const CliRun run = runCli({QStringLiteral("tags"), QStringLiteral("--json"), loop, missing}, QStringLiteral("C.UTF-8"));
    EXPECT_EQ(run.exitCode, 1);
    // Both values go into one arg() call, which fills the places in a single pass, so a "%2"
    // inside the first path would not be replaced.
    EXPECT_EQ(run.err, QStringLiteral("quelmoro-cli: Не удаётся прочитать файл: %1: слишком много символических ссылок в пути\n"
                                      "quelmoro-cli: Не удаётся прочитать файл: %2: нет такого файла или папки\n")
                           .arg(loop, missing));
    const QJsonObject first = QJsonDocument::fromJson(run.out.split('\n').front()).object();
    EXPECT_EQ(first[QStringLiteral("error")].toString(),
              QStringLiteral("Не удаётся прочитать файл \"%1\": слишком много символических ссылок в пути").arg(loop));
}
