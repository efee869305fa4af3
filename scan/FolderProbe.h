#pragma once
// The folder tag probe: one audio file of an album folder (the first MP3, else WMA, else Ogg
// Vorbis; in a folder of none of these, the first FLAC, else M4A, Opus, WavPack, APE, DSF)
// stands for the whole album and gives the row its bitrate, style, country and year.

#include "scan/AlbumScan.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class ProgressObserver;
} // namespace core

namespace scan {

enum class AudioFormat { Mp3, Wma, Ogg, Flac, M4a, Opus, WavPack, Ape, Dsf };

struct ChosenAudioFile {
    AudioFormat format;
    std::string path; // its bytes, as the folder's path and the listed name give them
    std::optional<std::uint64_t> listedSize = std::nullopt; // as the folder's listing gave it
};

// The file the probe reads: among `names` the first in the folder's name order ending in
// ".mp3", else ".wma", else ".ogg", letter case ignored. Only when there is none of these, and
// with `moreFormats`, the first ".flac", else ".m4a", ".opus", ".wv", ".ape", ".dsf": a folder
// that holds any of the first three is read as it always was.
// A macOS resource-fork file ("._" and the track's name) is never chosen: it would stand for the
// album with no audio and no tags.
std::optional<ChosenAudioFile> chooseAudioFile(const std::string &folder, const std::vector<std::string> &names,
                                               bool moreFormats = true);
// The same among the files of a listing, with the size it gave of the file chosen.
std::optional<ChosenAudioFile> chooseAudioFile(const std::string &folder, const FolderFiles &files, bool moreFormats = true);

// The file chooseAudioFile would choose, found without opening any: nothing where a name that
// might be a resource-fork file comes first, as only opening it would tell.
std::optional<ChosenAudioFile> guessAudioFile(const std::string &folder, const FolderFiles &files, bool moreFormats = true);

// The CUE sheet whose remarks fill what the folder's file lacks: the first ".cue" in the folder's
// name order that is no resource-fork file.
std::optional<Path> chooseCueSheet(const std::string &folder, const FolderFiles &files);

// An AppleDouble file: its name starts with "._" and its first four bytes are 00 05 16 07.
bool isAppleDouble(const std::string &folder, std::string_view name);

// The country of an MP3 comment that starts with "Country: " (letter case significant), its
// line breaks (CR LF) shown as " / "; "-" for any other comment.
QString countryFromComment(const QString &comment);

// Without the leading and trailing characters of codes 0 to 32.
QString trimmedText(const QString &text);

// The probe over the audio readers. The chosen file's reading runs under one guard, whatever its
// format: an error in it leaves the cells written so far, and the scan goes on. A file that
// cannot be opened for any reason but core::platform::meansUnreadable throws
// core::platform::ReadFailure.
//
// With `events`, a long read inside one file (the frame search through a big file that holds no
// MPEG audio) lets events through every few milliseconds, and a stop request seen there throws
// audio::ReadStopped: the scan drops the half-read row and ends.
class FolderTagProbe : public FolderProbe {
public:
    explicit FolderTagProbe(core::ProgressObserver *events = nullptr) : events_(events) {}

    void probe(core::MusicRow &row, const std::string &folder, const FolderFiles &files, const QString &separator,
               const AlbumOptions &options) override;
    void useReadAhead(ReadAhead *readAhead) override { readAhead_ = readAhead; }
    // The same, reading the folder first.
    void probe(core::MusicRow &row, const std::string &folder, const QString &separator, const AlbumOptions &options);

private:
    core::ProgressObserver *events_;
    ReadAhead *readAhead_ = nullptr;
};

} // namespace scan
