/*
 * Pulls a genre and a date out of a CUE sheet's REM lines. LoadFile reads the start of the file
 * and hands the bytes to LoadBytes, which turns them into UTF-8 and walks them line by line up to
 * the first TRACK. Both clear the fields first, so results of an earlier sheet do not linger.
 */
#include "audio/CueSheet.h"

#include "audio/ByteReader.h"
#include "audio/TagText.h"
#include "core/text/Cp1251.h"

#include <algorithm>
#include <vector>

namespace audio {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The next blank-separated word of `line` from `at`, which is moved past it.
std::string_view nextWord(std::string_view line, std::size_t &at)
{
    while (at < line.size() && isBlank(line[at]))
        ++at;
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at]))
        ++at;
    // Empty when only blanks are left; otherwise `at` stops on the blank after the word, so the
    // caller can take the rest of the line from there.
    return line.substr(start, at - start);
}

// `upper` must already be in capitals; only `word` is folded, so "Rem" matches "REM".
bool sameWord(std::string_view word, std::string_view upper)
{
    return word.size() == upper.size() && upperAscii(word) == upper;
}

// A remark's value: the text in its quotes, else the rest of the line; trimmed.
std::string remarkValue(std::string_view rest)
{
    rest = trimmed(rest);
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        // Without a closing quote, find gives npos and the whole rest is kept.
        rest = rest.substr(0, rest.find('"'));
    }
    return std::string(trimmed(rest));
}

} // namespace

void CueSheet::Clear()
{
    Genre.clear();
    Date.clear();
}

bool CueSheet::LoadFile(const std::filesystem::path &FileName)
{
    Clear();
    AudioFile file;
    if (!file.open(FileName))
        return false;
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(file.size(), kMaxBytes));
    std::vector<std::uint8_t> bytes(wanted);
    const std::size_t got = file.readAt(0, bytes);
    LoadBytes(std::string_view(reinterpret_cast<const char *>(bytes.data()), got),
              got < static_cast<std::uint64_t>(file.size()));
    // An empty file gives true with empty fields. A short read gives false, yet remarks found in
    // the bytes that did arrive stay set.
    return got == wanted;
}

void CueSheet::LoadBytes(std::string_view bytes, bool cut)
{
    Clear();
    if (cut) {
        const std::size_t lastBreak = bytes.find_last_of("\r\n");
        // Drops the unfinished last line, so a cut "REM GENRE Ro" never becomes the genre "Ro";
        // with no line break at all, nothing is left to read.
        bytes = bytes.substr(0, lastBreak == std::string_view::npos ? 0 : lastBreak);
    }
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const std::string text = isValidUtf8(bytes) ? std::string(bytes) : core::text::cp1251::toUtf8(bytes);

    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const std::string_view line = std::string_view(text).substr(lineStart, lineEnd - lineStart);
        // Steps over one break character: CR LF yields an extra empty line, whose empty command
        // matches nothing.
        lineStart = lineEnd + 1;

        std::size_t at = 0;
        const std::string_view command = nextWord(line, at);
        // The remarks before the first track are the album's; a track's own come after.
        if (sameWord(command, "TRACK"))
            break;
        if (!sameWord(command, "REM"))
            continue;
        const std::string_view name = nextWord(line, at);
        std::string *field = sameWord(name, "GENRE") ? &Genre : sameWord(name, "DATE") ? &Date : nullptr;
        // The first non-empty value wins; after REM GENRE "" a later REM GENRE Rock still counts.
        if (field && field->empty())
            *field = remarkValue(line.substr(at));
    }
}

} // namespace audio
