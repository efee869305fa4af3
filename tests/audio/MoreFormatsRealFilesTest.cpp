// The newer formats' readers on files made by Debian's encoders (make_more_files.py) and by the
// kit's byte builders, held to what mutagen reads of the same files: duration, sample rate,
// channels, genre, date and comment, and the bitrate against the audio's bytes as the script
// counts them from the file's own layout.

#include "audio/ByteReader.h"
#include "audio/DsfFile.h"
#include "audio/FlacFile.h"
#include "audio/MonkeysAudioFile.h"
#include "audio/Mp4AudioFile.h"
#include "audio/OpusFile.h"
#include "audio/WavPackFile.h"

#include "tests/support/Files.h"
#include "tests/support/LosslessBytes.h"
#include "tests/support/MoreFormatFiles.h"
#include "tests/support/RunProgram.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Read {
    bool ok = false;
    double duration = 0;
    std::uint32_t sampleRate = 0, bitrate = 0;
    std::uint16_t channels = 0;
    std::int64_t audioBytes = 0;
    std::string genre, date, comment, codec;
};

// With `before`, the same reader reads that file first. With `opened`, the file is handed to the
// reader opened already, as the folder probe hands it.
template <class Reader>
Read readWith(const fs::path &path, const fs::path *before, bool opened)
{
    Reader reader;
    if (before)
        reader.LoadFile(*before);
    Read read;
    if (opened) {
        audio::AudioFile file;
        file.open(path);
        read.ok = reader.LoadFile(file);
    } else {
        read.ok = reader.LoadFile(path);
    }
    read.duration = reader.Duration();
    read.sampleRate = reader.SampleRate;
    read.channels = reader.Channels;
    read.bitrate = reader.Bitrate();
    read.audioBytes = reader.AudioBytes;
    read.genre = reader.Genre;
    read.date = reader.Date;
    read.comment = reader.Comment;
    if constexpr (std::is_same_v<Reader, audio::Mp4AudioFile>)
        read.codec = reader.Codec;
    return read;
}

Read readFile(const fs::path &path, const fs::path *before = nullptr, bool opened = false)
{
    const std::string extension = QString::fromStdString(path.extension().native()).toLower().toStdString();
    if (extension == ".flac")
        return readWith<audio::FlacFile>(path, before, opened);
    if (extension == ".m4a")
        return readWith<audio::Mp4AudioFile>(path, before, opened);
    if (extension == ".opus")
        return readWith<audio::OpusFile>(path, before, opened);
    if (extension == ".wv")
        return readWith<audio::WavPackFile>(path, before, opened);
    if (extension == ".ape")
        return readWith<audio::MonkeysAudioFile>(path, before, opened);
    if (extension == ".dsf")
        return readWith<audio::DsfFile>(path, before, opened);
    return {};
}

// Monkey's Audio and DSF files as the kit lays them out.
bool makeBuiltFiles(const fs::path &dir)
{
    using namespace testsupport;
    const std::vector<std::pair<std::string, std::string>> texts{
        {"Genre", "Русский рок"}, {"Year", "1988"}, {"Comment", "Country: Russia"}};
    ApeFileSpec ape399;
    ape399.tail = apeTag(texts);
    ApeFileSpec ape398 = ape399;
    ape398.version = 3980;
    ape398.channels = 1;
    ape398.sampleRate = 48000;
    ape398.tail = apeTag(texts) + id3v1Tag("Title");
    ApeFileSpec apeBare;
    apeBare.totalFrames = 1;
    apeBare.finalFrameBlocks = 44100;
    apeBare.frameBytes = 90000;
    const AlbumTags tags{.genre = "Русский рок", .date = "1988", .comment = "Country: Russia"};
    return writeFile(dir / "ape_399_tagged.ape", monkeysAudioFile(ape399))
           && writeFile(dir / "ape_398_id3v1.ape", monkeysAudioFile(ape398))
           && writeFile(dir / "ape_bare.ape", monkeysAudioFile(apeBare))
           && makeDsf(dir / "dsf_64_tagged.dsf", tags)
           && writeFile(dir / "dsf_128_mono.dsf",
                        dsfFile({.sampleRate = 5644800, .channels = 1, .samples = 5644800 * 2 + 1000}))
           && writeFile(dir / "dsf_bare.dsf", dsfFile({}));
}

struct Facts {
    std::string file;
    bool ok = false;
    double length = 0;
    std::int64_t sampleRate = 0; // 0: mutagen does not say
    std::int64_t channels = 0, audioBytes = 0;
    std::string genre, date, comment;
    std::string codec; // M4A: "mp4a.40.2", "mp4a.6B", "alac"
};

class MoreFormatsRealFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString script = QStringLiteral(QUELMORO_SOURCE_DIR "/tests/audio/make_more_files.py");
        const fs::path dir = s_dir->path().toStdString();
        if (!testsupport::runProgram(QStringLiteral(QUELMORO_PYTHON3), {script, "make", s_dir->path()})
            || !makeBuiltFiles(dir))
            return;
        QStringList arguments{script, "facts", s_dir->filePath(".facts.jsonl")};
        for (const auto &entry : fs::directory_iterator(dir))
            if (entry.path().filename().native()[0] != '.')
                arguments << QString::fromStdString(entry.path().native());
        if (!testsupport::runProgram(QStringLiteral(QUELMORO_PYTHON3), arguments))
            return;
        QFile lines(s_dir->filePath(".facts.jsonl"));
        if (!lines.open(QIODevice::ReadOnly))
            return;
        s_facts = new std::vector<Facts>;
        while (!lines.atEnd()) {
            const QJsonObject o = QJsonDocument::fromJson(lines.readLine()).object();
            s_facts->push_back({o["file"].toString().toStdString(), o["ok"].toBool(), o["length"].toDouble(),
                                o["sample_rate"].toInteger(), o["channels"].toInteger(), o["audio_bytes"].toInteger(),
                                o["genre"].toString().toStdString(), o["date"].toString().toStdString(),
                                o["comment"].toString().toStdString(), o["codec"].toString().toStdString()});
        }
    }
    static void TearDownTestSuite()
    {
        delete s_facts;
        s_facts = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_facts) << "making the files or reading them with mutagen failed (see above)"; }

    static QTemporaryDir *s_dir;
    static std::vector<Facts> *s_facts;
};
QTemporaryDir *MoreFormatsRealFiles::s_dir = nullptr;
std::vector<Facts> *MoreFormatsRealFiles::s_facts = nullptr;

} // namespace

TEST_F(MoreFormatsRealFiles, EveryReaderAgreesWithMutagen)
{
    ASSERT_EQ(s_facts->size(), 25u);
    for (const Facts &facts : *s_facts) {
        SCOPED_TRACE(facts.file);
        ASSERT_TRUE(facts.ok);
        const Read read = readFile(facts.file);
        ASSERT_TRUE(read.ok);
        EXPECT_NEAR(read.duration, facts.length, 1e-6);
        if (facts.sampleRate) {
            EXPECT_EQ(read.sampleRate, facts.sampleRate);
        }
        // ffmpeg writes 2 into a mono AAC track's sample entry, and mutagen reports that; the
        // decoder configuration says 1.
        if (!facts.file.ends_with("_aac_mono.m4a")) {
            EXPECT_EQ(read.channels, facts.channels);
        }
        EXPECT_EQ(read.genre, facts.genre);
        EXPECT_EQ(read.date, facts.date);
        EXPECT_EQ(read.comment, facts.comment);
        EXPECT_EQ(read.audioBytes, facts.audioBytes);
        const double definition = double(facts.audioBytes) * 8 / facts.length / 1000;
        EXPECT_NEAR(double(read.bitrate), definition, 1.0);
        EXPECT_GT(read.bitrate, 0u);
        // mp4a holds MP3 too; its object type says which.
        if (!facts.codec.empty()) {
            const bool mp3 = facts.codec == "mp4a.6B" || facts.codec == "mp4a.69";
            EXPECT_EQ(read.codec, facts.codec.starts_with("mp4a.40") ? "aac" : mp3 ? "mp3" : facts.codec);
        }
    }
}

TEST_F(MoreFormatsRealFiles, AReaderUsedAgainKeepsNothingOfTheFileBefore)
{
    // After a file of its own, a file that is gone and one that is there but holds no stream
    // (zeros), each by name and opened already.
    QTemporaryDir others;
    ASSERT_TRUE(others.isValid());
    for (const Facts &facts : *s_facts) {
        const fs::path before = facts.file;
        const std::string extension = before.extension().native();
        const fs::path missing = fs::path(others.path().toStdString()) / ("missing" + extension);
        const fs::path zeros = fs::path(others.path().toStdString()) / ("zeros" + extension);
        ASSERT_TRUE(testsupport::writeBytes(QString::fromStdString(zeros.native()), QByteArray(4096, '\0')));
        for (const fs::path &second : {missing, zeros})
            for (const bool opened : {false, true}) {
                SCOPED_TRACE(facts.file + " then " + second.filename().native() + (opened ? ", opened" : ", by name"));
                const Read read = readFile(second, &before, opened);
                EXPECT_FALSE(read.ok);
                EXPECT_EQ(read.duration, 0.0);
                EXPECT_EQ(read.sampleRate, 0u);
                EXPECT_EQ(read.channels, 0u);
                EXPECT_EQ(read.audioBytes, 0);
                EXPECT_EQ(read.bitrate, 0u);
                EXPECT_EQ(read.genre, "");
                EXPECT_EQ(read.date, "");
                EXPECT_EQ(read.comment, "");
            }
    }
}

TEST_F(MoreFormatsRealFiles, TheFilesAreWhatTheirNamesSay)
{
    // The layouts the readers must find their way through are really in the files.
    const auto bytes = [](const char *name) { return testsupport::readBytes(s_dir->filePath(QLatin1String(name))); };
    for (const char *name : {"m4a_aac_mono.m4a", "m4a_alac_hires.m4a"}) {
        const QByteArray front = bytes(name);
        EXPECT_LT(front.indexOf("moov"), front.indexOf("mdat")) << name;
    }
    for (const char *name : {"m4a_aac_end.m4a", "m4a_alac_end.m4a"}) {
        const QByteArray back = bytes(name);
        EXPECT_GT(back.indexOf("moov"), back.indexOf("mdat")) << name;
    }
    // Fragmented: every sample after an empty moov, or moov's samples and then fragments.
    const QByteArray fragmented = bytes("m4a_aac_fragmented.m4a");
    EXPECT_GT(fragmented.indexOf("moof"), fragmented.indexOf("moov"));
    EXPECT_GT(fragmented.indexOf("mdat"), fragmented.indexOf("moof"));
    const QByteArray fragments = bytes("m4a_aac_fragments.m4a");
    EXPECT_GT(fragments.count("moof"), 3);
    EXPECT_LT(fragments.indexOf("mdat"), fragments.indexOf("moof"));
    // A genre of the ID3v1 list as AtomicParsley stores it: its number.
    EXPECT_GT(bytes("m4a_aac_mono.m4a").indexOf("gnre"), 0);
    EXPECT_TRUE(bytes("flac_id3v2_front.flac").startsWith("ID3"));
    EXPECT_EQ(bytes("wv_id3v1.wv").right(128).left(3), "TAG");
    const QByteArray picture = bytes("opus_picture.opus");
    // The tags packet runs over more than one page: a third page starts before the audio.
    EXPECT_GT(picture.indexOf("OggS", picture.indexOf("OpusTags")), 0);
    EXPECT_GT(picture.size(), 60000);
    EXPECT_GT(bytes("flac_picture_padding.flac").size(), 60000 + 65536);
}
