#pragma once
// The one error an audio reader lets through to its caller: the file could not be opened.

#include <filesystem>
#include <stdexcept>

namespace audio {

class FileOpenError : public std::runtime_error {
public:
    explicit FileOpenError(const std::filesystem::path &file)
        : std::runtime_error("Cannot open file " + file.string()), file_(file) {}
    const std::filesystem::path &file() const { return file_; }

private:
    std::filesystem::path file_;
};

} // namespace audio
