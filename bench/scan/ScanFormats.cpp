// The scan of a collection as lossless ones come (half the albums FLAC, one in ten M4A, one in ten
// Opus, the rest MP3; bench/scan/BenchCollection.h) beside the same collection all in MP3: the
// same folders, names, sizes and tags, only the first track's format differs.
//
// It checks that every album got its row with its genre from its file, then times quelmoro-cli
// scan on each (the median of several runs, warm cache, read-ahead as by default) and prints the
// ratio of the two, in wall-clock and in CPU time.
//
// Run: scan_formats [--albums 10000] [--runs 7]. Set QUELMORO_BENCH_DIR to build the collections
// somewhere other than the temporary folder.

#include "bench/scan/BenchCollection.h"
#include "bench/scan/BenchRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Rows whose bitrate cell starts with each format's prefix ("192" for MP3), and rows with a genre.
struct RowCounts {
    std::map<std::string, long> byFormat;
    long withGenre = 0;
    long total = 0;
};

RowCounts countRows(const std::string &rows)
{
    RowCounts counts;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() < 4)
            continue;
        ++counts.total;
        const std::string &bitrate = cells[2];
        ++counts.byFormat[bitrate.find(' ') == std::string::npos ? (bitrate == "-" ? "none" : "mp3")
                                                                : bitrate.substr(0, bitrate.find(' '))];
        counts.withGenre += cells[3] != "-";
    }
    return counts;
}

// Wall-clock and CPU (user and system) seconds of one run; the CPU time is less moved by what else
// the machine runs. Negative when the run failed.
std::pair<double, double> timedWithCpu(const std::vector<std::string> &argv)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = bench::spawn(argv, "/dev/null");
    if (child < 0)
        return {-1, -1};
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, -1};
    return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

bool run(int albums, int runs, const fs::path &base)
{
    const fs::path work = base / ("scan-formats-" + std::to_string(albums));
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string settings = (work / "set.ini").native();
    bench::writeFile(settings, {}, 0);

    struct Collection {
        const char *name;
        bench::AlbumFormats formats;
        fs::path root;
        std::string rows;
        double seconds = 0;
    };
    std::vector<Collection> collections{{"mp3", bench::AlbumFormats::Mp3, work / "Mp3", {}},
                                        {"lossless", bench::AlbumFormats::Lossless, work / "Lossless", {}}};
    for (Collection &c : collections) {
        std::printf("== %d albums, %s: making the collection in %s\n", albums, c.name, c.root.c_str());
        std::fflush(stdout);
        bench::CollectionShape shape;
        shape.albums = albums;
        shape.formats = c.formats;
        bench::makeCollection(c.root, shape);
    }

    const auto command = [&](const Collection &c) {
        return std::vector<std::string>{QUELMORO_APP_DIR "/quelmoro-cli", "scan", "--settings", settings,
                                        c.root.native()};
    };
    // Every album read from its own file, which also warms the cache.
    for (Collection &c : collections) {
        const fs::path out = work / (std::string(c.name) + ".rows");
        if (bench::timed(command(c), out.native()) < 0) {
            std::printf("quelmoro-cli scan failed on %s\n", c.name);
            return false;
        }
        c.rows = bench::readFile(out);
        const RowCounts counts = countRows(c.rows);
        std::printf("%s: %ld rows, %ld with a genre;", c.name, counts.total, counts.withGenre);
        for (const auto &[format, count] : counts.byFormat)
            std::printf(" %s %ld", format.c_str(), count);
        std::printf("\n");
        if (counts.withGenre != counts.total || counts.byFormat.count("none")) {
            std::printf("not every album of %s was read from its file\n", c.name);
            return false;
        }
    }
    if (countRows(collections[0].rows).total != countRows(collections[1].rows).total) {
        std::printf("the two collections gave different numbers of rows\n");
        return false;
    }

    // Taken in turns, so that a change of the machine's load falls on both alike.
    std::map<std::string, std::vector<double>> wall, cpu;
    for (int i = 0; i < runs; ++i)
        for (const Collection &c : collections) {
            const auto [w, p] = timedWithCpu(command(c));
            wall[c.name].push_back(w);
            cpu[c.name].push_back(p);
        }
    std::map<std::string, double> cpuSeconds;
    for (Collection &c : collections) {
        c.seconds = bench::median(wall[c.name]);
        cpuSeconds[c.name] = bench::median(cpu[c.name]);
        std::printf("%-9s %8.1f ms wall %8.1f ms CPU\n", c.name, c.seconds * 1000, cpuSeconds[c.name] * 1000);
    }
    std::printf("lossless / mp3 %.2f wall, %.2f CPU\n", collections[1].seconds / collections[0].seconds,
                cpuSeconds["lossless"] / cpuSeconds["mp3"]);
    fs::remove_all(work);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int albums = 10000;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--albums") == 0)
            albums = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const char *base = std::getenv("QUELMORO_BENCH_DIR");
    return run(albums, runs, base ? fs::path(base) : fs::temp_directory_path()) ? 0 : 1;
}
