// The clip listing on a folder behind a slow file system, as on a network share: clips of ten
// kinds (from ffmpeg), pictures, songs and text files spread over folders, mounted through
// slow_fs (bench/scan/SlowFs.c), which makes every operation wait (1 ms by default). Each run
// times, each program on a fresh mount,
//
//   jobs 1    quelmoro-cli video --jobs 1: every clip probed one after the other, no threads
//   default   quelmoro-cli video: readahead_jobs 8, the probes on as many threads
//   jobs 16   quelmoro-cli video --jobs 16
//
// after checking that each prints the rows of quelmoro-cli video --jobs 1 on the folder itself.
// The machine's load (/proc/loadavg) is printed at the start and at the end of each run.
//
// Run as root, or as a user who may mount FUSE file systems:
//   clip_network [--folders 30] [--files 20] [--delay-us 1000] [--runs 3]
// Set QUELMORO_BENCH_DIR to make the folder somewhere other than the temporary folder.

#include "bench/scan/BenchCollection.h"
#include "bench/scan/BenchRun.h"
#include "bench/scan/SlowMount.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Program {
    std::string name;
    std::vector<std::string> argv;
};

std::string loadAverage()
{
    const std::string text = bench::readFile("/proc/loadavg");
    // The first three fields: the averages over 1, 5 and 15 minutes.
    std::size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = text.find(' ', end + (field ? 1 : 0));
    return text.substr(0, end);
}

// Ten kinds of clip at 320x240, two seconds at 25 frames per second, a picture, a song and a
// text file; then `folders` folders of `files` copies of them under new names.
void makeFolder(const fs::path &kinds, const fs::path &root, int folders, int files)
{
    fs::create_directories(kinds);
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    const std::string pattern = "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 ";
    const struct {
        const char *name;
        const char *codec;
    } clips[] = {
        {"xvid.avi", "-c:v mpeg4 -vtag XVID"},
        {"divx.avi", "-c:v mpeg4 -vtag DIVX"},
        {"mp43.avi", "-c:v msmpeg4"},
        {"wmv2.wmv", "-c:v wmv2 -f asf"},
        {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p"},
        {"h264.mkv", "-c:v libx264 -pix_fmt yuv420p"},
        {"mpeg2.mpg", "-c:v mpeg2video -f vob"},
        {"vp8.webm", "-c:v libvpx"},
        {"mjpeg.avi", "-c:v mjpeg -pix_fmt yuvj420p"},
        {"mpeg4.mov", "-c:v mpeg4"},
    };
    std::vector<fs::path> sources;
    for (const auto &clip : clips) {
        sources.push_back(kinds / clip.name);
        bench::run(ffmpeg + pattern + clip.codec + " '" + sources.back().native() + "'");
    }
    sources.push_back(kinds / "cover.jpg");
    bench::run(ffmpeg + "-f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1 '" + sources.back().native() + "'");
    sources.push_back(kinds / "song.mp3");
    bench::run(ffmpeg + "-f lavfi -i sine=duration=5 -c:a libmp3lame '" + sources.back().native() + "'");
    sources.push_back(kinds / "release.nfo");
    std::string notes;
    for (int line = 0; line < 100; ++line)
        notes += "\x1b[1;33m  Release notes  \x1b[0m\r\n";
    bench::writeFile(sources.back(), notes, 0);

    for (int folder = 0; folder < folders; ++folder) {
        char name[32];
        std::snprintf(name, sizeof name, "Folder %03d", folder);
        const fs::path dir = root / name;
        fs::create_directories(dir);
        for (int copy = 0; copy < files; ++copy) {
            const fs::path &source = sources[std::size_t(folder + copy) % sources.size()];
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "%02d ", copy);
            fs::copy_file(source, dir / (prefix + source.filename().native()));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    int folders = 30, files = 20, runs = 3;
    long delayUs = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--folders") == 0)
            folders = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--delay-us") == 0)
            delayUs = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: clip_network [--folders N] [--files N] [--delay-us MICROSECONDS] [--runs N]\n");
            return 2;
        }
    }
    const fs::path base = bench::benchFolder();
    const fs::path work = base / ("clip-network-" + std::to_string(folders) + "x" + std::to_string(files));
    fs::remove_all(work);
    const fs::path source = work / "Clips", slow = work / "slow";
    std::printf("== %d folders of %d files, %ld us per operation: making them in %s\n", folders, files, delayUs,
                source.c_str());
    std::fflush(stdout);
    makeFolder(work / "kinds", source, folders, files);
    const std::string settings = (work / "set.ini").native();
    bench::writeFile(settings, {}, 0);
    const std::string cli = QUELMORO_APP_DIR "/quelmoro-cli";

    const std::vector<Program> programs = {
        {"jobs 1", {cli, "video", "--settings", settings, "--jobs", "1", slow.native()}},
        {"default", {cli, "video", "--settings", settings, slow.native()}},
        {"jobs 16", {cli, "video", "--settings", settings, "--jobs", "16", slow.native()}},
    };

    const fs::path localRows = work / "local.rows";
    if (bench::timed({cli, "video", "--settings", settings, "--jobs", "1", source.native()}, localRows.native()) < 0) {
        std::printf("quelmoro-cli video failed on the folder itself\n");
        return 1;
    }
    const std::string reference = bench::readFile(localRows);
    const long rowCount = std::count(reference.begin(), reference.end(), '\n');

    std::map<std::string, std::vector<double>> seconds;
    for (int run = 1; run <= runs; ++run) {
        std::printf("run %d, load %s\n", run, loadAverage().c_str());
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
            if (const std::string difference = bench::firstDifference(reference, bench::readFile(rows));
                !difference.empty()) {
                std::printf("rows of %s on the slow mount differ from the listing of the folder itself at %s\n",
                            program.name.c_str(), difference.c_str());
                return 1;
            }
            seconds[program.name].push_back(taken);
            std::printf("  %-8s %8.2f s  (%.2f x jobs 1)\n", program.name.c_str(), taken,
                        seconds["jobs 1"].back() / taken);
            std::fflush(stdout);
        }
        std::printf("  load at the end %s\n", loadAverage().c_str());
    }

    std::printf("\n%ld rows, the same from every program on the slow mount as from the folder itself\n\n", rowCount);
    std::printf("%-8s %9s %14s\n", "median", "s", "jobs 1 / it");
    const double sequential = bench::median(seconds["jobs 1"]);
    for (const Program &program : programs) {
        const double median = bench::median(seconds[program.name]);
        std::printf("%-8s %9.2f %14.2f\n", program.name.c_str(), median, sequential / median);
    }
    fs::remove_all(work);
    return 0;
}
