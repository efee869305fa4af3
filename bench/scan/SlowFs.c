// slow_fs: a read-only pass-through file system that makes every operation wait, as a network
// share does for its round trip. slow_fs SOURCE MOUNTPOINT DELAY_US [FUSE OPTIONS...]
//
// It stays in the foreground until it is unmounted. Every request the kernel sends (lookup and attributes, folder open, read and close, file open,
// read, flush and close, link read) waits DELAY_US microseconds before it is answered from
// SOURCE. Requests are answered on many threads, so that waits overlap when the program asks for
// several things at once, as a share's server answers several requests at once. The kernel keeps
// what it learnt of names and attributes for a minute (as an NFS client would within one scan),
// and no file data from one open to the next. Files are opened without changing access times.
//
// A share that stopped answering, for tests: with SLOW_FS_STALL=NAME, opening a folder named NAME
// from any thread of a program but its main one never answers, until the program gives it up
// (an interrupt, as when it is killed); SLOW_FS_STALLED=FILE is made when such a request comes.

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
#include <time.h>
#include <unistd.h>

static const char *source;
static long delayNs;
static const char *stallName;
static const char *stalledMark;

static void roundTrip(void)
{
    struct timespec wait = {delayNs / 1000000000L, delayNs % 1000000000L};
    while (delayNs > 0 && nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

static int inSource(const char *path, char *out)
{
    return snprintf(out, PATH_MAX, "%s%s", source, path) < PATH_MAX ? 0 : -ENAMETOOLONG;
}

static void *slowInit(struct fuse_conn_info *conn, struct fuse_config *config)
{
    (void)conn;
    config->use_ino = 1;
    config->entry_timeout = 60;
    config->attr_timeout = 60;
    config->negative_timeout = 60;
    config->kernel_cache = 0;
    config->intr = 1; // so that a stalled request sees the program give it up
    return NULL;
}

static int slowGetattr(const char *path, struct stat *info, struct fuse_file_info *file)
{
    roundTrip();
    char full[PATH_MAX];
    int error = inSource(path, full);
    if (error)
        return error;
    if (file)
        return fstat((int)file->fh, info) == 0 ? 0 : -errno;
    return lstat(full, info) == 0 ? 0 : -errno;
}

static int slowReadlink(const char *path, char *out, size_t size)
{
    roundTrip();
    char full[PATH_MAX];
    int error = inSource(path, full);
    if (error)
        return error;
    const ssize_t length = readlink(full, out, size - 1);
    if (length < 0)
        return -errno;
    out[length] = 0;
    return 0;
}

// The caller is a thread other than its process's main one (whose thread id is the process id).
static int fromOtherThread(pid_t thread)
{
    char status[64];
    snprintf(status, sizeof status, "/proc/%d/status", (int)thread);
    FILE *in = fopen(status, "r");
    if (!in)
        return 0;
    char line[256];
    int process = -1;
    while (fgets(line, sizeof line, in))
        if (sscanf(line, "Tgid: %d", &process) == 1)
            break;
    fclose(in);
    return process >= 0 && process != (int)thread;
}

static int stalls(const char *path)
{
    const char *name = strrchr(path, '/');
    return stallName && name && strcmp(name + 1, stallName) == 0 && fromOtherThread(fuse_get_context()->pid);
}

static int slowOpendir(const char *path, struct fuse_file_info *file)
{
    roundTrip();
    if (stalls(path)) {
        if (stalledMark)
            close(open(stalledMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        const struct timespec wait = {0, 10000000L};
        while (!fuse_interrupted())
            nanosleep(&wait, NULL);
        return -EINTR;
    }
    char full[PATH_MAX];
    int error = inSource(path, full);
    if (error)
        return error;
    int fd = open(full, O_RDONLY | O_DIRECTORY | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = open(full, O_RDONLY | O_DIRECTORY);
    DIR *folder = fd < 0 ? NULL : fdopendir(fd);
    if (!folder) {
        error = -errno;
        if (fd >= 0)
            close(fd);
        return error;
    }
    file->fh = (uint64_t)(uintptr_t)folder;
    return 0;
}

// The whole folder in one answer, as a share's server sends a folder in one or a few replies.
static int slowReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *file,
                       enum fuse_readdir_flags flags)
{
    (void)path;
    (void)offset;
    (void)flags;
    roundTrip();
    DIR *folder = (DIR *)(uintptr_t)file->fh;
    rewinddir(folder);
    struct dirent *entry;
    while ((entry = readdir(folder)) != NULL) {
        struct stat info;
        memset(&info, 0, sizeof info);
        info.st_ino = entry->d_ino;
        info.st_mode = (mode_t)(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, 0))
            break;
    }
    return 0;
}

static int slowReleasedir(const char *path, struct fuse_file_info *file)
{
    (void)path;
    roundTrip();
    closedir((DIR *)(uintptr_t)file->fh);
    return 0;
}

static int slowOpen(const char *path, struct fuse_file_info *file)
{
    roundTrip();
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    char full[PATH_MAX];
    int error = inSource(path, full);
    if (error)
        return error;
    int fd = open(full, O_RDONLY | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = open(full, O_RDONLY);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    file->keep_cache = 0;
    return 0;
}

static int slowRead(const char *path, char *out, size_t size, off_t offset, struct fuse_file_info *file)
{
    (void)path;
    roundTrip();
    const ssize_t got = pread((int)file->fh, out, size, offset);
    return got < 0 ? -errno : (int)got;
}

static int slowFlush(const char *path, struct fuse_file_info *file)
{
    (void)path;
    (void)file;
    roundTrip();
    return 0;
}

static int slowRelease(const char *path, struct fuse_file_info *file)
{
    (void)path;
    roundTrip();
    close((int)file->fh);
    return 0;
}

static int slowStatfs(const char *path, struct statvfs *info)
{
    (void)path;
    roundTrip();
    return statvfs(source, info) == 0 ? 0 : -errno;
}

static const struct fuse_operations operations = {
    .init = slowInit,
    .getattr = slowGetattr,
    .readlink = slowReadlink,
    .opendir = slowOpendir,
    .readdir = slowReaddir,
    .releasedir = slowReleasedir,
    .open = slowOpen,
    .read = slowRead,
    .flush = slowFlush,
    .release = slowRelease,
    .statfs = slowStatfs,
};

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: slow_fs SOURCE MOUNTPOINT DELAY_US [FUSE OPTIONS...]\n");
        return 2;
    }
    static char real[PATH_MAX];
    if (!realpath(argv[1], real)) {
        perror(argv[1]);
        return 1;
    }
    source = real;
    delayNs = atol(argv[3]) * 1000L;
    stallName = getenv("SLOW_FS_STALL");
    stalledMark = getenv("SLOW_FS_STALLED");
    char *options[64] = {argv[0], "-o", "ro,fsname=slow_fs,subtype=slow"};
    int count = 3;
    for (int i = 4; i < argc && count < 63; ++i)
        options[count++] = argv[i];
    struct fuse_args args = FUSE_ARGS_INIT(count, options);
    struct fuse *fs = fuse_new(&args, &operations, sizeof operations, NULL);
    if (!fs)
        return 1;
    if (fuse_mount(fs, argv[2]) != 0) {
        fuse_destroy(fs);
        return 1;
    }
    fuse_set_signal_handlers(fuse_get_session(fs));
    // Threads enough for every request to wait at once, as a server answers many clients at once.
    struct fuse_loop_config *config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, 256);
    fuse_loop_cfg_set_idle_threads(config, 64);
    const int result = fuse_loop_mt(fs, config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(fuse_get_session(fs));
    fuse_unmount(fs);
    fuse_destroy(fs);
    return result == 0 ? 0 : 1;
}
