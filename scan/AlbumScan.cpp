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

    std::vector<std::string> relative;
    relative.reserve(folders.size());
    for (const ListedFolder &folder : folders) {
        // Every listed path starts with the root as given, so the cut is exact.
        relative.push_back(folder.path.substr(rootText.size()));
        events.processEvents();
    }

    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < relative.size(); ++i) {
        if (folders[i].files.readError != 0) {
            // Its albums, or it as one, are missing from the list (the walk counted it): the user
            // is told, not the row.
            events.processEvents();
            continue;
        }
        // Group folders sit right below the root: their relative path has no separator.
        if (relative[i].find('/') != std::string::npos)
            candidates.push_back({std::move(folders[i].path), pathText(relative[i]),
                                  std::move(folders[i].files)});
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
    if (identity.inode == 0)
        return {};
    return QByteArray::number(static_cast<qulonglong>(identity.device)) + ':' +
           QByteArray::number(static_cast<qulonglong>(identity.inode)) + '/' +
           QByteArray::fromStdString(folder.filename().native());
}

bool readAlbums(const Path &root, const std::vector<Candidate> &candidates, const ScanSettings &settings,
                const AlbumOptionsSource &options, FolderProbe &probe, core::RowListModel &list,
                core::ProgressObserver &events, LeftOut *leftOut)
{
    const QString rootText = pathText(withFinalSeparator(root));
    const QLocale numbers;
    LeftOut ignored;
    LeftOut &counts = leftOut ? *leftOut : ignored;
    // The folders the list's rows came from: a second scan of the same root, or of a folder
    // inside one scanned before, adds only what is new.
    QSet<QByteArray> listed;
    for (int i = 0; i < list.size(); ++i)
        if (!list.row(i).origin.isEmpty())
            listed.insert(list.row(i).origin);
    events.setMaximum(static_cast<int>(candidates.size()));
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        const Candidate &candidate = candidates[j];
        events.setPosition(static_cast<int>(j) + 1);
        events.setStatus(QLatin1Char(' ') + rootText + candidate.relative);
        std::optional<FolderFiles> readNow;
        const FolderFiles &files = candidate.files ? *candidate.files : readNow.emplace(readFolderFiles(candidate.folder));
        QByteArray origin = folderOrigin(candidate.folder, files.folder);
        if (!origin.isEmpty() && listed.contains(origin)) {
            ++counts.alreadyListed;
            events.setPosition(0);
            continue;
        }
        const QString size = sizeText(files.visibleBytes);

        // The text shown is what is compared: a folder exactly as large as the minimum is dropped.
        bool isNumber = false;
        const double megabytes = numbers.toDouble(size, &isNumber);
        if (!isNumber || !(megabytes > settings.minLimit)) {
            ++counts.belowLimit;
            events.setPosition(0);
            continue;
        }

        const AlbumOptions now = options();
        // The row is built whole and then put at its sorted place once: a header click while
        // events are handled can reorder the list, but cannot move a row half made.
        core::MusicRow row{albumName(candidate.relative, settings.separator, now.upperCase), {size}, std::move(origin)};
        events.processEvents();
        try {
            probe.probe(row, candidate.folder, files, settings.separator, now);
        } catch (const audio::ReadStopped &) {
            // Stopped inside the album's read: a row half read is no row.
            return true;
        } catch (const ReadAheadStopped &) {
            return true;
        }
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
                readAlbums(request.root, candidates, request.settings, request.options, probe, list, events,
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
