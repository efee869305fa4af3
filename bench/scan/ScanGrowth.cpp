// How the music scan grows with the collection: the same collection (bench/scan/BenchCollection.h)
// made at several sizes, and on each the floor (scan_floor), quelmoro-cli scan --jobs 1 and
// quelmoro-cli scan timed side by side with a warm cache: the median wall-clock time, its ratio
// to the floor's, and the peak resident memory (ru_maxrss, what /usr/bin/time -v calls the
// maximum resident set size). The rows of the floor and both scans are first checked to agree.
//
// Run: scan_growth [--albums 2000,20000,100000] [--runs 3] [--keep] (QUELMORO_BENCH_DIR: where
// the collections are made; sparse files keep even 100,000 albums small on disk; each is removed
// after its run unless --keep is given).

#include "bench/scan/BenchCollection.h"
#include "bench/scan/BenchRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Program {
    std::string name;
    std::vector<std::string> argv;
};

bool growOne(int albums, int runs, const fs::path &base, bool keep)
{
    const fs::path work = base / ("scan-growth-" + std::to_string(albums));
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

    const std::vector<Program> programs = {
        {"floor", {SCAN_FLOOR, root.native()}},
        {"jobs 1", {QUELMORO_APP_DIR "/quelmoro-cli", "scan", "--settings", settings, "--jobs", "1", root.native()}},
        {"cli", {QUELMORO_APP_DIR "/quelmoro-cli", "scan", "--settings", settings, root.native()}},
    };
    std::map<std::string, std::string> rows;
    for (const Program &program : programs) {
        const fs::path out = work / "rows.txt";
        if (bench::timed(program.argv, out.native()) < 0) {
            std::printf("%s failed\n", program.name.c_str());
            return false;
        }
        rows[program.name] = bench::readFile(out);
    }
    for (const auto &[name, text] : rows)
        if (const std::string difference = bench::firstDifference(rows["cli"], text); !difference.empty()) {
            std::printf("rows of %s differ from quelmoro-cli's at %s\n", name.c_str(), difference.c_str());
            return false;
        }
    const std::string &reference = rows["cli"];
    std::printf("%ld rows, the same from all three\n", long(std::count(reference.begin(), reference.end(), '\n')));

    std::map<std::string, double> seconds;
    std::map<std::string, long> peak;
    // In turns, so that a burst of load from elsewhere falls on all of them alike.
    std::map<std::string, std::vector<double>> times;
    for (int i = 0; i < runs; ++i)
        for (const Program &program : programs) {
            bench::CpuTime cpu;
            times[program.name].push_back(bench::timed(program.argv, "/dev/null", "/dev/null", &cpu));
            peak[program.name] = std::max(peak[program.name], cpu.peakKilobytes);
        }
    std::printf("%-8s %10s %8s %10s %12s\n", "", "ms", "/floor", "peak MB", "KB per album");
    const double floor = bench::median(times["floor"]);
    for (const Program &program : programs) {
        const double s = bench::median(times[program.name]);
        std::printf("%-8s %10.1f %8.2f %10.1f %12.2f\n", program.name.c_str(), s * 1000, s / floor,
                    double(peak[program.name]) / 1024, double(peak[program.name]) / albums);
    }
    if (keep)
        std::printf("the collection stays in %s\n", root.c_str());
    else
        fs::remove_all(work);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::Options options = bench::options(argc, argv, {2000, 20000, 100000}, 3);
    bool ok = true;
    for (int albums : options.sizes)
        ok = growOne(albums, options.runs, options.folder, options.keep) && ok;
    return ok ? 0 : 1;
}
