#include "scan/AlbumScan.h"

#include "audio/LongRead.h"
#include "core/Locale.h"
#include "core/Progress.h"
#include "core/platform/Files.h"
#include "scan/ReadAhead.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <QSet>

namespace scan {

ScanSettings ScanSettings::read(const settings::SettingsFile &file)
{
    ScanSettings settings;
    settings.minLimit = file.readInteger(settings::kMinLimitScan);
    settings.separator = file.read(settings::kSeparatorGroupAlbum);
    settings.readAheadJobs = clampedReadAheadJobs(file.readInteger(settings::kReadAheadJobs));
    return settings;
}

int clampedReadAheadJobs(int requested)
{
    return std::clamp(requested, 1, kMaxReadAheadJobs);
}

Path withFinalSeparator(const Path &root)
{
    std::string text = root.native();
    if (text.empty() || text.back() != '/')
        text += '/';
    return Path(std::move(text));
}

std::vector<Candidate> findCandidates(const Path &root, core::ProgressObserver &events, ReadAhead *readAhead,
                                      LeftOut *leftOut)
{
    const std::string rootText = withFinalSeparator(root).native();
    std::vector<ListedFolder> folders;
    // A stop asked for during the walk (closing the window, Ctrl-C) ends it once it has found an
    // album; the loop then reads albums up to the first row, as it would after a whole walk.
    // The walk counts what it could not read, the root included, which is in no listing of its own.
    UnreadFolders unread;
    listSubFolders(rootText, folders, &events, readAhead, 2, &unread);
    if (leftOut && unread.count > 0) {
        if (leftOut->unreadable == 0) {
            leftOut->firstUnreadable = unread.first;
            leftOut->firstError = unread.firstError;
        }
        leftOut->unreadable += unread.count;
    }

    std::vector<Candidate> candidates;
    candidates.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        events.processEvents();
        if (folders[i].files.readError != 0) {
            // Its albums, or it as one, are missing from the list (the walk counted it): the user
            // is told, not the row.
            events.processEvents();
            continue;
        }
        // Group folders sit right below the root: their relative path has no separator. Every
        // listed path starts with the root as given, so the cut is exact.
        if (folders[i].path.find('/', rootText.size()) != std::string::npos)
            candidates.push_back({std::move(folders[i].path), rootText.size(), std::move(folders[i].files)});
        events.processEvents();
    }
    return candidates;
}

QString albumName(const QString &relative, const QString &separator, bool upperCase)
{
    QString name = relative;
    name.replace(u'/', separator);
    const qsizetype group = separator.isEmpty() ? -1 : name.indexOf(separator);
    if (upperCase && group >= 0)
        name = core::locale::upper(name.left(group)) + name.mid(group);
    return name;
}

QByteArray folderOrigin(const Path &folder, const FolderIdentity &identity)
{
    return folderOrigin(std::string_view(folder.native()), identity);
}

QByteArray folderOrigin(std::string_view folder, const FolderIdentity &identity)
{
    if (identity.inode == 0)
        return {};
    // The folder's own name: what follows the last "/", as Path::filename gives it.
    const std::string_view name = folder.substr(folder.rfind('/') + 1);
    // "device:inode/" and the name, made once per album (snprintf would parse its format each time).
    char numbers[48];
    char *end = std::to_chars(numbers, numbers + 20, static_cast<unsigned long long>(identity.device)).ptr;
    *end++ = ':';
    end = std::to_chars(end, end + 20, static_cast<unsigned long long>(identity.inode)).ptr;
    *end++ = '/';
    const auto length = static_cast<qsizetype>(end - numbers);
    QByteArray origin;
    origin.reserve(length + static_cast<qsizetype>(name.size()));
    origin.append(numbers, length);
    origin.append(name.data(), static_cast<qsizetype>(name.size()));
    return origin;
}

namespace {

// Whether the size cell's text (whole megabytes and the first decimal, cut) shows a number
// above `limit`: "10,0" does not exceed 10, "10,1" does.
bool shownAbove(std::uint64_t bytes, int limit)
{
    constexpr std::uint64_t kMegabyte = 1048576;
    if (limit < 0)
        return true;
    const std::uint64_t whole = bytes / kMegabyte, tenths = bytes % kMegabyte * 10 / kMegabyte;
    return whole > std::uint64_t(limit) || (whole == std::uint64_t(limit) && tenths > 0);
}

} // namespace

namespace {

// Texts the cells of many rows share (sizes, bitrates, genres, countries, years) are kept once:
// a row's cells take a few bytes more than the pointer to a text many rows hold already. The set
// stops growing at a bound, so a collection of texts all different costs no more than without.
class SharedTexts {
public:
    void share(QStringList &cells)
    {
        for (QString &cell : cells) {
            if (cell.isEmpty())
                continue;
            if (const auto known = texts_.constFind(cell); known != texts_.cend())
                cell = *known;
            else if (texts_.size() < kMostTexts)
                texts_.insert(cell);
        }
    }

private:
    static constexpr qsizetype kMostTexts = 1 << 16;
    QSet<QString> texts_;
};

} // namespace

bool readAlbums(const Path &root, std::vector<Candidate> candidates, const ScanSettings &settings,
                const AlbumOptionsSource &options, FolderProbe &probe, core::RowListModel &list,
                core::ProgressObserver &events, LeftOut *leftOut)
{
    const QString rootText = pathText(withFinalSeparator(root));
    // Asked once for the scan: the locale is not asked again for every album.
    const QChar decimalSeparator = core::locale::decimalSeparator();
    LeftOut ignored;
    LeftOut &counts = leftOut ? *leftOut : ignored;
    // The folders the list's rows came from: a second scan of the same root, or of a folder
    // inside one scanned before, adds only what is new.
    QSet<QByteArray> listed;
    for (int i = 0; i < list.size(); ++i)
        if (!list.row(i).origin.isEmpty())
            listed.insert(list.row(i).origin);
    SharedTexts shared;
    events.setMaximum(static_cast<int>(candidates.size()));
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        // Taken out of the list, so that what the walk kept of it is given back once it is read.
        const Candidate candidate = std::move(candidates[j]);
        events.setPosition(static_cast<int>(j) + 1);
        const QString relative = pathText(candidate.relative());
        events.setStatus(QLatin1Char(' ') + rootText + relative);
        std::optional<FolderFiles> readNow;
        const FolderFiles &files = candidate.files ? *candidate.files : readNow.emplace(readFolderFiles(candidate.folder));
        QByteArray origin = folderOrigin(std::string_view(candidate.folder), files.folder);
        if (!origin.isEmpty() && listed.contains(origin)) {
            ++counts.alreadyListed;
            events.setPosition(0);
            continue;
        }
        // The number shown is what is compared: a folder exactly as large as the minimum is dropped.
        if (!shownAbove(files.visibleBytes, settings.minLimit)) {
            ++counts.belowLimit;
            events.setPosition(0);
            continue;
        }

        const QString size = sizeText(files.visibleBytes, decimalSeparator);
        const AlbumOptions now = options();
        // The row is built whole and then put at its sorted place once: a header click while
        // events are handled can reorder the list, but cannot move a row half made.
        core::MusicRow row{albumName(relative, settings.separator, now.upperCase), {}, std::move(origin)};
        row.cells.reserve(now.year ? core::cells::Year + 1 : core::cells::Year);
        row.cells << size;
        events.processEvents();
        try {
            probe.probe(row, candidate.folder, files, settings.separator, now);
        } catch (const audio::ReadStopped &) {
            // Stopped inside the album's read: a row half read is no row.
            return true;
        } catch (const ReadAheadStopped &) {
            return true;
        }
        shared.share(row.cells);
        list.addRow(std::move(row));
        events.processEvents();
        if (events.stopRequested())
            return true;
        events.setPosition(0);
    }
    return false;
}

namespace {

bool isMarked(const QString &name)
{
    return name.contains(kUnsortedMark) || name.contains(kIncompleteMark);
}

} // namespace

TestersCounts removeSmallMarkedAlbums(core::RowListModel &list, int limit)
{
    const QLocale numbers;
    list.removeRowsIf([&](const core::MusicRow &row) {
        if (!isMarked(row.name))
            return false;
        // A size that cannot be read as a number is no reason to drop a row.
        bool isNumber = false;
        const double megabytes = numbers.toDouble(row.cell(core::cells::Size), &isNumber);
        return isNumber && megabytes < limit;
    });
    return countMarkedAlbums(list);
}

TestersCounts countMarkedAlbums(const core::RowListModel &list)
{
    TestersCounts counts;
    for (const core::MusicRow &row : list.rows()) {
        counts.unsorted += row.name.contains(kUnsortedMark) ? 1 : 0;
        counts.incomplete += row.name.contains(kIncompleteMark) ? 1 : 0;
    }
    return counts;
}

QString albumsCaption(int rows, const TestersCounts &counts)
{
    QString caption = QStringLiteral("Альбомов: ") + QString::number(rows);
    if (counts.unsorted > 0 || counts.incomplete > 0)
        caption += QStringLiteral(" | Из них Неполных альбомов: ") + QString::number(counts.incomplete) +
                   QStringLiteral(" | Unsorted альбомов: ") + QString::number(counts.unsorted);
    return caption;
}

ScanOutcome scanCollection(const ScanRequest &request, FolderProbe &probe, core::RowListModel &list,
                           core::ProgressObserver &events)
{
    ScanOutcome outcome;
    const int before = list.size();
    try {
        ReadAhead readAhead(clampedReadAheadJobs(request.settings.readAheadJobs), ReadAheadFor::Albums, {},
                            request.readAheadLimits);
        readAhead.guessMoreFormats(request.options().moreFormats);
        readAhead.fetchFilesOnlyOf(
            [limit = request.settings.minLimit](const FolderFiles &files) { return shownAbove(files.visibleBytes, limit); });
        readAhead.start(withFinalSeparator(request.root), &events);
        // Leaving this scope stops the read-ahead: what it fetched beyond a stop is dropped.
        struct ProbeReadsThrough {
            FolderProbe &probe;
            ~ProbeReadsThrough() { probe.useReadAhead(nullptr); }
        } readsThrough{probe};
        std::vector<Candidate> candidates;
        try {
            candidates = findCandidates(request.root, events, &readAhead, &outcome.leftOut);
        } catch (const ReadAheadStopped &) {
            // Stopped while the walk waited for a share that does not answer: no album is found.
            outcome.stopped = true;
        }
        outcome.candidates = static_cast<int>(candidates.size());
        if (request.loopStarts)
            request.loopStarts(outcome.candidates);
        probe.useReadAhead(&readAhead);
        if (!outcome.stopped)
            outcome.stopped =
                readAlbums(request.root, std::move(candidates), request.settings, request.options, probe, list, events,
                           &outcome.leftOut);
        if (request.statsOut)
            *request.statsOut = readAhead.stats();
    } catch (const core::platform::ReadFailure &failure) {
        // The rows read so far stay in the list; the failure names what could not be read.
        throwReadFailure(failure);
    }
    outcome.rowsAdded = list.size() - before;
    events.setPosition(0);
    const int limit = request.testersLimit ? request.testersLimit() : 20;
    if (request.testersMode)
        outcome.counts = removeSmallMarkedAlbums(list, limit);
    return outcome;
}

} // namespace scan
