#include "export/TextExport.h"

#include "core/Codepage.h"
#include "core/Locale.h"
#include "export/ListFile.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <algorithm>

namespace exports {

namespace {

constexpr char kCrLf[] = "\r\n";

// Music and video differ only in what goes into these: the file's title, each row's name and the
// length it claims for the common width, its details, and whether long names are cut.
struct AlignedRow {
    QByteArray name;
    qsizetype widthLength = 0;
    QByteArray details;
};

struct AlignedListKind {
    const char *title;
    qsizetype widthCap; // 0: no cap and no cutting
};

constexpr AlignedListKind kMusicList{"~~~ mp3 collection ~~~", 80};
constexpr AlignedListKind kVideoList{"~~~ Video collection ~~~", 0};

// The cut leaves room for "..." within one character past the cap.
constexpr qsizetype kCutLength = 78;

// Every text is converted to the code page before it is measured: one character, one byte, so
// widths and cuts count characters and never split one. A CR or LF in a text (a folder's or a
// file's name may hold one) becomes a space: the list's lines end at CR LF, and a break inside a
// name would split its row in two.
QByteArray bytes(QStringView text)
{
    QByteArray converted = core::toCp1251(text);
    converted.replace('\r', ' ').replace('\n', ' ');
    return converted;
}

QByteArray alignedList(const AlignedListKind &kind, const QDate &date, const QVector<AlignedRow> &rows)
{
    qsizetype width = 0;
    qsizetype total = 0;
    for (const AlignedRow &row : rows) {
        width = std::max(width, row.widthLength);
        total += row.name.size() + row.details.size();
    }
    if (kind.widthCap > 0)
        width = std::min(width, kind.widthCap);

    QByteArray out;
    out.reserve(64 + total + rows.size() * (width + 4));
    out += kind.title;
    out += kCrLf;
    out += bytes(QStringLiteral("Создан: ") + core::locale::shortDate(date));
    out += kCrLf;
    out += kCrLf;
    for (const AlignedRow &row : rows) {
        const qsizetype start = out.size();
        out += row.name;
        if (row.name.size() < width)
            out.append(width - row.name.size(), ' ');
        if (kind.widthCap > 0 && out.size() - start > kind.widthCap) {
            out.truncate(start + kCutLength);
            out += "...";
        }
        out += '\t';
        out += row.details;
        out += kCrLf;
    }
    return out;
}

QByteArray musicDetails(const core::MusicRow &row, const QByteArray &separator)
{
    QByteArray details;
    if (row.cells.size() >= 3) {
        details += "[ ";
        details += bytes(row.cells[core::cells::Bitrate]);
        details += " kbps";
        details += separator;
        details += bytes(row.cells[core::cells::Size]);
        details += " mb";
        details += separator;
        details += bytes(row.cells[core::cells::Style]);
        details += " ]";
    } else if (row.cells.size() == 2) {
        // The separator before the bracket is kept: the third field is simply empty.
        details += "[ ";
        details += bytes(row.cells[0]);
        details += " mb";
        details += separator;
        details += bytes(row.cells[1]);
        details += separator;
        details += " ]";
    }
    return details;
}

QByteArray videoDetails(const core::VideoRow &row)
{
    QByteArray details = "[ ";
    details += bytes(row.cell(core::cells::ClipSize));
    details += " mb | ";
    details += bytes(row.cell(core::cells::FrameSize));
    details += " | ";
    details += bytes(row.cell(core::cells::Duration));
    details += " min | ";
    details += bytes(row.cell(core::cells::Codec));
    details += " ]";
    return details;
}

} // namespace

QByteArray musicText(const QVector<core::MusicRow> &rows, const MusicTextOptions &options)
{
    // The width allows six characters for the year, which takes seven: the longest name with a
    // year ends one past the width.
    const qsizetype yearWidth = options.year ? 6 : 0;
    const QByteArray separator = bytes(options.separator);
    QVector<AlignedRow> aligned;
    aligned.reserve(rows.size());
    for (const core::MusicRow &row : rows) {
        AlignedRow line;
        line.name = bytes(row.name);
        line.widthLength = line.name.size() + yearWidth;
        if (options.year)
            line.name += bytes(core::yearSuffix(row));
        line.details = musicDetails(row, separator);
        aligned.append(std::move(line));
    }
    return alignedList(kMusicList, options.date, aligned);
}

QByteArray videoText(const QVector<core::VideoRow> &rows, const QDate &date)
{
    QVector<AlignedRow> aligned;
    aligned.reserve(rows.size());
    for (const core::VideoRow &row : rows) {
        AlignedRow line;
        line.name = bytes(row.name);
        line.widthLength = line.name.size();
        line.details = videoDetails(row);
        aligned.append(std::move(line));
    }
    return alignedList(kVideoList, date, aligned);
}

void writeMusicText(const settings::SettingsFile &settings, const QVector<core::MusicRow> &rows, bool yearOption,
                    const QDate &date, const QString &outputPath)
{
    MusicTextOptions options;
    options.year = yearOption;
    options.separator = settings.read(settings::kTextSeparator);
    options.date = date;
    writeListFile(outputPath, musicText(rows, options));
}

void writeVideoText(const QVector<core::VideoRow> &rows, const QDate &date, const QString &outputPath)
{
    writeListFile(outputPath, videoText(rows, date));
}

QString saveMusicText(const settings::SettingsFile &settings, const QVector<core::MusicRow> &rows, bool yearOption,
                      const QDate &date)
{
    const QString path = outputPlace(settings, settings::kMusicTextName).path();
    writeMusicText(settings, rows, yearOption, date, path);
    return path;
}

QString saveVideoText(const settings::SettingsFile &settings, const QVector<core::VideoRow> &rows, const QDate &date)
{
    const QString path = outputPlace(settings, settings::kVideoTextName).path();
    writeVideoText(rows, date, path);
    return path;
}

} // namespace exports
