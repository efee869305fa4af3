#include "core/FileWrite.h"

#include "core/Errors.h"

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

// The file a path names, links followed; the path itself when it names nothing yet (or a link to nothing).
std::string resolvedTarget(const std::string &path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// The folder and the name of a path, as the system splits them.
std::pair<std::string, std::string> folderAndName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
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

// The folder of the target, open for the whole write; closes itself.
struct Folder {
    int fd = -1;
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The temporary file until it is renamed: removed again whatever way the write ends before that.
struct Temporary {
    int folder = -1;
    std::string name;
    int fd = -1;
    bool renamed = false;

    ~Temporary()
    {
        if (fd >= 0)
            ::close(fd);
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
FolderStream folderStream(int fd)
{
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir && fd >= 0)
        ::close(fd);
    return FolderStream(dir, &::closedir);
}

// A folder of ours goes only when it holds nothing but regular files of ours, all of them stale.
void removeStaleFolder(int parent, const char *name, bool (*mayHold)(std::string_view), std::chrono::seconds maxAge,
                       std::time_t now)
{
    const FolderStream dir = folderStream(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        return;
    const int fd = ::dirfd(dir.get());
    std::vector<std::string> files;
    bool onlyStaleFiles = true;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        struct stat info {};
        if (!mayHold(entryName) || ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || !isOlderThan(info, maxAge, now)) {
            onlyStaleFiles = false;
            break;
        }
        files.emplace_back(entryName);
    }
    if (!onlyStaleFiles)
        return;
    for (const std::string &file : files)
        ::unlinkat(fd, file.c_str(), 0);
    ::unlinkat(parent, name, AT_REMOVEDIR); // fails, harmlessly, if something came in meanwhile
}

void removeStaleEntries(int folder, const Leftovers &ours, std::chrono::seconds maxAge)
{
    const FolderStream dir = folderStream(::dup(folder));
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
        if (S_ISREG(info.st_mode))
            files.emplace_back(entry->d_name);
        else if (S_ISDIR(info.st_mode) && ours.mayHold)
            folders.emplace_back(entry->d_name);
    }
    for (const std::string &file : files)
        ::unlinkat(fd, file.c_str(), 0);
    for (const std::string &name : folders)
        removeStaleFolder(fd, name.c_str(), ours.mayHold, maxAge, now);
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
    Folder opened;
    opened.fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened.fd >= 0)
        removeStaleEntries(opened.fd, ours, maxAge);
}

void writeFileWhole(const QString &path, QByteArrayView bytes, ReadOnlyFile readOnly)
{
    const std::string target = resolvedTarget(QFile::encodeName(path).toStdString());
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

    Folder folder;
    folder.fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0)
        fail(path, errno);
    // What a write stopped by a crash or a kill left here, long ago.
    removeStaleEntries(folder.fd, Leftovers{isWriteTemporaryName, nullptr}, std::chrono::hours(24));

    // Created with the old file's permissions (the umask may take more away) or a new file's,
    // so that the bytes are never readable by more users than the file they replace.
    Temporary temporary;
    temporary.folder = folder.fd;
    const mode_t mode = exists ? (old.st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < 100 && temporary.fd < 0; ++attempt) {
        std::string candidate = temporaryName(name);
        temporary.fd = ::openat(folder.fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                mode);
        if (temporary.fd >= 0)
            temporary.name = std::move(candidate);
        else if (errno != EEXIST)
            fail(path, errno);
    }
    if (temporary.fd < 0)
        fail(path, EEXIST);
    if (exists) {
        // The owner only where the user may give the file away (root, or the same owner with
        // another of the user's groups); the mode after it, as a change of owner clears set-id bits.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(temporary.fd, old.st_uid, old.st_gid);
        (void)::fchmod(temporary.fd, old.st_mode & 07777);
    }

    int error = 0;
    if (!writeAll(temporary.fd, bytes, error))
        fail(path, error);
    if (::fsync(temporary.fd) != 0)
        fail(path, errno);
    const int fd = temporary.fd;
    temporary.fd = -1;
    // On Linux the descriptor is gone even when close reports an interruption.
    if (::close(fd) != 0 && errno != EINTR)
        fail(path, errno);
    if (::renameat(folder.fd, temporary.name.c_str(), folder.fd, name.c_str()) != 0)
        fail(path, errno);
    temporary.renamed = true;
    // The rename itself reaches the disk; file systems that cannot sync a folder say so, and then
    // there is nothing more to do.
    if (::fsync(folder.fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS)
        fail(path, errno);
}

} // namespace core
