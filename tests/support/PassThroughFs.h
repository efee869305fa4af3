#pragma once
// A pass-through FUSE file system: every request is answered from a folder (the source), as the
// local disk answers it. The disks the tests and benchmarks need that a local one is not (a slow
// share, a stuck one, one that fails a sync) are this core under an answer policy: a function
// that is asked before each request is answered and may make it wait, or answer it with an error
// (bench/scan/SlowFs.c, tests/faults/FaultFs.c). Debian's libfuse3-dev and fuse3.

#ifdef __cplusplus
extern "C" {
#endif

// What the kernel asks, as the policy is told of it.
enum PassRequest {
    PassAttributes,  // a name's lookup or attributes
    PassReadLink,
    PassOpenFolder,
    PassReadFolder,
    PassCloseFolder,
    PassSyncFolder,
    PassOpen,
    PassCreate,
    PassRead,
    PassWrite,
    PassFlush,       // at each close of a file; its answer is what close() returns
    PassRelease,     // the last close
    PassSync,
    PassStatfs,
    PassChange,      // a folder made or removed, a name removed, linked or renamed, attributes set
};

struct PassThroughFs {
    // "-o" options of the mount (fsname, subtype, ro, ...).
    const char *mountOptions;
    // Read-only: no request that writes is answered (the kernel is told they do not exist), a file
    // opened for writing is refused with EROFS, and files and folders are opened without changing
    // their access times. Otherwise the file is opened as its caller asked.
    int readOnly;
    // How long the kernel keeps names, attributes and missing names; 0: every request comes here.
    double cacheSeconds;
    // Reads and writes go to the file system, none is served from or kept in the kernel's cache
    // (0: as libfuse's options say).
    int directIo;
    // A request its caller gives up (an interrupt) is told to the policy, by fuse_interrupted()
    // (0: as libfuse's options say).
    int interruptible;
    // At most this many threads answer at once (a share's server answering many requests),
    // of them idleThreads kept waiting; 0: one thread answers everything in turn.
    unsigned maxThreads;
    unsigned idleThreads;
    // Asked before a request is answered from the source: 0 lets it be, a negative errno answers
    // it with that error instead. May wait. Null: every request is passed through.
    int (*before)(enum PassRequest request, const char *path);
};

// Serves SOURCE at MOUNTPOINT (or on the FUSE device /dev/fd/N of a mount its caller has made:
// libfuse's own convention) until it is unmounted or ended by SIGTERM, SIGINT or SIGHUP. The
// extra arguments are handed to libfuse after the mount options. Returns the program's exit
// status: 0 when it served to the end, 1 when the source has no real path (said on standard
// error), the mount failed or serving did.
int passThroughServe(const struct PassThroughFs *fs, const char *program, const char *source, const char *mountPoint,
                     int extraCount, char **extra);

#ifdef __cplusplus
}
#endif
