#include "cli/Output.h"

#include "cli/Failure.h"
#include "core/Errors.h"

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

QByteArray rowLine(const core::ListRow &row, bool json)
{
    std::string line;
    if (json) {
        line += "{\"name\": ";
        appendJsonString(line, row.name.toStdString());
        line += ", \"cells\": [";
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            if (i)
                line += ", ";
            appendJsonString(line, row.cells[i].toStdString());
        }
        line += "]}";
    } else {
        line += row.name.toStdString();
        for (const QString &cell : row.cells)
            line += '\t' + cell.toStdString();
    }
    line += '\n';
    return QByteArray(line.data(), qsizetype(line.size()));
}

void writeRows(StandardOutput &out, const core::RowListModel &list, bool json)
{
    QByteArray bytes;
    for (int i = 0; i < list.size(); ++i)
        bytes += rowLine(list.row(i), json);
    out.write(bytes);
}

} // namespace cli
