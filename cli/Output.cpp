#include "cli/Output.h"

#include "cli/Failure.h"
#include "core/Errors.h"

#include <algorithm>
#include <cerrno>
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
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

namespace {

// The UTF-8 of `text` after `out`; an ASCII text, as most of a row is, without a converted copy.
void appendUtf8(std::string &out, const QString &text)
{
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    if (std::all_of(chars, chars + size, [](QChar c) { return c.unicode() < 0x80; })) {
        for (qsizetype i = 0; i < size; ++i)
            out += static_cast<char>(chars[i].unicode());
        return;
    }
    const QByteArray bytes = text.toUtf8();
    out.append(bytes.constData(), size_t(bytes.size()));
}

void appendRowLine(std::string &line, const core::ListRow &row, bool json)
{
    if (json) {
        std::string utf8;
        const auto appendJson = [&](const QString &text) {
            utf8.clear();
            appendUtf8(utf8, text);
            appendJsonString(line, utf8);
        };
        line += "{\"name\": ";
        appendJson(row.name);
        line += ", \"cells\": [";
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            if (i)
                line += ", ";
            appendJson(row.cells[i]);
        }
        line += "]}";
    } else {
        appendUtf8(line, row.name);
        for (const QString &cell : row.cells) {
            line += '\t';
            appendUtf8(line, cell);
        }
    }
    line += '\n';
}

} // namespace

QByteArray rowLine(const core::ListRow &row, bool json)
{
    std::string line;
    appendRowLine(line, row, json);
    return QByteArray(line.data(), qsizetype(line.size()));
}

void writeRows(StandardOutput &out, const core::RowListModel &list, bool json)
{
    std::string bytes;
    for (int i = 0; i < list.size(); ++i)
        appendRowLine(bytes, list.row(i), json);
    out.write(std::string_view(bytes));
}

} // namespace cli
