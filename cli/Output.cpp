#include "cli/Output.h"

#include "cli/Failure.h"
#include "core/Errors.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace cli {

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = 0;
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

void StandardOutput::write(std::string_view bytes)
{
    if (writeAll(STDOUT_FILENO, bytes))
        return;
    if (errno == EPIPE)
        std::_Exit(kFailed); // SIGPIPE is ignored: the reader is gone, there is nobody to tell
    throw CommandFailure{QStringLiteral("Не удаётся записать результат"), QStringLiteral("стандартный вывод"),
                         core::systemErrorText(errno != 0 ? errno : ENOSPC)};
}

void printErrorLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    writeAll(STDERR_FILENO, std::string_view(bytes.constData(), size_t(bytes.size())));
}

void appendJsonString(std::string &out, std::string_view text)
{
    out += '"';
    // The text between two characters that need an escape is copied as one piece.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        }
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

namespace {

// The UTF-8 of `text` after `out`. Most of a row is ASCII: that part is copied a unit per byte
// straight into `out`; Qt converts the rest from the first other character on (an ASCII unit
// ends no surrogate pair), so a text gives the bytes of QString::toUtf8 whatever it holds.
void appendUtf8(std::string &out, QStringView text)
{
    const QChar *chars = text.data();
    const qsizetype size = text.size();
    const std::size_t start = out.size();
    out.resize(start + std::size_t(size));
    char *to = out.data() + start;
    qsizetype ascii = 0;
    for (; ascii < size && chars[ascii].unicode() < 0x80; ++ascii)
        to[ascii] = static_cast<char>(chars[ascii].unicode());
    if (ascii == size)
        return;
    out.resize(start + std::size_t(ascii));
    const QByteArray rest = text.mid(ascii).toUtf8();
    out.append(rest.constData(), std::size_t(rest.size()));
}

// The JSON fields are written straight into the line; `utf8` is room for a text's UTF-8, reused
// from one text to the next.
struct JsonLine {
    std::string &line;
    std::string utf8 = {};

    void text(QStringView text)
    {
        utf8.clear();
        appendUtf8(utf8, text);
        appendJsonString(line, utf8);
    }
    // Only for texts checked to be digits.
    void digits(QStringView text)
    {
        for (const QChar c : text)
            line += static_cast<char>(c.unicode());
    }
    void key(const char *name)
    {
        line += ", \"";
        line += name;
        line += "\": ";
    }
    void null() { line += "null"; }
};

QStringView cellOf(const core::ListRow &row, int index)
{
    return index >= 0 && index < row.cells.size() ? QStringView(row.cells[index]) : QStringView();
}

bool allDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A size as the list shows it ("10", "10,1" or "10.1", the separator being the locale's) as a
// JSON number; null for anything else ("-" where the size could not be read).
void sizeNumber(JsonLine &json, QStringView text)
{
    const qsizetype separator = std::max(text.indexOf(u','), text.indexOf(u'.'));
    if (separator < 0) {
        if (allDigits(text))
            json.digits(text);
        else
            json.null();
        return;
    }
    const QStringView whole = text.left(separator), part = text.mid(separator + 1);
    if (!allDigits(whole) || !allDigits(part))
        return json.null();
    json.digits(whole);
    json.line += '.';
    json.digits(part);
}

void textOrNull(JsonLine &json, QStringView text)
{
    if (text.isEmpty() || text == u"-")
        json.null();
    else
        json.text(text);
}

// "192" is an MP3's bitrate; other formats put their word first ("wma 128", "flac 1411").
void appendAlbumFields(JsonLine &json, const core::ListRow &row)
{
    json.key("size_mb");
    sizeNumber(json, cellOf(row, core::cells::Size));
    const QStringView bitrate = cellOf(row, core::cells::Bitrate).trimmed();
    json.key("format");
    QStringView number;
    if (allDigits(bitrate)) {
        json.line += "\"mp3\"";
        number = bitrate;
    } else if (!bitrate.isEmpty() && bitrate != u"-") {
        const qsizetype space = bitrate.indexOf(u' ');
        textOrNull(json, space < 0 ? bitrate : bitrate.left(space));
        if (space >= 0 && allDigits(bitrate.mid(space + 1).trimmed()))
            number = bitrate.mid(space + 1).trimmed();
    } else {
        json.null();
    }
    json.key("bitrate");
    if (number.isEmpty())
        json.null();
    else
        json.digits(number);
    json.key("genre");
    textOrNull(json, cellOf(row, core::cells::Style));
    json.key("country");
    textOrNull(json, cellOf(row, core::cells::Country));
    json.key("year");
    textOrNull(json, cellOf(row, core::cells::Year));
}

// "MM:SS" or "HH:MM:SS" as seconds; null for an empty or other text.
void durationSeconds(JsonLine &json, QStringView text)
{
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return json.null();
    long long seconds = 0;
    for (const QStringView part : parts) {
        if (!allDigits(part) || part.size() > 9)
            return json.null();
        seconds = seconds * 60 + part.toLongLong();
    }
    json.line += std::to_string(seconds);
}

void appendClipFields(JsonLine &json, const core::ListRow &row)
{
    json.key("size_mb");
    sizeNumber(json, cellOf(row, core::cells::ClipSize));
    // "0x0": the file has no picture that could be read.
    const QStringView frame = cellOf(row, core::cells::FrameSize);
    const qsizetype x = frame.indexOf(u'x');
    const bool known = x > 0 && allDigits(frame.left(x)) && allDigits(frame.mid(x + 1)) && frame != u"0x0";
    for (const auto &[key, number] : {std::pair{"width", frame.left(x)}, std::pair{"height", frame.mid(x + 1)}}) {
        json.key(key);
        if (known)
            json.digits(number);
        else
            json.null();
    }
    json.key("duration_s");
    durationSeconds(json, cellOf(row, core::cells::Duration));
    json.key("codec");
    textOrNull(json, cellOf(row, core::cells::Codec));
}

// Copies an ASCII text to `to`, a unit per byte; false, with `to` partly written, for a text
// with another character.
bool copyAscii(char *to, const QString &text)
{
    const QChar *chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = chars[i].unicode();
        if (unit >= 0x80)
            return false;
        to[i] = static_cast<char>(unit);
    }
    return true;
}

// A plain line whose texts are all ASCII, as most are, made in room sized once for it; false,
// with `line` as it was, for any other.
bool appendAsciiLine(std::string &line, const core::ListRow &row)
{
    std::size_t length = std::size_t(row.name.size()) + 1;
    for (const QString &cell : row.cells)
        length += std::size_t(cell.size()) + 1;
    const std::size_t start = line.size();
    line.resize(start + length);
    char *to = line.data() + start;
    bool ascii = copyAscii(to, row.name);
    to += row.name.size();
    for (qsizetype i = 0; ascii && i < row.cells.size(); ++i) {
        *to++ = '\t';
        ascii = copyAscii(to, row.cells[i]);
        to += row.cells[i].size();
    }
    if (!ascii) {
        line.resize(start);
        return false;
    }
    *to = '\n';
    return true;
}

void appendRowLine(std::string &line, const core::ListRow &row, bool json, RowKind kind)
{
    if (json) {
        JsonLine out{line};
        line += "{\"name\": ";
        out.text(row.name);
        line += ", \"cells\": [";
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            if (i)
                line += ", ";
            out.text(row.cells[i]);
        }
        line += ']';
        if (kind == RowKind::Album)
            appendAlbumFields(out, row);
        else
            appendClipFields(out, row);
        line += "}\n";
    } else if (!appendAsciiLine(line, row)) {
        appendUtf8(line, row.name);
        for (const QString &cell : row.cells) {
            line += '\t';
            appendUtf8(line, cell);
        }
        line += '\n';
    }
}

} // namespace

QByteArray rowLine(const core::ListRow &row, bool json, RowKind kind)
{
    std::string line;
    appendRowLine(line, row, json, kind);
    return QByteArray(line.data(), qsizetype(line.size()));
}

void writeRows(StandardOutput &out, const core::RowListModel &list, bool json, RowKind kind)
{
    // Written a block at a time: the text of 100,000 rows would be a second copy of the list.
    constexpr std::size_t kBlock = 64 * 1024;
    std::string bytes;
    bytes.reserve(kBlock + 4096);
    for (int i = 0; i < list.size(); ++i) {
        appendRowLine(bytes, list.row(i), json, kind);
        if (bytes.size() >= kBlock) {
            out.write(std::string_view(bytes));
            bytes.clear();
        }
    }
    if (!bytes.empty())
        out.write(std::string_view(bytes));
}

} // namespace cli
