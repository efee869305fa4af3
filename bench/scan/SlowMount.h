#pragma once
// slow_fs (bench/scan/SlowFs.c) mounted over a folder for as long as the object lives, for the
// benchmarks that time a program on a slow share. Each run gets a fresh mount, so that none finds
// what another's run left in the kernel's caches.

#include "bench/scan/BenchRun.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace bench {

inline dev_t deviceOf(const std::filesystem::path &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

class SlowMount {
public:
    // `program` is slow_fs; every request waits `delayUs` microseconds; its messages go to `log`.
    SlowMount(const std::string &program, const std::filesystem::path &source, const std::filesystem::path &mountPoint,
              long delayUs, const std::filesystem::path &log)
        : mountPoint_(mountPoint)
    {
        std::filesystem::create_directories(mountPoint);
        const dev_t before = deviceOf(mountPoint);
        daemon_ = spawn({program, source.native(), mountPoint.native(), std::to_string(delayUs)}, "/dev/null", log.native());
        for (int i = 0; i < 200 && daemon_ > 0; ++i) {
            if (deviceOf(mountPoint) != before)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("slow_fs did not mount " + mountPoint.native() + "; see " + log.native());
    }
    ~SlowMount()
    {
        if (::umount2(mountPoint_.c_str(), 0) != 0)
            timed({"fusermount3", "-u", mountPoint_.native()}, "/dev/null");
        int status = 0;
        ::waitpid(daemon_, &status, 0);
    }
    SlowMount(const SlowMount &) = delete;
    SlowMount &operator=(const SlowMount &) = delete;

private:
    std::filesystem::path mountPoint_;
    pid_t daemon_ = -1;
};

} // namespace bench
