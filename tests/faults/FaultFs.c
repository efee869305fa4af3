// fault_fs: a pass-through file system whose disk fails one kind of request, for the tests of the
// checked write and of reading set.ini. fault_fs SOURCE MOUNTPOINT FAULT
//
// FAULT is what answers with EIO: "fsync" (a file's sync), "close" (the flush of a file's last
// close, whose result close() returns), "read" (every read of a file). Everything else is passed
// to SOURCE as it is, so a file can be made, written, renamed and removed through the mount. It
// stays in the foreground, on one thread, until it is unmounted or ended by SIGTERM. MOUNTPOINT
// may be /dev/fd/N: the FUSE device of a mount its caller has made (libfuse's own convention).

#define FUSE_USE_VERSION 312
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

enum Fault { FailFsync, FailClose, FailRead };

static const char *source;
static enum Fault fault;

// The path in SOURCE; a name too long for it is refused as the system would.
#define IN_SOURCE(full, path)                                                                                          \
    char full[PATH_MAX];                                                                                               \
    if (snprintf(full, sizeof full, "%s%s", source, path) >= (int)sizeof full)                                         \
        return -ENAMETOOLONG;

static int result(int status)
{
    return status == 0 ? 0 : -errno;
}

static void *faultInit(struct fuse_conn_info *conn, struct fuse_config *config)
{
    (void)conn;
    config->use_ino = 1;
    // Nothing kept by the kernel: every request reaches this program.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    config->direct_io = 1;
    return NULL;
}

static int faultGetattr(const char *path, struct stat *info, struct fuse_file_info *file)
{
    if (file)
        return result(fstat((int)file->fh, info));
    IN_SOURCE(full, path);
    return result(lstat(full, info));
}

static int faultReadlink(const char *path, char *out, size_t size)
{
    IN_SOURCE(full, path);
    const ssize_t length = readlink(full, out, size - 1);
    if (length < 0)
        return -errno;
    out[length] = 0;
    return 0;
}

static int faultReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info *file, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)file;
    (void)flags;
    IN_SOURCE(full, path);
    DIR *folder = opendir(full);
    if (!folder)
        return -errno;
    struct dirent *entry;
    while ((entry = readdir(folder)) != NULL) {
        struct stat info;
        memset(&info, 0, sizeof info);
        info.st_ino = entry->d_ino;
        info.st_mode = (mode_t)(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, 0))
            break;
    }
    closedir(folder);
    return 0;
}

static int faultMkdir(const char *path, mode_t mode)
{
    IN_SOURCE(full, path);
    return result(mkdir(full, mode));
}

static int faultUnlink(const char *path)
{
    IN_SOURCE(full, path);
    return result(unlink(full));
}

static int faultRmdir(const char *path)
{
    IN_SOURCE(full, path);
    return result(rmdir(full));
}

static int faultSymlink(const char *destination, const char *path)
{
    IN_SOURCE(full, path);
    return result(symlink(destination, full));
}

static int faultRename(const char *from, const char *to, unsigned int flags)
{
    IN_SOURCE(fullFrom, from);
    IN_SOURCE(fullTo, to);
    return result(renameat2(AT_FDCWD, fullFrom, AT_FDCWD, fullTo, flags));
}

static int faultChmod(const char *path, mode_t mode, struct fuse_file_info *file)
{
    if (file)
        return result(fchmod((int)file->fh, mode));
    IN_SOURCE(full, path);
    return result(chmod(full, mode));
}

static int faultChown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *file)
{
    if (file)
        return result(fchown((int)file->fh, uid, gid));
    IN_SOURCE(full, path);
    return result(lchown(full, uid, gid));
}

static int faultTruncate(const char *path, off_t size, struct fuse_file_info *file)
{
    if (file)
        return result(ftruncate((int)file->fh, size));
    IN_SOURCE(full, path);
    return result(truncate(full, size));
}

static int faultUtimens(const char *path, const struct timespec times[2], struct fuse_file_info *file)
{
    if (file)
        return result(futimens((int)file->fh, times));
    IN_SOURCE(full, path);
    return result(utimensat(AT_FDCWD, full, times, AT_SYMLINK_NOFOLLOW));
}

static int faultOpen(const char *path, struct fuse_file_info *file)
{
    IN_SOURCE(full, path);
    const int fd = open(full, file->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int faultCreate(const char *path, mode_t mode, struct fuse_file_info *file)
{
    IN_SOURCE(full, path);
    const int fd = open(full, file->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int faultRead(const char *path, char *out, size_t size, off_t offset, struct fuse_file_info *file)
{
    (void)path;
    if (fault == FailRead)
        return -EIO;
    const ssize_t got = pread((int)file->fh, out, size, offset);
    return got < 0 ? -errno : (int)got;
}

static int faultWrite(const char *path, const char *bytes, size_t size, off_t offset, struct fuse_file_info *file)
{
    (void)path;
    const ssize_t written = pwrite((int)file->fh, bytes, size, offset);
    return written < 0 ? -errno : (int)written;
}

static int faultStatfs(const char *path, struct statvfs *info)
{
    (void)path;
    return result(statvfs(source, info));
}

static int faultFlush(const char *path, struct fuse_file_info *file)
{
    (void)path;
    (void)file;
    return fault == FailClose ? -EIO : 0;
}

static int faultRelease(const char *path, struct fuse_file_info *file)
{
    (void)path;
    close((int)file->fh);
    return 0;
}

static int faultFsync(const char *path, int dataOnly, struct fuse_file_info *file)
{
    (void)path;
    if (fault == FailFsync)
        return -EIO;
    return result(dataOnly ? fdatasync((int)file->fh) : fsync((int)file->fh));
}

static int faultFsyncdir(const char *path, int dataOnly, struct fuse_file_info *file)
{
    (void)path;
    (void)dataOnly;
    (void)file;
    return 0;
}

static const struct fuse_operations operations = {
    .init = faultInit,
    .getattr = faultGetattr,
    .readlink = faultReadlink,
    .readdir = faultReaddir,
    .mkdir = faultMkdir,
    .unlink = faultUnlink,
    .rmdir = faultRmdir,
    .symlink = faultSymlink,
    .rename = faultRename,
    .chmod = faultChmod,
    .chown = faultChown,
    .truncate = faultTruncate,
    .utimens = faultUtimens,
    .open = faultOpen,
    .create = faultCreate,
    .read = faultRead,
    .write = faultWrite,
    .statfs = faultStatfs,
    .flush = faultFlush,
    .release = faultRelease,
    .fsync = faultFsync,
    .fsyncdir = faultFsyncdir,
};

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: fault_fs SOURCE MOUNTPOINT fsync|close|read\n");
        return 2;
    }
    static char real[PATH_MAX];
    if (!realpath(argv[1], real)) {
        perror(argv[1]);
        return 1;
    }
    source = real;
    if (strcmp(argv[3], "fsync") == 0) {
        fault = FailFsync;
    } else if (strcmp(argv[3], "close") == 0) {
        fault = FailClose;
    } else if (strcmp(argv[3], "read") == 0) {
        fault = FailRead;
    } else {
        fprintf(stderr, "fault_fs: unknown fault %s\n", argv[3]);
        return 2;
    }
    char *options[] = {argv[0], "-o", "fsname=fault_fs,subtype=fault"};
    struct fuse_args args = FUSE_ARGS_INIT(3, options);
    struct fuse *fs = fuse_new(&args, &operations, sizeof operations, NULL);
    if (!fs)
        return 1;
    if (fuse_mount(fs, argv[2]) != 0) {
        fuse_destroy(fs);
        return 1;
    }
    fuse_set_signal_handlers(fuse_get_session(fs));
    const int status = fuse_loop(fs);
    fuse_remove_signal_handlers(fuse_get_session(fs));
    fuse_unmount(fs);
    fuse_destroy(fs);
    return status == 0 ? 0 : 1;
}
