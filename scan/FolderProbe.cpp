#include "scan/FolderProbe.h"

#include "audio/ByteReader.h"
#include "audio/Id3v2Tag.h"
#include "audio/MpegAudioStream.h"
#include "audio/OggVorbisFile.h"
#include "audio/WmaFile.h"
#include "core/Progress.h"
#include "scan/ReadAhead.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace scan {
namespace {

const QString kNoValue = QStringLiteral("-");

bool endsWithIgnoringCase(const std::string &name, std::string_view extension)
{
    if (name.size() < extension.size())
        return false;
    return std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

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
        file.openAndFetch(chosen.path, static_cast<std::int64_t>(
                                           std::min<std::uint64_t>(*chosen.listedSize, INT64_MAX)));
    else
        file.open(chosen.path);
    return file;
}

void probeMp3(core::MusicRow &row, audio::AudioFile &file, const QString &separator, const AlbumOptions &options,
              audio::LongReadHook *longRead)
{
    {
        audio::MpegAudioStream mpeg;
        mpeg.LongRead = longRead;
        mpeg.LoadFile(file);
        if (options.artistAlbum)
            row.name = text(mpeg.ID3v2.Artist) + separator + text(mpeg.ID3v2.Album);
        row.cells << QString::number(mpeg.Bitrate());
    }
    // The second tag read walks the same bytes again, from what the MPEG reader fetched.
    audio::Id3v2Tag tag;
    tag.LoadFile(file);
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

} // namespace

std::optional<ChosenAudioFile> chooseAudioFile(const Path &folder, const std::vector<std::string> &names)
{
    return chooseAudioFile(folder, FolderFiles{.visibleBytes = 0, .names = names, .sizes = {}});
}

namespace {

// The choice among a listing's files; without `lookInside`, a name a resource-fork file could
// have ends it with nothing.
std::optional<ChosenAudioFile> chooseAmong(const Path &folder, const FolderFiles &files, bool lookInside)
{
    const std::vector<std::string> &names = files.names;
    static constexpr std::array<std::pair<std::string_view, AudioFormat>, 3> kPreference{{
        {".mp3", AudioFormat::Mp3},
        {".wma", AudioFormat::Wma},
        {".ogg", AudioFormat::Ogg},
    }};
    for (const auto &[extension, format] : kPreference) {
        std::vector<std::pair<QString, const std::string *>> matching;
        for (const std::string &name : names)
            if (endsWithIgnoringCase(name, extension))
                matching.emplace_back(foldedName(name), &name);
        std::sort(matching.begin(), matching.end(), [](const auto &a, const auto &b) {
            return comesBeforeFolded(a.first, *a.second, b.first, *b.second);
        });
        for (const auto &[key, name] : matching) {
            if (!lookInside && name->starts_with("._"))
                return std::nullopt;
            if (lookInside && isAppleDouble(folder, *name))
                continue;
            ChosenAudioFile chosen{format, folder / *name};
            if (const auto index = static_cast<std::size_t>(name - names.data()); index < files.sizes.size())
                chosen.listedSize = files.sizes[index];
            return chosen;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<ChosenAudioFile> chooseAudioFile(const Path &folder, const FolderFiles &files)
{
    return chooseAmong(folder, files, true);
}

std::optional<ChosenAudioFile> guessAudioFile(const Path &folder, const FolderFiles &files)
{
    return chooseAmong(folder, files, false);
}

bool isAppleDouble(const Path &folder, const std::string &name)
{
    static constexpr std::array<std::uint8_t, 4> kMark{0x00, 0x05, 0x16, 0x07};
    if (!name.starts_with("._"))
        return false;
    audio::AudioFile file;
    std::array<std::uint8_t, 4> head{};
    return file.open(folder / name) && file.readExact(0, head) && head == kMark;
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

void FolderTagProbe::probe(core::MusicRow &row, const Path &folder, const QString &separator,
                           const AlbumOptions &options)
{
    probe(row, folder, readFolderFiles(folder), separator, options);
}

void FolderTagProbe::probe(core::MusicRow &row, const Path &folder, const FolderFiles &files, const QString &separator,
                           const AlbumOptions &options)
{
    const std::optional<ChosenAudioFile> file = chooseAudioFile(folder, files);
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
    // So does a stop requested during a long read (audio::ReadStopped).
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
        }
    } catch (...) {
    }
}

} // namespace scan
