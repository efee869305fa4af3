// One run that puts the music scan beside what the file system allows, on the same generated
// collections (2,000 and 10,000 albums by default, bench/scan/BenchCollection.h):
//
//   floor    scan_floor: the tightest scan we can write (bench/scan/FloorScan.cpp)
//   find     find ROOT -type f -printf '%s\n'
//   taglib   scan_taglib: the same job on std::filesystem and TagLib
//   jobs 1   quelmoro-cli scan --jobs 1, without the threads that read ahead
//   cli      quelmoro-cli scan
//   window   scan_window: the window's scan, driven offscreen through its controls
//
// It first checks that every program but find prints the same rows, then times each (the median
// of several runs, warm cache), its user and system CPU time (their medians) and counts its
// system calls with strace -c -f; every ratio is against the floor.
//
// Run: scan_compare [--albums 2000,10000] [--runs 5] [--keep] (--keep leaves the collections
// in place, for a profile). Set QUELMORO_BENCH_DIR to build the
// collections somewhere other than the temporary folder.

#include "bench/scan/BenchCollection.h"
#include "bench/scan/BenchRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using bench::firstDifference;
using bench::median;
using bench::timed;

struct Program {
    std::string name;
    std::vector<std::string> argv;
    bool rows = true; // prints the album rows
};

// strace -c's table: calls by system call name, and "total".
std::map<std::string, long> systemCalls(const std::vector<std::string> &argv, const fs::path &work)
{
    const std::string table = (work / "strace.txt").native();
    std::vector<std::string> traced{"strace", "-c", "-f", "-o", table, "--"};
    traced.insert(traced.end(), argv.begin(), argv.end());
    std::map<std::string, long> calls;
    if (timed(traced, "/dev/null") < 0)
        return calls;
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        // "% time seconds usecs/call calls [errors] syscall"; "total" has no usecs/call in some versions.
        if (words.size() < 4 || !std::isdigit(static_cast<unsigned char>(words[0][0])))
            continue;
        const std::string &name = words.back();
        const std::size_t callsColumn = name == "total" && words.size() == 4 ? 2 : 3;
        calls[name] = std::atol(words[callsColumn].c_str());
    }
    return calls;
}

bool compareOne(int albums, int runs, const fs::path &base, bool keep)
{
    const fs::path work = base / ("scan-compare-" + std::to_string(albums));
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path root = work / "Music";
    std::printf("\n== %d albums: making the collection in %s\n", albums, root.c_str());
    std::fflush(stdout);
    bench::CollectionShape shape;
    shape.albums = albums;
    bench::makeCollection(root, shape);
    const std::string settings = (work / "set.ini").native();
    bench::writeFile(settings, {}, 0);

    std::vector<Program> programs = {
        {"floor", {SCAN_FLOOR, root.native()}},
        {"find", {"find", root.native(), "-type", "f", "-printf", "%s\\n"}, false},
        {"taglib", {SCAN_TAGLIB, root.native()}},
        {"jobs 1", {QUELMORO_APP_DIR "/quelmoro-cli", "scan", "--settings", settings, "--jobs", "1", root.native()}},
        {"cli", {QUELMORO_APP_DIR "/quelmoro-cli", "scan", "--settings", settings, root.native()}},
        {"window", {SCAN_WINDOW, root.native(), settings}},
    };
    if (std::strlen(SCAN_TAGLIB) == 0)
        programs.erase(programs.begin() + 2); // built without TagLib

    // The same rows from every program, which also warms the cache.
    std::map<std::string, std::string> rows;
    for (const Program &program : programs) {
        const fs::path out = work / (program.name + ".rows");
        if (timed(program.argv, out.native()) < 0) {
            std::printf("%s failed\n", program.name.c_str());
            return false;
        }
        if (program.rows)
            rows[program.name] = bench::readFile(out);
    }
    const std::string &reference = rows["cli"];
    const long rowCount = std::count(reference.begin(), reference.end(), '\n');
    bool same = true;
    for (const auto &[name, text] : rows)
        if (const std::string difference = firstDifference(reference, text); !difference.empty()) {
            std::printf("rows of %s differ from quelmoro-cli's at %s\n", name.c_str(), difference.c_str());
            same = false;
        }
    if (!same)
        return false;
    std::printf("%ld rows, the same from floor, taglib, jobs 1, cli and window\n", rowCount);

    std::map<std::string, double> seconds, userSeconds, systemSeconds;
    std::vector<double> windowScan;
    for (const Program &program : programs) {
        std::vector<double> times, user, system;
        for (int i = 0; i < runs; ++i) {
            const fs::path err = work / "err.txt";
            bench::CpuTime cpu;
            times.push_back(timed(program.argv, "/dev/null", err.native(), &cpu));
            user.push_back(cpu.user);
            system.push_back(cpu.system);
            if (program.name == "window") {
                double inside = 0;
                const std::string text = bench::readFile(err);
                const std::size_t at = text.find("window scan ");
                if (at != std::string::npos && std::sscanf(text.c_str() + at, "window scan %lf", &inside) == 1)
                    windowScan.push_back(inside);
            }
        }
        seconds[program.name] = median(times);
        userSeconds[program.name] = median(user);
        systemSeconds[program.name] = median(system);
    }

    std::map<std::string, std::map<std::string, long>> calls;
    for (const Program &program : programs)
        calls[program.name] = systemCalls(program.argv, work);

    const double floorSeconds = seconds["floor"];
    const long floorCalls = calls["floor"]["total"];
    const double floorUser = userSeconds["floor"];
    std::printf("\n%-8s %9s %9s %9s %9s %9s %9s %9s   %s\n", "", "ms", "/floor", "user ms", "/floor", "sys ms", "calls",
                "/floor", "getdents64 openat newfstatat+statx pread64 read fcntl mmap");
    for (const Program &program : programs) {
        std::map<std::string, long> &c = calls[program.name];
        const double user = userSeconds[program.name];
        std::printf("%-8s %9.1f %9.2f %9.1f %9.2f %9.1f %9ld %9.2f   %ld %ld %ld %ld %ld %ld %ld\n", program.name.c_str(),
                    seconds[program.name] * 1000, seconds[program.name] / floorSeconds, user * 1000,
                    floorUser > 0 ? user / floorUser : 0.0, systemSeconds[program.name] * 1000, c["total"],
                    floorCalls ? double(c["total"]) / floorCalls : 0.0, c["getdents64"], c["openat"],
                    c["newfstatat"] + c["statx"], c["pread64"], c["read"], c["fcntl"], c["mmap"]);
    }
    const double windowInside = windowScan.empty() ? 0 : median(windowScan);
    std::printf("\ncli / jobs 1 %.2f", seconds["cli"] / seconds["jobs 1"]);
    std::printf("\njobs 1 / floor: time %.2f, user time %.2f, system calls %.2f",
                seconds["jobs 1"] / floorSeconds, floorUser > 0 ? userSeconds["jobs 1"] / floorUser : 0.0,
                floorCalls ? double(calls["jobs 1"]["total"]) / floorCalls : 0.0);
    std::printf("\ncli / floor %.2f, cli / taglib %.2f, window / cli %.2f (the scan inside the window %.1f ms: %.2f of "
                "the cli's whole run)\n",
                seconds["cli"] / floorSeconds, seconds["cli"] / seconds["taglib"], seconds["window"] / seconds["cli"],
                windowInside * 1000, windowInside / seconds["cli"]);
    if (keep)
        std::printf("the collection stays in %s\n", root.c_str());
    else
        fs::remove_all(work);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::Options options = bench::options(argc, argv, {2000, 10000}, 5);
    bool ok = true;
    for (int albums : options.sizes)
        ok = compareOne(albums, options.runs, options.folder, options.keep) && ok;
    return ok ? 0 : 1;
}
