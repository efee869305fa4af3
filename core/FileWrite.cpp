#include "core/FileWrite.h"

#include "core/Errors.h"
#include "core/platform/Files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace core {
namespace {

constexpr std::string_view kTemporaryPrefix = ".quelmoro-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLength = 6;
constexpr std::size_t kNameMax = NAME_MAX;

// A write that failed: the error number, or a reason of our own when no number says it.
struct Failure {
    int error = 0;
    QString reason;
};

[[noreturn]] void fail(const QString &path, const Failure &failure)
{
    throwCannotWrite(path, failure.reason.isEmpty() ? writeFailureReason(failure.error) : failure.reason);
}

[[noreturn]] void fail(const QString &path, int error)
{
    fail(path, Failure{error, {}});
}

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string randomLetters()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (std::size_t i = 0; i < kRandomLength; ++i)
        letters += kAlphabet[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kAlphabet - 1))];
    return letters;
}

// The name is cut (at a byte: the system takes any bytes) so that the whole stays a valid file name.
std::string temporaryName(const std::string &targetName)
{
    const std::size_t room = kNameMax - kTemporaryPrefix.size() - kRandomLength - 1 - kTemporarySuffix.size();
    return std::string(kTemporaryPrefix) + randomLetters() + '-' + targetName.substr(0, room)
           + std::string(kTemporarySuffix);
}

// The folder and the name of a path, as the system splits them.
std::pair<std::string, std::string> folderAndName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// A link in a sticky folder that anyone may write (/tmp, a shared folder) is followed only when it
// is the user's own or the folder owner's: anyone else may have planted it there to aim the write
// at a file of the user's. This is the kernel's protected_symlinks rule, kept here because the
// link is read, not followed by the kernel, and whatever the machine's setting.
bool mayFollow(const std::string &link, const struct stat &linkInfo)
{
    struct stat folder {};
    if (::stat(folderAndName(link).first.c_str(), &folder) != 0)
        return true; // the write itself then fails, with the folder's own reason
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid;
}

// The file a path names, its links followed one after the other, each by the rule above; the path
// itself when it names nothing yet, or its links lead nowhere or round in a loop (the write then
// replaces the link, or fails on the loop).
std::string resolvedTarget(const QString &shownPath, const std::string &path)
{
    std::string current = path;
    for (int hop = 0; hop <= 40; ++hop) { // the kernel's own limit of links in one lookup
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0)
            return path;
        if (!S_ISLNK(info.st_mode))
            return current;
        if (!mayFollow(current, info)) {
            const QString link = QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(current)));
            fail(shownPath, Failure{0, current == path
                                           ? QStringLiteral("ссылка в общей папке принадлежит другому пользователю")
                                           : QStringLiteral("ссылка \"%1\" в общей папке принадлежит другому "
                                                            "пользователю").arg(link)});
        }
        std::string destination(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), destination.data(), destination.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= destination.size())
            return path;
        destination.resize(static_cast<std::size_t>(length));
        current = destination.front() == '/' ? destination : folderAndName(current).first + '/' + destination;
    }
    return path;
}

// Writes every byte, going on after a short write or an interrupted call.
bool writeAll(int fd, QByteArrayView bytes, int &error)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<std::size_t>(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (written == 0) {
            error = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A size over the process's file size limit is refused before a byte is written: the system would
// otherwise stop the program with a signal in the middle of the write.
bool fitsSizeLimit(qsizetype size)
{
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
           || static_cast<rlim_t>(size) <= limit.rlim_cur;
}

// The temporary file until it is renamed: removed again whatever way the write ends before that.
struct Temporary {
    int folder = -1;
    std::string name;
    platform::Descriptor file;
    bool renamed = false;

    ~Temporary()
    {
        file = {};
        if (!renamed && !name.empty())
            ::unlinkat(folder, name.c_str(), 0);
    }
};

bool isOlderThan(const struct stat &info, std::chrono::seconds maxAge, std::time_t now)
{
    return now - info.st_mtim.tv_sec > maxAge.count();
}

// The entries of an open folder; the descriptor belongs to the stream from here on, and is closed
// with it, or at once when no stream can be made.
using FolderStream = std::unique_ptr<DIR, int (*)(DIR *)>;
FolderStream folderStream(platform::Descriptor folder)
{
    DIR *dir = folder ? ::fdopendir(folder.get()) : nullptr;
    if (dir)
        (void)folder.release();
    return FolderStream(dir, &::closedir);
}

// A folder of ours goes only when it holds our marker and nothing but regular files of ours, all
// of them the user's and stale.
void removeStaleFolder(int parent, const char *name, const Leftovers &ours, std::chrono::seconds maxAge,
                       std::time_t now)
{
    const FolderStream dir =
        folderStream(platform::Descriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    if (!dir)
        return;
    const int fd = ::dirfd(dir.get());
    std::vector<std::string> files;
    bool marked = false;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        const bool isMarker = entryName == ours.marker;
        struct stat info {};
        if (!(isMarker || (ours.mayHold && ours.mayHold(entryName)))
            || ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid() || !isOlderThan(info, maxAge, now))
            return;
        marked = marked || isMarker;
        files.emplace_back(entryName);
    }
    if (!marked)
        return;
    // The marker goes last, so that a folder left half emptied is still known as ours next time.
    std::stable_partition(files.begin(), files.end(), [&](const std::string &file) { return file != ours.marker; });
    for (const std::string &file : files)
        ::unlinkat(fd, file.c_str(), 0);
    ::unlinkat(parent, name, AT_REMOVEDIR); // fails, harmlessly, if something came in meanwhile
}

void removeStaleEntries(int folder, const Leftovers &ours, std::chrono::seconds maxAge)
{
    const FolderStream dir = folderStream(platform::Descriptor(::dup(folder)));
    if (!dir)
        return;
    const int fd = ::dirfd(dir.get());
    ::rewinddir(dir.get());
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> files, folders;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (!ours.isOurs(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid()
            || !isOlderThan(info, maxAge, now))
            continue;
        if (S_ISREG(info.st_mode) && !ours.marker)
            files.emplace_back(entry->d_name);
        else if (S_ISDIR(info.st_mode) && ours.marker)
            folders.emplace_back(entry->d_name);
    }
    for (const std::string &file : files)
        ::unlinkat(fd, file.c_str(), 0);
    for (const std::string &name : folders)
        removeStaleFolder(fd, name.c_str(), ours, maxAge, now);
}

} // namespace

QString writeFailureReason(int error)
{
    // Writing creates the file, so a missing entry on the way is a missing folder.
    return error == ENOENT ? QStringLiteral("папка не найдена") : systemErrorText(error);
}

bool isWriteTemporaryName(std::string_view name)
{
    const std::size_t fixed = kTemporaryPrefix.size() + kRandomLength + 1;
    if (name.size() <= fixed + kTemporarySuffix.size() || !name.starts_with(kTemporaryPrefix)
        || !name.ends_with(kTemporarySuffix) || name[fixed - 1] != '-')
        return false;
    for (std::size_t i = kTemporaryPrefix.size(); i < fixed - 1; ++i)
        if (!isLetterOrDigit(name[i]))
            return false;
    return true;
}

void removeStaleEntries(const QString &folder, const Leftovers &ours, std::chrono::seconds maxAge)
{
    const platform::Descriptor opened(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened)
        removeStaleEntries(opened.get(), ours, maxAge);
}

bool markAsOurs(const QString &folder, const char *marker)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + marker;
    const platform::Descriptor file(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return static_cast<bool>(file);
}

void writeFileWhole(const QString &path, QByteArrayView bytes, ReadOnlyFile readOnly)
{
    const std::string target = resolvedTarget(path, QFile::encodeName(path).toStdString());
    const auto [folderPath, name] = folderAndName(target);
    if (name.empty())
        fail(path, EISDIR);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        fail(path, errno);
    if (exists && S_ISDIR(old.st_mode))
        fail(path, EISDIR);
    if (exists && !S_ISREG(old.st_mode))
        fail(path, Failure{0, QStringLiteral("это не обычный файл")});
    if (exists && readOnly == ReadOnlyFile::Refuse && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        fail(path, errno == EACCES ? Failure{0, QStringLiteral("файл только для чтения")} : Failure{errno, {}});
    if (!fitsSizeLimit(bytes.size()))
        fail(path, EFBIG);

    const platform::Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        fail(path, errno);
    // What a write stopped by a crash or a kill left here, long ago.
    removeStaleEntries(folder.get(), Leftovers{isWriteTemporaryName}, std::chrono::hours(24));

    // Created with the old file's permissions (the umask may take more away) or a new file's,
    // so that the bytes are never readable by more users than the file they replace.
    Temporary temporary;
    temporary.folder = folder.get();
    const mode_t mode = exists ? (old.st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < 100 && !temporary.file; ++attempt) {
        std::string candidate = temporaryName(name);
        temporary.file = platform::Descriptor(
            ::openat(folder.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (temporary.file)
            temporary.name = std::move(candidate);
        else if (errno != EEXIST)
            fail(path, errno);
    }
    if (!temporary.file)
        fail(path, EEXIST);
    if (exists) {
        // The owner only where the user may give the file away (root, or the same owner with
        // another of the user's groups); the mode after it, as a change of owner clears set-id bits.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(temporary.file.get(), old.st_uid, old.st_gid);
        (void)::fchmod(temporary.file.get(), old.st_mode & 07777);
    }

    int error = 0;
    if (!writeAll(temporary.file.get(), bytes, error))
        fail(path, error);
    if (::fsync(temporary.file.get()) != 0)
        fail(path, errno);
    // Closed here, as its result counts (a network file system may report a failed write only
    // now); on Linux the descriptor is gone even when close reports an interruption.
    if (::close(temporary.file.release()) != 0 && errno != EINTR)
        fail(path, errno);
    if (::renameat(folder.get(), temporary.name.c_str(), folder.get(), name.c_str()) != 0)
        fail(path, errno);
    temporary.renamed = true;
    // The rename itself reaches the disk; file systems that cannot sync a folder say so, and then
    // there is nothing more to do.
    if (::fsync(folder.get()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS)
        fail(path, errno);
}

} // namespace core
