// The pass-through core of the test and benchmark file systems (see PassThroughFs.h): each request
// is put to the policy, then answered from the source with the same system call on the source's
// path or on the descriptor its open gave.

#define FUSE_USE_VERSION 312
#define _GNU_SOURCE

#include "tests/support/PassThroughFs.h"

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Serves a source folder at a mount point through libfuse. passThroughServe fills the two statics
// below, chooses the table of callbacks, then runs the request loop until the mount ends; the
// callbacks read the statics without a lock, so they must not change once the loop runs. State
// between requests travels in file->fh: a descriptor for an open file, a DIR pointer for an open
// folder, set by the opening callback and closed by the matching release. Failures go back to
// libfuse as negative errno values.
static const struct PassThroughFs *policy;
static const char *source;

// The policy's word on a request: the function returns with it when it is an error.
#define ASK(request, path)                                                                                             \
    do {                                                                                                               \
        const int answer = policy->before ? policy->before(request, path) : 0;                                         \
        if (answer != 0)                                                                                               \
            return answer;                                                                                             \
    } while (0)

// The path in the source; a name too long for it is refused as the system would.
#define IN_SOURCE(full, path)                                                                                          \
    char full[PATH_MAX];                                                                                               \
    if (snprintf(full, sizeof full, "%s%s", source, path) >= (int)sizeof full)                                         \
        return -ENAMETOOLONG;

// For calls that give 0 on success and set errno otherwise. It must wrap the call directly, since
// another library call in between could overwrite errno. Calls that return a count or a descriptor
// do their own check.
static int result(int status)
{
    return status == 0 ? 0 : -errno;
}

// Opens without changing the access time where the caller may (the owner of the file, or root).
static int openKeepingAccessTime(const char *full, int flags)
{
    // The kernel refuses O_NOATIME with EPERM to a caller who is neither owner nor privileged;
    // only that error leads to a second, plain open, so a missing file is reported at once. No
    // mode is passed, so the flags must not contain O_CREAT.
    const int fd = open(full, flags | O_NOATIME);
    return fd < 0 && errno == EPERM ? open(full, flags) : fd;
}

static void *passInit(struct fuse_conn_info *conn, struct fuse_config *config)
{
    (void)conn;
    // Shows the inode numbers that lstat and readdir give for the source instead of numbers
    // libfuse makes up, so hard links can still be recognised by their inode.
    config->use_ino = 1;
    // While a cached name, attribute or absence is valid, the kernel answers from it and the
    // policy does not see the request. With 0 seconds it has to ask again.
    config->entry_timeout = policy->cacheSeconds;
    config->attr_timeout = policy->cacheSeconds;
    config->negative_timeout = policy->cacheSeconds;
    config->kernel_cache = 0;
    // Set only when asked, so that the same options given on the command line still count.
    if (policy->directIo)
        config->direct_io = 1;
    // Lets an interrupted caller's request be interrupted here too, by a signal to the thread that
    // handles it.
    if (policy->interruptible)
        config->intr = 1;
    return NULL;
}

static int passGetattr(const char *path, struct stat *info, struct fuse_file_info *file)
{
    ASK(PassAttributes, path);
    // With an open file the descriptor is asked, so the answer stays right even if the name has
    // since been moved or removed.
    if (file)
        return result(fstat((int)file->fh, info));
    // Without one, lstat describes a symbolic link itself, which the kernel needs in order to
    // follow it through passReadlink.
    IN_SOURCE(full, path);
    return result(lstat(full, info));
}

static int passReadlink(const char *path, char *out, size_t size)
{
    ASK(PassReadLink, path);
    IN_SOURCE(full, path);
    // readlink writes no terminating zero, so one byte of the buffer is held back for the one
    // added below; a longer target is cut to fit.
    const ssize_t length = readlink(full, out, size - 1);
    if (length < 0)
        return -errno;
    out[length] = 0;
    return 0;
}

static int passOpendir(const char *path, struct fuse_file_info *file)
{
    ASK(PassOpenFolder, path);
    IN_SOURCE(full, path);
    const int fd = openKeepingAccessTime(full, O_RDONLY | O_DIRECTORY);
    // From here the DIR owns the descriptor, and closedir releases both. If fdopendir fails the
    // descriptor is still ours to close.
    DIR *folder = fd < 0 ? NULL : fdopendir(fd);
    if (!folder) {
        // Saved first, because close may change errno.
        const int error = -errno;
        if (fd >= 0)
            close(fd);
        return error;
    }
    file->fh = (uint64_t)(uintptr_t)folder;
    return 0;
}

// The whole folder in one answer, as a share's server sends a folder in one or a few replies.
static int passReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *file,
                       enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)flags;
    ASK(PassReadFolder, path);
    DIR *folder = (DIR *)(uintptr_t)file->fh;
    // The stream stays at its end after a full pass, so a second read through the same handle
    // would otherwise find nothing.
    rewinddir(folder);
    struct dirent *entry;
    while ((entry = readdir(folder)) != NULL) {
        struct stat info;
        memset(&info, 0, sizeof info);
        info.st_ino = entry->d_ino;
        // Only the type bits are known here: DT_DIR, 4, becomes 4 << 12, which is S_IFDIR (octal
        // 040000). Permissions and size come from passGetattr.
        info.st_mode = (mode_t)(DTTOIF(entry->d_type));
        // Offset 0 for the entries tells libfuse to collect the whole listing itself, which is why
        // the offset argument is ignored above.
        if (fill(buffer, entry->d_name, &info, 0, 0))
            break;
    }
    return 0;
}

static int passReleasedir(const char *path, struct fuse_file_info *file)
{
    ASK(PassCloseFolder, path);
    closedir((DIR *)(uintptr_t)file->fh);
    return 0;
}

static int passFsyncdir(const char *path, int dataOnly, struct fuse_file_info *file)
{
    ASK(PassSyncFolder, path);
    const int fd = dirfd((DIR *)(uintptr_t)file->fh);
    return result(dataOnly ? fdatasync(fd) : fsync(fd));
}

static int passMkdir(const char *path, mode_t mode)
{
    ASK(PassChange, path);
    IN_SOURCE(full, path);
    return result(mkdir(full, mode));
}

static int passUnlink(const char *path)
{
    ASK(PassChange, path);
    IN_SOURCE(full, path);
    return result(unlink(full));
}

static int passRmdir(const char *path)
{
    ASK(PassChange, path);
    IN_SOURCE(full, path);
    return result(rmdir(full));
}

static int passSymlink(const char *destination, const char *path)
{
    ASK(PassChange, path);
    IN_SOURCE(full, path);
    // The destination is stored as given, without the source in front, so the link reads back
    // exactly as it was written.
    return result(symlink(destination, full));
}

static int passRename(const char *from, const char *to, unsigned int flags)
{
    // The policy is asked once, with the old path only; the new one is not put to it.
    ASK(PassChange, from);
    IN_SOURCE(fullFrom, from);
    IN_SOURCE(fullTo, to);
    // renameat2 carries the caller's flags through, so a rename that must not replace, or that
    // swaps two names, keeps its meaning.
    return result(renameat2(AT_FDCWD, fullFrom, AT_FDCWD, fullTo, flags));
}

static int passChmod(const char *path, mode_t mode, struct fuse_file_info *file)
{
    ASK(PassChange, path);
    if (file)
        return result(fchmod((int)file->fh, mode));
    IN_SOURCE(full, path);
    return result(chmod(full, mode));
}

static int passChown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *file)
{
    ASK(PassChange, path);
    if (file)
        return result(fchown((int)file->fh, uid, gid));
    IN_SOURCE(full, path);
    // lchown changes a link itself, not what it points to, as AT_SYMLINK_NOFOLLOW does for the
    // times in passUtimens.
    return result(lchown(full, uid, gid));
}

static int passTruncate(const char *path, off_t size, struct fuse_file_info *file)
{
    ASK(PassChange, path);
    if (file)
        return result(ftruncate((int)file->fh, size));
    IN_SOURCE(full, path);
    return result(truncate(full, size));
}

static int passUtimens(const char *path, const struct timespec times[2], struct fuse_file_info *file)
{
    ASK(PassChange, path);
    if (file)
        return result(futimens((int)file->fh, times));
    IN_SOURCE(full, path);
    return result(utimensat(AT_FDCWD, full, times, AT_SYMLINK_NOFOLLOW));
}

static int passOpen(const char *path, struct fuse_file_info *file)
{
    ASK(PassOpen, path);
    if (policy->readOnly && (file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    IN_SOURCE(full, path);
    // O_NOFOLLOW is dropped because with it the open would fail on a path that is a link in the
    // source.
    const int fd = policy->readOnly ? openKeepingAccessTime(full, O_RDONLY) : open(full, file->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    // Cached pages of an earlier open are discarded, so reads come back to passRead and the
    // policy.
    file->keep_cache = 0;
    return 0;
}

static int passCreate(const char *path, mode_t mode, struct fuse_file_info *file)
{
    ASK(PassCreate, path);
    IN_SOURCE(full, path);
    const int fd = open(full, file->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int passRead(const char *path, char *out, size_t size, off_t offset, struct fuse_file_info *file)
{
    ASK(PassRead, path);
    // pread takes its own offset and leaves the descriptor's position alone, so parallel reads of
    // one handle do not disturb each other. A short count, or 0 at the end of the file, is passed
    // on as it is.
    const ssize_t got = pread((int)file->fh, out, size, offset);
    return got < 0 ? -errno : (int)got;
}

static int passWrite(const char *path, const char *bytes, size_t size, off_t offset, struct fuse_file_info *file)
{
    ASK(PassWrite, path);
    const ssize_t written = pwrite((int)file->fh, bytes, size, offset);
    return written < 0 ? -errno : (int)written;
}

static int passStatfs(const char *path, struct statvfs *info)
{
    ASK(PassStatfs, path);
    // The figures are those of the file system holding the source, whatever path was asked about.
    return result(statvfs(source, info));
}

// A close of the file: the source's file stays open until the last one (release), so there is
// nothing to pass on.
static int passFlush(const char *path, struct fuse_file_info *file)
{
    (void)file;
    ASK(PassFlush, path);
    return 0;
}

static int passRelease(const char *path, struct fuse_file_info *file)
{
    ASK(PassRelease, path);
    close((int)file->fh);
    return 0;
}

static int passFsync(const char *path, int dataOnly, struct fuse_file_info *file)
{
    ASK(PassSync, path);
    return result(dataOnly ? fdatasync((int)file->fh) : fsync((int)file->fh));
}

int passThroughServe(const struct PassThroughFs *fs, const char *program, const char *sourcePath,
                     const char *mountPoint, int extraCount, char **extra)
{
    // Static because source keeps pointing at it. The resolved path is absolute and, unless it is
    // the root, has no trailing slash, so source /data and request /a/b join to /data/a/b.
    static char real[PATH_MAX];
    if (!realpath(sourcePath, real)) {
        perror(sourcePath);
        return 1;
    }
    source = real;
    policy = fs;

    struct fuse_operations operations = {
        .init = passInit,
        .getattr = passGetattr,
        .readlink = passReadlink,
        .opendir = passOpendir,
        .readdir = passReaddir,
        .releasedir = passReleasedir,
        .open = passOpen,
        .read = passRead,
        .flush = passFlush,
        .release = passRelease,
        .statfs = passStatfs,
    };
    // A read-only policy leaves these callbacks unset, so libfuse refuses the operations itself;
    // opening for writing is refused in passOpen.
    if (!fs->readOnly) {
        operations.fsyncdir = passFsyncdir;
        operations.mkdir = passMkdir;
        operations.unlink = passUnlink;
        operations.rmdir = passRmdir;
        operations.symlink = passSymlink;
        operations.rename = passRename;
        operations.chmod = passChmod;
        operations.chown = passChown;
        operations.truncate = passTruncate;
        operations.utimens = passUtimens;
        operations.create = passCreate;
        operations.write = passWrite;
        operations.fsync = passFsync;
    }

    char *arguments[64] = {(char *)program, "-o", (char *)fs->mountOptions};
    int count = 3;
    // Stopping at 63 keeps the last of the 64 slots NULL, the usual end of an argument list. Three
    // are taken already, which leaves room for 60 extra ones.
    for (int i = 0; i < extraCount && count < 63; ++i)
        arguments[count++] = extra[i];
    struct fuse_args args = FUSE_ARGS_INIT(count, arguments);
    struct fuse *fuse = fuse_new(&args, &operations, sizeof operations, NULL);
    if (!fuse)
        return 1;
    if (fuse_mount(fuse, mountPoint) != 0) {
        fuse_destroy(fuse);
        return 1;
    }
    fuse_set_signal_handlers(fuse_get_session(fuse));
    int status;
    // With several threads the policy's before can run in more than one at once and must allow for
    // it; otherwise requests are handled one at a time.
    if (fs->maxThreads > 0) {
        struct fuse_loop_config *config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(config, fs->maxThreads);
        fuse_loop_cfg_set_idle_threads(config, fs->idleThreads);
        status = fuse_loop_mt(fuse, config);
        fuse_loop_cfg_destroy(config);
    } else {
        status = fuse_loop(fuse);
    }
    fuse_remove_signal_handlers(fuse_get_session(fuse));
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    return status == 0 ? 0 : 1;
}
