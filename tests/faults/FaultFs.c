// fault_fs: a pass-through file system whose disk fails one kind of request, for the tests of the
// checked write and of reading set.ini. fault_fs SOURCE MOUNTPOINT FAULT
//
// FAULT is what answers with EIO: "fsync" (a file's sync), "fsyncdir" (a folder's sync), "close" (the flush of a file's last
// close, whose result close() returns), "read" (every read of a file), "read:NAME" (every read of
// files named NAME only). Everything else is passed
// to SOURCE as it is, so a file can be made, written, renamed and removed through the mount. It
// stays in the foreground, on one thread, until it is unmounted or ended by SIGTERM. MOUNTPOINT
// may be /dev/fd/N: the FUSE device of a mount its caller has made (libfuse's own convention).
//
// The pass-through itself is tests/support/PassThroughFs.c; this file is the failing.

#include "tests/support/PassThroughFs.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

static enum PassRequest failing;
static const char *failingName; // NULL: every file

static int isFailingFile(const char *path)
{
    if (!failingName)
        return 1;
    if (!path)
        return 0;
    const char *slash = strrchr(path, '/');
    return strcmp(slash ? slash + 1 : path, failingName) == 0;
}

static int faultAnswer(enum PassRequest request, const char *path)
{
    return request == failing && isFailingFile(path) ? -EIO : 0;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: fault_fs SOURCE MOUNTPOINT fsync|fsyncdir|close|read|read:NAME\n");
        return 2;
    }
    if (strcmp(argv[3], "fsync") == 0) {
        failing = PassSync;
    } else if (strcmp(argv[3], "fsyncdir") == 0) {
        failing = PassSyncFolder;
    } else if (strcmp(argv[3], "close") == 0) {
        failing = PassFlush;
    } else if (strcmp(argv[3], "read") == 0) {
        failing = PassRead;
    } else if (strncmp(argv[3], "read:", 5) == 0 && argv[3][5] != '\0') {
        failing = PassRead;
        failingName = argv[3] + 5;
    } else {
        fprintf(stderr, "fault_fs: unknown fault %s\n", argv[3]);
        return 2;
    }
    const struct PassThroughFs disk = {
        .mountOptions = "fsname=fault_fs,subtype=fault",
        // Nothing kept by the kernel: every request reaches this program.
        .cacheSeconds = 0,
        .directIo = 1,
        .before = faultAnswer,
    };
    return passThroughServe(&disk, argv[0], argv[1], argv[2], 0, NULL);
}
