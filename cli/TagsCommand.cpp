// quelmoro-cli tags: every result of the audio reader that the file's extension picks.

#include "cli/Commands.h"

#include "cli/Failure.h"
#include "cli/Output.h"
#include "scan/FolderListers.h"
#include "core/Errors.h"
#include "core/platform/Files.h"

#include "audio/DsfFile.h"
#include "audio/FlacFile.h"
#include "audio/MpegAudioStream.h"
#include "audio/MonkeysAudioFile.h"
#include "audio/Mp4AudioFile.h"
#include "audio/OggVorbisFile.h"
#include "audio/OpusFile.h"
#include "audio/WmaFile.h"
#include "audio/WavPackFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <sys/stat.h>

namespace cli {

namespace {

// An ordered record of results: printed as "Key: value" lines or as one JSON object.
struct Record {
    using Scalar = std::variant<bool, std::int64_t, double, std::string>;
    // The JSON and the text printers both decide by `children` alone: when it holds anything they
    // descend into it and never look at `value`.
    struct Field {
        std::string key;
        Scalar value;
        // A vector of the type still being defined is allowed since C++17, and it lets records
        // nest to any depth without pointers.
        std::vector<Field> children;   // a nested record when not empty
    };
    // Kept in the order of the add calls, which is the order of the output. runTags also relies on
    // positions here: 0 is "file", 1 is "format", 2 is "ok".
    std::vector<Field> fields;

    // Returns the record so that calls can be chained; the fields come out in the order the chain
    // is written.
    Record &add(std::string key, Scalar value)
    {
        fields.push_back({std::move(key), std::move(value), {}});
        return *this;
    }
    Record &add(std::string key, Record inner)
    {
        // The `false` only fills the unused value. An inner record without fields would leave
        // `children` empty and so be printed as that `false`, not as an empty object.
        fields.push_back({std::move(key), false, std::move(inner.fields)});
        return *this;
    }
};

// Gives the shortest digits that read back as the same double, with a point whatever the locale:
// 0.1 becomes "0.1" and 180.0 becomes "180". The shortest form of a double takes at most 24
// characters, so the buffer holds it. to_chars writes no terminator, hence the string is built
// from the returned end pointer.
std::string numberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Flags and numbers read the same in both forms; `appendString` writes a text its own way.
template <class AppendString>
void appendScalar(std::string &out, const Record::Scalar &value, AppendString appendString)
{
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            // The branches must be `if constexpr`: the lambda is compiled once for each
            // alternative, and a branch meant for another type, such as appending a bool as text,
            // would not compile or would pick the wrong conversion.
            if constexpr (std::is_same_v<T, bool>)
                out += v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                out += std::to_string(v);
            else if constexpr (std::is_same_v<T, double>)
                out += numberText(v);
            else
                appendString(out, v);
        },
        value);
}

// Writes one object without any line break, calling itself for nested records, for example {"ok":
// true, "Vbr": {"Found": false}}. An empty field list gives {}. Nothing is appended after the
// closing brace, so the caller ends the line.
void appendJson(std::string &out, const std::vector<Record::Field> &fields)
{
    out += '{';
    bool first = true;
    for (const auto &[key, value, children] : fields) {
        if (!first)
            out += ", ";
        first = false;
        appendJsonString(out, key);
        out += ": ";
        if (!children.empty()) {
            appendJson(out, children);
            continue;
        }
        appendScalar(out, value, appendJsonString);
    }
    out += '}';
}

// Texts keep their characters; only line breaks are shown escaped so that one field stays one line.
std::string plainText(std::string_view text)
{
    // Going byte by byte is fine for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and can't be taken for a line break.
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Nested records are flattened into dotted keys: the field "Found" inside "Vbr" becomes "
// Vbr.Found: true", at the same indent as the rest. `first` skips leading fields at the outer
// level only; runTags passes 1 because it prints the file name as a heading, while nested records
// start at 0.
void appendText(std::string &out, const std::vector<Record::Field> &fields, std::size_t first,
                const std::string &prefix)
{
    for (std::size_t i = first; i < fields.size(); ++i) {
        const auto &[key, value, children] = fields[i];
        if (!children.empty()) {
            appendText(out, children, 0, prefix + key + ".");
            continue;
        }
        out += "  " + prefix + key + ": ";
        appendScalar(out, value, [](std::string &text, std::string_view v) { text += plainText(v); });
        out += '\n';
    }
}

// Brings integers of all widths to exactly the integer alternative of Scalar. Without it the
// variant would have to choose between bool, int64 and double itself, which for some integer types
// is ambiguous or refused by the compiler.
std::int64_t n(std::int64_t value) { return value; }

// Two upper-case digits for each byte, with nothing between them: the bytes FF FB 90 64 give
// "FFFB9064". The third character of `digits` is for snprintf's terminator.
std::string hex(const std::uint8_t *bytes, std::size_t count)
{
    std::string out;
    char digits[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        out += digits;
    }
    return out;
}

// The codes and indexes are passed on as the reader holds them, not turned into names or rates.
// The keys are what a script reading the JSON looks up, so renaming one changes the output format.
Record frameRecord(const audio::MpegFrame &f)
{
    Record r;
    r.add("Found", f.Found).add("Position", n(f.Position)).add("Size", n(f.Size));
    r.add("ZeroAfterHeader", f.ZeroAfterHeader).add("Header", hex(f.Header, 4));
    r.add("VersionCode", n(f.VersionCode)).add("LayerCode", n(f.LayerCode)).add("Protected", f.Protected);
    r.add("BitrateIndex", n(f.BitrateIndex)).add("SampleRateIndex", n(f.SampleRateIndex));
    r.add("Padded", f.Padded).add("PrivateBit", f.PrivateBit).add("ModeCode", n(f.ModeCode));
    r.add("ModeExtension", n(f.ModeExtension)).add("RightsBit", f.RightsBit);
    r.add("CopyStatusBit", f.CopyStatusBit).add("EmphasisCode", n(f.EmphasisCode));
    return r;
}

Record vbrRecord(const audio::VBRData &v)
{
    Record r;
    r.add("Found", v.Found).add("Id", v.Id).add("Frames", n(v.Frames)).add("Bytes", n(v.Bytes));
    r.add("Scale", n(v.Scale)).add("VendorText", v.VendorText);
    return r;
}

// The last two values are computed by methods of the tag, the others are its fields; all are read
// after the load done in addMp3.
Record id3v1Record(const audio::Id3v1Tag &t)
{
    Record r;
    r.add("TagPresent", t.TagPresent).add("Version", n(t.Version)).add("Title", t.Title).add("Artist", t.Artist);
    r.add("Album", t.Album).add("Year", t.Year).add("Comment", t.Comment).add("Track", n(t.Track));
    r.add("GenreCode", n(t.GenreCode)).add("LyricsPresent", t.LyricsPresent).add("LyricsSize", n(t.LyricsSize));
    r.add("LongArtist", t.LongArtist).add("LongAlbum", t.LongAlbum).add("LongTitle", t.LongTitle);
    r.add("LongComment", t.LongComment).add("Image", t.Image).add("Author", t.Author).add("Lyrics", t.Lyrics);
    r.add("LyricsBlockSize", n(t.LyricsBlockSize())).add("TrailingSize", n(t.TrailingSize()));
    return r;
}

Record id3v2Record(const audio::Id3v2Tag &t)
{
    Record r;
    r.add("TagPresent", t.TagPresent).add("Version", n(t.Version)).add("TagSize", n(t.TagSize));
    r.add("Title", t.Title).add("Artist", t.Artist).add("Album", t.Album).add("TrackNumber", n(t.TrackNumber));
    r.add("TrackText", t.TrackText).add("Year", t.Year).add("Genre", t.Genre).add("Comment", t.Comment);
    r.add("Composer", t.Composer).add("Encoder", t.Encoder).add("RightsText", t.RightsText);
    r.add("Language", t.Language).add("Link", t.Link).add("SizeText", t.SizeText);
    return r;
}

// Like every function in kReadings, it must add "ok" first and as a bool, since runTags reads that
// field by its position. LoadFile runs while that field is being made, so the lines below see the
// loaded values. They are added even when loading returned false, so the set of keys stays the
// same.
void addMp3(Record &r, const std::filesystem::path &path)
{
    audio::MpegAudioStream mpeg;
    r.add("ok", mpeg.LoadFile(path));
    r.add("Bitrate", n(mpeg.Bitrate())).add("FileLength", n(mpeg.FileLength)).add("EncoderTag", mpeg.EncoderTag);
    r.add("Vbr", vbrRecord(mpeg.Vbr)).add("Frame", frameRecord(mpeg.Frame));
    r.add("AudioStart", n(mpeg.AudioStart)).add("AudioEnd", n(mpeg.AudioEnd)).add("DeclaredSize", n(mpeg.DeclaredSize));
    r.add("ID3v1", id3v1Record(mpeg.ID3v1));
    // The folder probe reads genre, comment and year with a reader of its own.
    audio::Id3v2Tag tag;
    // The result is not used: "ok" speaks for the stream reader alone, and whether this tag was
    // found is told by its own TagPresent.
    tag.LoadFile(path);
    r.add("ID3v2", id3v2Record(tag));
}

// A false from LoadFile doesn't shorten the record; the remaining fields are still printed with
// whatever the reader holds.
void addWma(Record &r, const std::filesystem::path &path)
{
    audio::WmaFile wma;
    r.add("ok", wma.LoadFile(path));
    r.add("Valid", wma.Valid).add("FileLength", n(wma.FileLength)).add("Channels", n(wma.Channels));
    r.add("SampleRate", n(wma.SampleRate)).add("Duration", wma.Duration).add("Bitrate", n(wma.Bitrate));
    r.add("Title", wma.Title).add("Artist", wma.Artist).add("Album", wma.Album).add("TrackNumber", n(wma.TrackNumber));
    r.add("Year", wma.Year).add("Genre", wma.Genre).add("Comment", wma.Comment);
}

// Declared ahead because addOgg needs it for its error sentence, while the definition stands after
// the table of readers.
QString unreadReason(const std::filesystem::path &path, bool knownFormat);

// This reader reports a file it can't open by an exception, which is turned here into the "ok":
// false that runTags expects. Other exceptions pass through.
void addOgg(Record &r, const std::filesystem::path &path)
{
    audio::OggVorbisFile ogg;
    try {
        // When LoadFile throws, add has not run yet, so no "ok" is in the record and the handler
        // adds the only one, at the same position.
        r.add("ok", ogg.LoadFile(path));
    } catch (const audio::FileOpenError &) {
        // The sentence the window would show, in the program's language like every other text.
        const core::CommandError error(QStringLiteral("Не удаётся прочитать файл"), QFile::decodeName(path.c_str()),
                                       unreadReason(path, true));
        r.add("ok", false).add("error", error.message().toStdString());
        // A file that was not opened has no results, so the record ends with "ok" and "error".
        // runTags still queues its failure for standard error.
        return;
    }
    r.add("FileLength", n(ogg.FileLength)).add("Channels", n(ogg.Channels)).add("SampleRate", n(ogg.SampleRate));
    r.add("NominalBitrate", n(ogg.NominalBitrate)).add("Samples", n(ogg.Samples)).add("ID3v2Size", n(ogg.ID3v2Size));
    r.add("Title", ogg.Title).add("Artist", ogg.Artist).add("Album", ogg.Album).add("TrackNumber", n(ogg.TrackNumber));
    r.add("Date", ogg.Date).add("Genre", ogg.Genre).add("Comment", ogg.Comment).add("Vendor", ogg.Vendor);
    r.add("Duration", ogg.Duration()).add("Bitrate", n(ogg.Bitrate()));
}

// The newer formats' readers share their results; `extras` adds a format's own after the stream's.
template <class Reader, class Extras>
void addMoreFormat(Record &r, const std::filesystem::path &path, Extras extras)
{
    // Any Reader will do that has these members and a LoadFile returning bool; a missing one is a
    // compile error in the wrapper that names the type.
    Reader reader;
    r.add("ok", reader.LoadFile(path));
    r.add("FileLength", n(reader.FileLength)).add("Channels", n(reader.Channels)).add("SampleRate", n(reader.SampleRate));
    // Counts are printed as signed 64-bit numbers: a larger one, which only a damaged header
    // declares, is cut to 63 bits.
    r.add("Samples", n(static_cast<std::int64_t>(reader.Samples & INT64_MAX))).add("AudioBytes", n(reader.AudioBytes));
    // Called after the load, so the format's own fields sit between the stream's numbers and the
    // tag texts.
    extras(r, reader);
    r.add("Genre", reader.Genre).add("Date", reader.Date).add("Comment", reader.Comment);
    r.add("Duration", reader.Duration()).add("Bitrate", n(reader.Bitrate()));
}

// Nothing to add beyond the shared fields, hence the empty callback. The wrapper itself is needed
// to give the template the plain signature that the table stores.
void addFlac(Record &r, const std::filesystem::path &path)
{
    addMoreFormat<audio::FlacFile>(r, path, [](Record &, const audio::FlacFile &) {});
}

void addM4a(Record &r, const std::filesystem::path &path)
{
    addMoreFormat<audio::Mp4AudioFile>(r, path, [](Record &record, const audio::Mp4AudioFile &mp4) {
        record.add("Codec", mp4.Codec).add("TimeScale", n(mp4.TimeScale));
        // The mask clears the top bit so that the signed value can't turn negative: 2^63 + 5 is
        // printed as 5, while values below 2^63 stay as they are.
        record.add("MediaDuration", n(static_cast<std::int64_t>(mp4.MediaDuration & INT64_MAX)));
    });
}

void addOpus(Record &r, const std::filesystem::path &path)
{
    addMoreFormat<audio::OpusFile>(r, path,
                                   [](Record &record, const audio::OpusFile &opus) { record.add("PreSkip", n(opus.PreSkip)); });
}

void addWavPack(Record &r, const std::filesystem::path &path)
{
    addMoreFormat<audio::WavPackFile>(r, path,
                                      [](Record &record, const audio::WavPackFile &wv) { record.add("Version", n(wv.Version)); });
}

void addApe(Record &r, const std::filesystem::path &path)
{
    addMoreFormat<audio::MonkeysAudioFile>(r, path, [](Record &record, const audio::MonkeysAudioFile &ape) {
        record.add("Version", n(ape.Version)).add("CompressionLevel", n(ape.CompressionLevel));
        record.add("BlocksPerFrame", n(ape.BlocksPerFrame)).add("FinalFrameBlocks", n(ape.FinalFrameBlocks));
        record.add("TotalFrames", n(ape.TotalFrames));
    });
}

void addDsf(Record &r, const std::filesystem::path &path)
{
    addMoreFormat<audio::DsfFile>(r, path, [](Record &record, const audio::DsfFile &dsf) {
        record.add("MetadataOffset", n(dsf.MetadataOffset));
    });
}

// The reader for each extension (compared in lower case) and the format's name in the output.
struct Reading {
    // In lower case and without the dot, because it is compared with a suffix already brought to
    // that form.
    const char *suffix;
    const char *format;
    // Gets a record that already holds "file" and "format", and must add "ok" as a bool next.
    void (*add)(Record &, const std::filesystem::path &);
};
// A new format needs a line here and also a mention in the message of unreadReason and in the
// command's help, which list the extensions by hand.
constexpr Reading kReadings[] = {
    {"mp3", "mp3", addMp3}, {"wma", "wma", addWma},   {"ogg", "ogg", addOgg},   {"flac", "flac", addFlac},
    {"m4a", "m4a", addM4a}, {"opus", "opus", addOpus}, {"wv", "wv", addWavPack}, {"ape", "ape", addApe},
    {"dsf", "dsf", addDsf},
};

// Why a file gave no result: what the system says of it, else that the reader did not recognise it.
QString unreadReason(const std::filesystem::path &path, bool knownFormat)
{
    // Decided before the disk is touched, so a missing file with an unknown extension is reported
    // for its extension.
    if (!knownFormat)
        return QStringLiteral("формат не распознан по расширению (.mp3, .wma, .ogg, .flac, .m4a, .opus, .wv, .ape, .dsf)");
    struct stat status {};
    // errno is taken at once, before another call can change it.
    if (::stat(path.c_str(), &status) != 0)
        return core::systemErrorText(errno);
    // Tested before opening, since on POSIX systems a directory can be opened for reading and
    // would then be reported as unrecognised data.
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("это папка");
    // Opened as the readers open it, so the reason is what they met.
    if (!core::platform::openForReading(path))
        return core::systemErrorText(errno);
    // Reached when the file exists and opens, so what remains is that the reader refused its
    // contents.
    return QStringLiteral("данные файла не распознаны");
}

// Handles each operand on its own: pick the reader, fill a record, print it, and note a failure if
// "ok" is false. An unreadable file doesn't stop the ones after it.
int runTags(const ParsedArguments &arguments, StandardOutput &out)
{
    const bool json = arguments.isOn("--json");
    std::vector<CommandFailure> unread;
    for (const QString &operand : arguments.operands) {
        // The path is what gets opened; the text made from it below serves only for display and
        // for finding the extension.
        const std::filesystem::path path = scan::nativePath(operand);
        // A name in another code page is shown as the list shows it.
        const QString file = scan::pathText(path);
        // Only the part after the last dot counts: "01.Intro.FLAC" gives "flac". A name without a
        // dot gives an empty suffix, which matches no reader.
        const QString suffix = QFileInfo(file).suffix().toLower();
        Record record;
        record.add("file", file.toStdString());
        // Stays null when no suffix matches. The suffixes in the table differ, so at most one
        // entry can be picked and the loop needs no early exit.
        const Reading *reading = nullptr;
        for (const Reading &candidate : kReadings)
            if (suffix == QLatin1String(candidate.suffix))
                reading = &candidate;
        const bool knownFormat = reading != nullptr;
        if (reading) {
            record.add("format", std::string(reading->format));
            reading->add(record, path);
        } else {
            // Adds the same two leading fields as a known format would, so the check of "ok" below
            // holds here too.
            record.add("format", std::string("unknown")).add("ok", false);
        }
        // Field 2 is "ok", after "file" and "format". std::get throws if that field isn't a bool,
        // so a field added ahead of it would break every file.
        if (!std::get<bool>(record.fields[2].value))
            unread.push_back({QStringLiteral("Не удаётся прочитать файл"), file, unreadReason(path, knownFormat)});

        std::string text;
        if (json) {
            appendJson(text, record.fields);
            text += '\n';
        } else {
            text = file.toStdString() + "\n";
            // Starts at 1, as the name is already the heading. An unknown file gives "notes.txt",
            // then "  format: unknown" and "  ok: false".
            appendText(text, record.fields, 1, "");
        }
        // Written file by file, so finished records are out before the next file is read. A failed
        // write throws and ends the command there, before the queued failures are reported.
        out.write(text);
    }
    // Every record first, as a script reads them; then one line for each file that gave none.
    for (const CommandFailure &failure : unread)
        report(failure);
    // One unread file is enough for the failure status, even though the records of the others were
    // printed.
    return unread.empty() ? kSuccess : kFailed;
}

const Option kOptions[] = {
    {"--json", nullptr, nullptr, "по объекту JSON на файл, по строке на объект (JSON Lines)"},
};

} // namespace

const Command tagsCommand = {
    "tags",
    "ФАЙЛ...",
    1,
    -1,
    "всё, что читатели аудиофайлов узнают о каждом файле",
    "Читает каждый ФАЙЛ читателем, которого выбирает расширение (.mp3, .wma, .ogg, .flac, .m4a, .opus,\n"
    ".wv, .ape, .dsf в любом регистре), и выводит все его результаты: имя файла, затем по строке\n"
    "\"  Ключ: значение\" на результат.",
    kOptions,
    "quelmoro-cli tags --json альбом/*.mp3",
    runTags,
};

} // namespace cli
