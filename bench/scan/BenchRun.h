#pragma once
// Running the programs a scan benchmark compares: timed, their rows compared.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

// Starts argv with standard output to `out` (a file, or /dev/null) and standard error to `err`;
// the child's id, or -1 when it could not be started.
inline pid_t spawn(const std::vector<std::string> &argv, const std::string &out, const std::string &err = "/dev/null")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The CPU seconds a child spent, from its resource usage.
struct CpuTime {
    double user = 0;
    double system = 0;
    long peakKilobytes = 0; // the largest resident set (ru_maxrss)
};

// Runs argv as spawn does; returns the wall-clock seconds, or a negative number when it failed.
// With `cpu`, also the child's user and system time (its own children's included).
inline double timed(const std::vector<std::string> &argv, const std::string &out, const std::string &err = "/dev/null",
                    CpuTime *cpu = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = spawn(argv, out, err);
    if (child < 0)
        return -1;
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    if (cpu) {
        cpu->user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
        cpu->system = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
        cpu->peakKilobytes = usage.ru_maxrss;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline std::string firstDifference(const std::string &a, const std::string &b)
{
    std::istringstream x(a), y(b);
    std::string lineA, lineB;
    for (int n = 1;; ++n) {
        const bool moreA = bool(std::getline(x, lineA)), moreB = bool(std::getline(y, lineB));
        if (!moreA && !moreB)
            return {};
        if (!moreA || !moreB || lineA != lineB)
            return "line " + std::to_string(n) + ":\n    " + (moreA ? lineA : "(end)") + "\n    " + (moreB ? lineB : "(end)");
    }
}

// The folder the benches make their files below: QUELMORO_BENCH_DIR, else the temporary folder.
inline std::filesystem::path benchFolder()
{
    const char *base = std::getenv("QUELMORO_BENCH_DIR");
    return base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
}

// The options the collection benches share: --albums N,N,... --runs N --keep. Every program runs
// in the C locale, so that sizes have a decimal point as the floor writes them; collections are
// made below QUELMORO_BENCH_DIR, else the temporary folder.
struct Options {
    std::vector<int> sizes;
    int runs;
    bool keep = false;
    std::string folder;
};

inline Options options(int argc, char **argv, std::vector<int> sizes, int runs)
{
    Options parsed{std::move(sizes), runs, false, {}};
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--keep")
            parsed.keep = true;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--albums") {
            parsed.sizes.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string size; std::getline(list, size, ',');)
                parsed.sizes.push_back(std::atoi(size.c_str()));
            ++i;
        } else if (std::string(argv[i]) == "--runs") {
            parsed.runs = std::max(1, std::atoi(argv[i + 1]));
            ++i;
        }
    }
    ::setenv("LC_ALL", "C.UTF-8", 1);
    parsed.folder = benchFolder().native();
    return parsed;
}

} // namespace bench
