// The music scan on a collection behind a slow file system, as on a network share: the generated
// collection of bench/scan/BenchCollection.h is mounted through slow_fs, which makes every
// operation wait (1 ms by default), and one run times side by side
//
//   floor    scan_floor: one getdents64 pass per folder, one fstatat per file, at most two preads
//            per album, one call after the other
//   jobs 1   quelmoro-cli scan --jobs 1: no read-ahead
//   cli      quelmoro-cli scan: the read-ahead as set up by default (readahead_jobs 8)
//   window   scan_window: the window's scan, driven offscreen through its controls
//
// Each program runs on a fresh mount, so none finds what another one's run left in the kernel's
// caches. Their rows are checked first against quelmoro-cli scan on the collection itself. Then
// Ctrl-C is sent to quelmoro-cli scan at two moments of its run, and the time until it ends and
// the rows it printed are shown.
//
// Run as root, or as a user who may mount FUSE file systems:
//   scan_network [--albums 2000] [--delay-us 1000]
// Set QUELMORO_BENCH_DIR to build the collection somewhere other than the temporary folder.

#include "bench/scan/BenchCollection.h"
#include "bench/scan/BenchRun.h"
#include "bench/scan/SlowMount.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::vector<std::string> argv;
};

struct Interrupted {
    double sentAfter = 0;
    double endedAfterSignal = 0;
    long rows = 0;
    int exitCode = 0;
};

// Runs argv, sends SIGINT after `after` seconds and waits for it to end.
Interrupted interrupt(const std::vector<std::string> &argv, double after, const fs::path &rowsFile)
{
    Interrupted result;
    const auto start = Clock::now();
    const pid_t child = bench::spawn(argv, rowsFile.native(), "/dev/null");
    std::this_thread::sleep_for(std::chrono::duration<double>(after));
    const auto sent = Clock::now();
    ::kill(child, SIGINT);
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto ended = Clock::now();
    result.sentAfter = std::chrono::duration<double>(sent - start).count();
    result.endedAfterSignal = std::chrono::duration<double>(ended - sent).count();
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::string rows = bench::readFile(rowsFile);
    result.rows = std::count(rows.begin(), rows.end(), '\n');
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    int albums = 2000;
    long delayUs = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--albums") == 0)
            albums = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--delay-us") == 0)
            delayUs = std::atol(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: scan_network [--albums N] [--delay-us MICROSECONDS]\n");
            return 2;
        }
    }
    const fs::path base = bench::benchFolder();
    const fs::path work = base / ("scan-network-" + std::to_string(albums));
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path source = work / "Music", slow = work / "slow";
    std::printf("== %d albums, %ld us per operation: making the collection in %s\n", albums, delayUs, source.c_str());
    std::fflush(stdout);
    bench::CollectionShape shape;
    shape.albums = albums;
    bench::makeCollection(source, shape);
    const std::string settings = (work / "set.ini").native();
    bench::writeFile(settings, {}, 0);
    const std::string cli = QUELMORO_APP_DIR "/quelmoro-cli";

    const std::vector<Program> programs = {
        {"floor", {SCAN_FLOOR, slow.native()}},
        {"jobs 1", {cli, "scan", "--settings", settings, "--jobs", "1", slow.native()}},
        {"cli", {cli, "scan", "--settings", settings, slow.native()}},
        {"window", {SCAN_WINDOW, slow.native(), settings}},
    };

    const fs::path localRows = work / "local.rows";
    if (bench::timed({cli, "scan", "--settings", settings, source.native()}, localRows.native()) < 0) {
        std::printf("quelmoro-cli scan failed on the collection itself\n");
        return 1;
    }
    const std::string reference = bench::readFile(localRows);

    std::map<std::string, double> seconds;
    bool same = true;
    for (const Program &program : programs) {
        const fs::path rows = work / (program.name + ".rows"), err = work / (program.name + ".err");
        double taken = 0;
        {
            bench::SlowMount mount(SLOW_FS, source, slow, delayUs, work / "slow_fs.log");
            taken = bench::timed(program.argv, rows.native(), err.native());
        }
        if (taken < 0) {
            std::printf("%s failed; see %s\n", program.name.c_str(), err.c_str());
            return 1;
        }
        seconds[program.name] = taken;
        std::printf("  %-8s %8.2f s\n", program.name.c_str(), taken);
        std::fflush(stdout);
        if (const std::string difference = bench::firstDifference(reference, bench::readFile(rows)); !difference.empty()) {
            std::printf("rows of %s on the slow mount differ from the scan of the collection itself at %s\n",
                        program.name.c_str(), difference.c_str());
            same = false;
        }
    }
    if (!same)
        return 1;
    const long rowCount = std::count(reference.begin(), reference.end(), '\n');
    std::printf("\n%ld rows, the same from every program on the slow mount as from the scan of the collection itself\n\n",
                rowCount);
    const double floorSeconds = seconds["floor"];
    std::printf("%-8s %9s %12s\n", "", "s", "floor / it");
    for (const Program &program : programs)
        std::printf("%-8s %9.2f %12.2f\n", program.name.c_str(), seconds[program.name], floorSeconds / seconds[program.name]);
    std::printf("\ncli %.1fx faster than the floor, %.1fx faster than --jobs 1; window / cli %.2f\n",
                floorSeconds / seconds["cli"], seconds["jobs 1"] / seconds["cli"], seconds["window"] / seconds["cli"]);

    // Ctrl-C early in the run (in the walk) and late (among the albums).
    std::printf("\nCtrl-C to quelmoro-cli scan on the slow mount:\n");
    for (const double share : {0.25, 0.8}) {
        const fs::path rows = work / "interrupted.rows";
        Interrupted run;
        {
            bench::SlowMount mount(SLOW_FS, source, slow, delayUs, work / "slow_fs.log");
            run = interrupt(programs[2].argv, seconds["cli"] * share, rows);
        }
        std::printf("  sent after %5.2f s: ended %.3f s later, exit code %d, %ld rows\n", run.sentAfter,
                    run.endedAfterSignal, run.exitCode, run.rows);
        std::fflush(stdout);
    }
    fs::remove_all(work);
    return 0;
}
