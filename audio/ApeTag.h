#pragma once
// APE tag (versions 1 and 2) at the end of a file, before an ID3v1 tag and a Lyrics3 block if
// there are any: the items Genre, Year and Comment.

#include <cstdint>
#include <filesystem>
#include <string>

namespace audio {

class AudioFile;

class ApeTag {
public:
    ApeTag() { Clear(); }

    bool TagPresent;
    std::uint32_t Version;        // 1000 or 2000 as the footer gives it
    std::int64_t TagStart;        // where the tag (its header, when it has one) begins
    std::int64_t TagSize;         // header, items and footer
    std::int64_t TrailingSize;    // every tag byte at the end: this tag, Lyrics3 and ID3v1
    std::uint32_t ItemCount;      // as the footer declares it
    std::string Genre;            // UTF-8, values joined with " / "
    std::string Year;
    std::string Comment;

    void Clear();
    // False only when the file cannot be opened; a file without a tag gives true.
    bool LoadFile(const std::filesystem::path &FileName);
    bool LoadFile(audio::AudioFile &file);

    static constexpr std::int64_t kFooterSize = 32;
    static constexpr std::size_t kValueLimit = 4096;  // bytes kept of a value

private:
    void readItems(audio::AudioFile &file, std::int64_t start, std::int64_t end);
};

} // namespace audio
