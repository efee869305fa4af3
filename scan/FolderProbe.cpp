#include "scan/FolderProbe.h"

#include "audio/ByteReader.h"
#include "audio/CueSheet.h"
#include "audio/DsfFile.h"
#include "audio/FlacFile.h"
#include "audio/Id3v2Tag.h"
#include "audio/LongRead.h"
#include "audio/MpegAudioStream.h"
#include "audio/MonkeysAudioFile.h"
#include "audio/Mp4AudioFile.h"
#include "audio/OggVorbisFile.h"
#include "audio/OpusFile.h"
#include "audio/WmaFile.h"
#include "audio/WavPackFile.h"
#include "core/Progress.h"
#include "core/platform/Files.h"
#include "scan/ReadAhead.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace scan {
namespace {

const QString kNoValue = QStringLiteral("-");

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// A text cell: the text, or the no-value mark when there is none.
QString valueOrMark(const QString &value)
{
    return value.isEmpty() ? kNoValue : value;
}

// The readers' pauses during a long read, passed on to the scan's observer.
class EventsDuringRead : public audio::LongReadHook {
public:
    explicit EventsDuringRead(core::ProgressObserver &events) : events_(events) {}
    bool carryOn() override
    {
        events_.processEvents();
        return !events_.stopRequested();
    }

private:
    core::ProgressObserver &events_;
};

// Opens the chosen file once for all its readers, fetching its head and tail at once where the
// listing gave its size, or takes it so opened from the read-ahead.
audio::AudioFile openForReaders(const ChosenAudioFile &chosen, ReadAhead *readAhead)
{
    if (readAhead && chosen.listedSize)
        if (std::optional<audio::AudioFile> fetched = readAhead->takeAudioFile(chosen.path, *chosen.listedSize))
            return std::move(*fetched);
    audio::AudioFile file;
    if (chosen.listedSize)
        file.openAndFetch(chosen.path.c_str(),
                          static_cast<std::int64_t>(std::min<std::uint64_t>(*chosen.listedSize, INT64_MAX)));
    else
        file.open(chosen.path.c_str());
    // A file that cannot be read gives its row empty cells; one that could not be opened for
    // want of descriptors or memory would give them too, silently, so that ends the scan.
    if (file.openError() != 0)
        core::platform::failUnlessUnreadable(chosen.path, file.openError());
    return file;
}

void probeMp3(core::MusicRow &row, audio::AudioFile &file, const QString &separator, const AlbumOptions &options,
              audio::LongReadHook *longRead)
{
    audio::Id3v2Tag tag;
    {
        audio::MpegAudioStream mpeg;
        mpeg.LongRead = longRead;
        mpeg.ReadEncoderTag = false;  // no cell shows it
        mpeg.LoadFile(file);
        if (options.artistAlbum)
            row.name = text(mpeg.ID3v2.Artist) + separator + text(mpeg.ID3v2.Album);
        row.cells << QString::number(mpeg.Bitrate());
        // The MPEG reader read the tag at the file's start as the tag reader does, and keeps it
        // where it found the audio; without audio it forgets it, so the tag is read again.
        if (mpeg.Frame.Found)
            tag = std::move(mpeg.ID3v2);
        else
            tag.LoadFile(file);
    }
    const QString genre = text(tag.Genre);
    row.cells << (genre.isEmpty() ? kNoValue : trimmedText(genre));
    row.cells << countryFromComment(text(tag.Comment));
    row.cells << kNoValue;
    if (options.year)
        row.cells << valueOrMark(text(tag.Year));
}

void probeWma(core::MusicRow &row, audio::AudioFile &file, const AlbumOptions &options)
{
    audio::WmaFile wma;
    wma.LoadFile(file);
    row.cells << QStringLiteral("wma ") + QString::number(wma.Bitrate);
    row.cells << valueOrMark(trimmedText(text(wma.Genre)));
    row.cells << kNoValue << kNoValue;
    if (options.year)
        row.cells << valueOrMark(trimmedText(text(wma.Year)));
}

void probeOgg(core::MusicRow &row, audio::AudioFile &file, const Path &path, const AlbumOptions &options)
{
    audio::OggVorbisFile ogg;
    ogg.LoadFile(file, path);
    row.cells << QStringLiteral("ogg ") + QString::number(ogg.Bitrate());
    row.cells << valueOrMark(trimmedText(text(ogg.Genre)));
    row.cells << kNoValue << kNoValue;
    if (options.year)
        row.cells << valueOrMark(text(ogg.Date));
}

// What the probe takes of a file of the formats read only where no MP3, WMA or Ogg Vorbis is.
struct MoreFormatResults {
    bool read = false;
    QString kind; // the bitrate cell's prefix
    std::uint32_t bitrate = 0;
    std::string genre, date, comment;
};

template <class Reader>
MoreFormatResults readWith(audio::AudioFile &file, const char *kind)
{
    Reader reader;
    MoreFormatResults results;
    results.read = reader.LoadFile(file);
    results.kind = QString::fromLatin1(kind);
    results.bitrate = reader.Bitrate();
    results.genre = reader.Genre;
    results.date = reader.Date;
    results.comment = reader.Comment;
    return results;
}

// The prefix of an MP4 file names its codec; one of another codec keeps the container's name.
MoreFormatResults readMp4(audio::AudioFile &file)
{
    audio::Mp4AudioFile mp4;
    MoreFormatResults results;
    results.read = mp4.LoadFile(file);
    results.kind = mp4.Codec == "aac" || mp4.Codec == "alac" ? QString::fromStdString(mp4.Codec)
                                                             : QStringLiteral("m4a");
    results.bitrate = mp4.Bitrate();
    results.genre = mp4.Genre;
    results.date = mp4.Date;
    results.comment = mp4.Comment;
    return results;
}

MoreFormatResults readMoreFormat(AudioFormat format, audio::AudioFile &file)
{
    switch (format) {
    case AudioFormat::Flac:
        return readWith<audio::FlacFile>(file, "flac");
    case AudioFormat::M4a:
        return readMp4(file);
    case AudioFormat::Opus:
        return readWith<audio::OpusFile>(file, "opus");
    case AudioFormat::WavPack:
        return readWith<audio::WavPackFile>(file, "wv");
    case AudioFormat::Ape:
        return readWith<audio::MonkeysAudioFile>(file, "ape");
    case AudioFormat::Dsf:
        return readWith<audio::DsfFile>(file, "dsf");
    case AudioFormat::Mp3:
    case AudioFormat::Wma:
    case AudioFormat::Ogg:
        break;
    }
    return {};
}

// Album images come with a CUE sheet whose remarks often hold the genre and date that the
// file's own tags lack; the sheet is read only when the row needs them.
void fillFromCueSheet(QString &genre, QString &date, const std::string &folder, const FolderFiles &files,
                      const AlbumOptions &options)
{
    const bool wantsDate = options.year && date.isEmpty();
    if (!genre.isEmpty() && !wantsDate)
        return;
    const std::optional<Path> sheet = chooseCueSheet(folder, files);
    if (!sheet)
        return;
    audio::CueSheet cue;
    cue.LoadFile(*sheet);
    if (genre.isEmpty())
        genre = trimmedText(text(cue.Genre));
    if (wantsDate)
        date = trimmedText(text(cue.Date));
}

void probeMoreFormat(core::MusicRow &row, audio::AudioFile &file, AudioFormat format, const std::string &folder,
                     const FolderFiles &files, const AlbumOptions &options)
{
    const MoreFormatResults results = readMoreFormat(format, file);
    QString genre = trimmedText(text(results.genre));
    QString date = trimmedText(text(results.date));
    // A file that could not be read gives dashes, as a WMA or Ogg Vorbis file does.
    if (results.read)
        fillFromCueSheet(genre, date, folder, files, options);
    row.cells << results.kind + u' ' + QString::number(results.bitrate);
    row.cells << valueOrMark(genre);
    row.cells << countryFromComment(text(results.comment));
    row.cells << kNoValue;
    if (options.year)
        row.cells << valueOrMark(date);
}

} // namespace

std::optional<ChosenAudioFile> chooseAudioFile(const std::string &folder, const std::vector<std::string> &names,
                                               bool moreFormats)
{
    std::vector<ListedFile> listed;
    listed.reserve(names.size());
    for (const std::string &name : names)
        listed.push_back({name});
    FolderFiles files;
    files.keep(listed);
    return chooseAudioFile(folder, files, moreFormats);
}

namespace {

// The formats in the order they are looked for, each with the kind of file it is read from; the
// first three are those every folder was always read from, the rest only where none of those is.
constexpr std::array<std::pair<ChoosableKind, AudioFormat>, 9> kPreference{{
    {ChoosableKind::Mp3, AudioFormat::Mp3},
    {ChoosableKind::Wma, AudioFormat::Wma},
    {ChoosableKind::Ogg, AudioFormat::Ogg},
    {ChoosableKind::Flac, AudioFormat::Flac},
    {ChoosableKind::M4a, AudioFormat::M4a},
    {ChoosableKind::Opus, AudioFormat::Opus},
    {ChoosableKind::WavPack, AudioFormat::WavPack},
    {ChoosableKind::Ape, AudioFormat::Ape},
    {ChoosableKind::Dsf, AudioFormat::Dsf},
}};
constexpr std::size_t kFirstFormats = 3;

// folder / name as one string: a std::filesystem::path would be split into its parts and
// allocate a list of them, for every album.
std::string inFolder(const std::string &folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    joined += folder;
    if (folder.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

// The choice among a listing's files; without `lookInside`, a name a resource-fork file could
// have ends it with nothing.
std::optional<ChosenAudioFile> chooseAmong(const std::string &folder, const FolderFiles &files, bool lookInside,
                                           bool moreFormats)
{
    const std::size_t formats = moreFormats ? kPreference.size() : kFirstFormats;
    for (const auto &[kind, format] : std::span(kPreference).first(formats)) {
        if (!files.has(kind))
            continue;
        for (const ListedFile &file : files.files(kind)) {
            const std::string_view name = file.name;
            if (!lookInside && name.starts_with("._"))
                return std::nullopt;
            if (lookInside && isAppleDouble(folder, name))
                continue;
            return ChosenAudioFile{format, inFolder(folder, name), file.size};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<ChosenAudioFile> chooseAudioFile(const std::string &folder, const FolderFiles &files, bool moreFormats)
{
    return chooseAmong(folder, files, true, moreFormats);
}

std::optional<ChosenAudioFile> guessAudioFile(const std::string &folder, const FolderFiles &files, bool moreFormats)
{
    return chooseAmong(folder, files, false, moreFormats);
}

std::optional<Path> chooseCueSheet(const std::string &folder, const FolderFiles &files)
{
    for (const ListedFile &file : files.files(ChoosableKind::Cue))
        if (!isAppleDouble(folder, file.name))
            return Path(inFolder(folder, file.name));
    return std::nullopt;
}

bool isAppleDouble(const std::string &folder, std::string_view name)
{
    static constexpr std::array<std::uint8_t, 4> kMark{0x00, 0x05, 0x16, 0x07};
    if (!name.starts_with("._"))
        return false;
    audio::AudioFile file;
    std::array<std::uint8_t, 4> head{};
    const std::string path = inFolder(folder, name);
    if (!file.open(path.c_str())) {
        core::platform::failUnlessUnreadable(path, file.openError());
        return false;
    }
    return file.readExact(0, head) && head == kMark;
}

QString countryFromComment(const QString &comment)
{
    static const QString kCountry = QStringLiteral("Country: ");
    if (!comment.startsWith(kCountry, Qt::CaseSensitive))
        return kNoValue;
    QString country = comment.mid(kCountry.size());
    country.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    return country;
}

QString trimmedText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

void FolderTagProbe::probe(core::MusicRow &row, const std::string &folder, const QString &separator,
                           const AlbumOptions &options)
{
    probe(row, folder, readFolderFiles(folder), separator, options);
}

void FolderTagProbe::probe(core::MusicRow &row, const std::string &folder, const FolderFiles &files, const QString &separator,
                           const AlbumOptions &options)
{
    const std::optional<ChosenAudioFile> file = chooseAudioFile(folder, files, options.moreFormats);
    if (!file) {
        row.cells << kNoValue << kNoValue << kNoValue << kNoValue;
        if (options.year)
            row.cells << kNoValue;
        return;
    }
    std::optional<EventsDuringRead> longRead;
    if (events_)
        longRead.emplace(*events_);
    // A damaged or vanished file ends its folder's probe quietly; the cells written so far stay.
    // A stop during a long read (audio::ReadStopped) and a failure of the read itself go on to
    // the scan.
    try {
        audio::AudioFile opened = openForReaders(*file, readAhead_);
        switch (file->format) {
        case AudioFormat::Mp3:
            probeMp3(row, opened, separator, options, longRead ? &*longRead : nullptr);
            break;
        case AudioFormat::Wma:
            probeWma(row, opened, options);
            break;
        case AudioFormat::Ogg:
            probeOgg(row, opened, file->path, options);
            break;
        case AudioFormat::Flac:
        case AudioFormat::M4a:
        case AudioFormat::Opus:
        case AudioFormat::WavPack:
        case AudioFormat::Ape:
        case AudioFormat::Dsf:
            probeMoreFormat(row, opened, file->format, folder, files, options);
            break;
        }
        if (readAhead_)
            readAhead_->closeLater(std::move(opened));
    } catch (const audio::ReadStopped &) {
        throw;
    } catch (const core::platform::ReadFailure &) {
        throw;
    } catch (const ReadAheadStopped &) {
        throw;
    } catch (...) {
    }
}

} // namespace scan
