#pragma once
// The album scan: every folder two or more levels below the music root (root/group/album)
// that is larger than the minimum size becomes one music row, its cells read from one audio
// file of the folder. The window's scan button and `quelmoro-cli scan` both run scanCollection.

#include "core/RowListModel.h"
#include "scan/FolderListers.h"
#include "scan/ReadAhead.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace core {
class ProgressObserver;
} // namespace core
namespace settings {
class SettingsFile;
} // namespace settings

namespace scan {

// Marks in album names, letter case significant, found anywhere in the name.
inline const QString kUnsortedMark = QStringLiteral("xxxx - Unsorted");
inline const QString kIncompleteMark = QStringLiteral(" [--]");

// The run-state options the scan and the probe look at. They are asked for again for every
// folder, since the window's menu stays usable while a scan runs.
struct AlbumOptions {
    bool upperCase = false;   // group part of new album names in capitals
    bool year = false;        // year cell
    bool artistAlbum = false; // album name from the MP3 tag
    // Folders without MP3, WMA or Ogg Vorbis audio are read from the other formats
    // (read_more_formats); off, they get dashes.
    bool moreFormats = true;
};
using AlbumOptionsSource = std::function<AlbumOptions()>;

// The settings a scan reads when it starts.
struct ScanSettings {
    int minLimit = 10;
    QString separator = QStringLiteral("  \\  ");
    // Threads reading ahead of the scan (readahead_jobs); 1 for none.
    int readAheadJobs = 8;

    static ScanSettings read(const settings::SettingsFile &file);
};

// A read-ahead thread count as given: at least 1, at most kMaxReadAheadJobs.
int clampedReadAheadJobs(int requested);

// Fills cells 1 to 5 of a new row from one audio file of its folder, and may rename it.
// `files` is what the scan read of the folder for its size, so the folder is read once.
class FolderProbe {
public:
    virtual ~FolderProbe() = default;
    // `folder`: the folder's native path, its bytes.
    virtual void probe(core::MusicRow &row, const std::string &folder, const FolderFiles &files,
                       const QString &separator, const AlbumOptions &options) = 0;
    // Where the files it reads may have been fetched ahead (null: nowhere); set for one scan.
    virtual void useReadAhead(ReadAhead * /*readAhead*/) {}
};

struct Candidate {
    std::string folder; // full native path, its bytes (see ListedFolder)
    // Where the path below the root ("/" between the folder names) starts in `folder`; its text
    // is made when the folder's turn comes, not kept for every folder of the walk.
    std::size_t relativeStart = 0;
    // The folder's files as the walk read them; without them the folder is read when its turn comes.
    std::optional<FolderFiles> files = std::nullopt;

    std::string_view relative() const { return std::string_view(folder).substr(relativeStart); }
};

// The root as the run state keeps it: with a final "/".
Path withFinalSeparator(const Path &root);

// The folders a scan made no row of.
struct LeftOut {
    int alreadyListed = 0; // the list holds a row of the same folder already
    int belowLimit = 0;    // not larger than the minimum size
    int unreadable = 0;    // folders at any level that could not be read
    Path firstUnreadable;  // the first of them in walk order
    int firstError = 0;    // and why (an errno value)
};

// Folders two or more levels below the root, in the sub-folder lister's order, each with its
// files from the walk's one read of it. Events are let through inside the walk and twice for
// each folder it found. A stop request seen in the walk ends it once it has found one such
// folder. Folders that could not be read are no candidates; they are counted in `leftOut`, the
// root too.
// With `readAhead` (started at the root with its final "/"), the folders are read through it.
std::vector<Candidate> findCandidates(const Path &root, core::ProgressObserver &events, ReadAhead *readAhead = nullptr,
                                      LeftOut *leftOut = nullptr);

// The candidate's folder names joined by the separator; with `upperCase`, the part before the
// first separator in capitals by the locale's rules.
QString albumName(const QString &relative, const QString &separator, bool upperCase);

// What a scan could tell of a folder again in a later one (core::ListRow::origin): its device
// and inode, and its name, which a new folder given a freed inode number is unlikely to share.
// Empty for a folder not known.
QByteArray folderOrigin(const Path &folder, const FolderIdentity &identity);
QByteArray folderOrigin(std::string_view folder, const FolderIdentity &identity);

// Reads the candidates into new rows of `list`, giving back what each held once it is read. A candidate whose folder a row of the list came
// from already is passed over. Events are let through twice for every folder that gets a row
// (after its size, after its probe); a stop request seen after the probe ends the loop, so every
// row added is complete; a stop inside the probe's read ends it without the row. Returns true
// when it was stopped.
bool readAlbums(const Path &root, std::vector<Candidate> candidates, const ScanSettings &settings,
                const AlbumOptionsSource &options, FolderProbe &probe, core::RowListModel &list,
                core::ProgressObserver &events, LeftOut *leftOut = nullptr);

// Testers' mode over every row of the list: marked albums smaller than `limit` megabytes are
// removed; the marked albums that stay are counted.
struct TestersCounts {
    int unsorted = 0;
    int incomplete = 0;
};
TestersCounts removeSmallMarkedAlbums(core::RowListModel &list, int limit);
// The marked albums among the list's rows, as counted after that removal.
TestersCounts countMarkedAlbums(const core::RowListModel &list);

// "Альбомов: " and the row count, with the testers' counters when either is above 0.
QString albumsCaption(int rows, const TestersCounts &counts);

struct ScanRequest {
    Path root;
    ScanSettings settings;
    AlbumOptionsSource options = [] { return AlbumOptions{}; };
    bool testersMode = false;
    // Read after the loop, as a setting changed meanwhile counts.
    std::function<int()> testersLimit = [] { return 20; };
    // Called when the walk is over and the loop over the candidates, which a stop request can
    // end, begins.
    std::function<void(int candidates)> loopStarts;
    // How far the read-ahead may get and when it starts.
    ReadAheadLimits readAheadLimits = {};
    // Where to put what the read-ahead did (may be null), when the scan ends without a failure.
    ReadAhead::Stats *statsOut = nullptr;
};

struct ScanOutcome {
    int candidates = 0;
    int rowsAdded = 0; // before testers' mode
    bool stopped = false;
    TestersCounts counts;
    LeftOut leftOut;
};

// The whole scan after the folder choice: candidates, rows, testers' mode. With more than one
// read-ahead job, threads list the folders and fetch the audio files ahead of it; the rows are
// the same either way. A folder or file that fails to be read for any reason but
// core::platform::meansUnreadable (no descriptors or memory left, an I/O error, a path too long)
// ends the scan with a core::CommandError naming it; the rows read before it stay in the list.
ScanOutcome scanCollection(const ScanRequest &request, FolderProbe &probe, core::RowListModel &list,
                           core::ProgressObserver &events);

} // namespace scan
