#pragma once
// A CUE sheet beside an album image: its sheet-wide "REM GENRE" and "REM DATE" remarks, which
// many rippers write and few formats' own tags carry over.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace audio {

class CueSheet {
public:
    CueSheet() { Clear(); }

    std::string Genre; // UTF-8, quotes removed, trimmed; empty when the sheet has none
    std::string Date;

    void Clear();
    // Reads the sheet with one read of at most kMaxBytes; false when it cannot be opened or read.
    bool LoadFile(const std::filesystem::path &FileName);
    // The remarks of a sheet's bytes: UTF-8 (a byte-order mark skipped) when they are valid
    // UTF-8, else Windows-1251. `cut`: the bytes stop short of the sheet's end, so their last
    // line may be incomplete and is not read.
    void LoadBytes(std::string_view bytes, bool cut = false);

    // Sheets are a few kilobytes; a bigger file is read this far only.
    static constexpr std::size_t kMaxBytes = 256 * 1024;
};

} // namespace audio
