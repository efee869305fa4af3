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
//
// The pass-through itself is tests/support/PassThroughFs.c; this file is the waiting.

#define FUSE_USE_VERSION 312
#define _GNU_SOURCE

#include "tests/support/PassThroughFs.h"

#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long delayNs;
static const char *stallName;
static const char *stalledMark;

static void roundTrip(void)
{
    struct timespec wait = {delayNs / 1000000000L, delayNs % 1000000000L};
    while (delayNs > 0 && nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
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

static int slowAnswer(enum PassRequest request, const char *path)
{
    roundTrip();
    if (request == PassOpenFolder && stalls(path)) {
        if (stalledMark)
            close(open(stalledMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        const struct timespec wait = {0, 10000000L};
        while (!fuse_interrupted())
            nanosleep(&wait, NULL);
        return -EINTR;
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: slow_fs SOURCE MOUNTPOINT DELAY_US [FUSE OPTIONS...]\n");
        return 2;
    }
    delayNs = atol(argv[3]) * 1000L;
    stallName = getenv("SLOW_FS_STALL");
    stalledMark = getenv("SLOW_FS_STALLED");
    const struct PassThroughFs share = {
        .mountOptions = "ro,fsname=slow_fs,subtype=slow",
        .readOnly = 1,
        .cacheSeconds = 60,
        .interruptible = 1, // so that a stalled request sees the program give it up
        // Threads enough for every request to wait at once, as a server answers many clients at once.
        .maxThreads = 256,
        .idleThreads = 64,
        .before = slowAnswer,
    };
    return passThroughServe(&share, argv[0], argv[1], argv[2], argc - 4, argv + 4);
}
