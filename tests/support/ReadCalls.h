#pragma once
// The read system calls this process has made (Linux's /proc/self/io), for tests that check how
// many reads a reader costs.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

inline std::int64_t readCallsSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    ADD_FAILURE() << "no syscr in /proc/self/io";
    return 0;
}

// Counts the reads made between its start and count(), less those of the counting itself.
class ReadCallCounter {
public:
    ReadCallCounter()
    {
        const std::int64_t first = readCallsSoFar();
        own_ = readCallsSoFar() - first;
        start_ = readCallsSoFar();
    }
    std::int64_t count() const { return readCallsSoFar() - start_ - own_; }

private:
    std::int64_t own_ = 0;
    std::int64_t start_ = 0;
};

} // namespace testsupport
