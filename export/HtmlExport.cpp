/*
 * Builds the HTML pages in memory and writes them in one go. Row texts pass through field(), which
 * escapes them and turns them into Windows-1251 bytes; the row functions wrap these in markup,
 * page() puts the result into the template, and writeListFile() stores it. From field() on
 * everything is bytes, so a text that skips it reaches the page unescaped. The save functions take
 * the names and the separator from the settings and leave the rest to the write functions.
 */
#include "export/HtmlExport.h"

#include "core/AppFolders.h"
#include "core/Codepage.h"
#include "core/Errors.h"
#include "core/FileRead.h"
#include "core/Lines.h"
#include "export/ListFile.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <QDir>

namespace exports {

namespace {

constexpr char kCrLf[] = "\r\n";
// sizeof also counts the closing zero byte: 12 - 1 leaves the 11 bytes to find and to skip.
constexpr qsizetype kPlaceholderLength = sizeof(kPlaceholder) - 1;

// Escaping comes before the conversion; the other way round it would also escape the ampersand of
// any character reference the conversion writes.
QByteArray field(const QString &text)
{
    return core::toCp1251WithReferences(escapeHtml(text));
}

// The row, its checkbox and the MarkRow call must carry the same number: for 3 they are tr3,
// input3 and MarkRow(3). Both text parts are added as they stand and must already have passed
// through field().
void appendRowStart(QByteArray &out, int number, bool bold, const QByteArray &boldPart, const QByteArray &rest)
{
    const QByteArray n = QByteArray::number(number);
    out += "<tr id=\"tr" + n + "\">" + kCrLf;
    out += "\t<td><input type=\"checkbox\" id=\"input" + n + "\" onclick=\"MarkRow(" + n + ")\" /></td>" + kCrLf;
    out += "\t<td class=\"artist\">";
    if (bold)
        out += "<b>" + boldPart + "</b>";
    out += rest;
    out += "</td>";
    out += kCrLf;
}

// `open` is raw markup and may hold text after the tag, as "<td> ~ " does; `text` must already be
// escaped.
void appendCell(QByteArray &out, const char *open, const QByteArray &text)
{
    out += '\t';
    out += open;
    out += text;
    out += "</td>";
    out += kCrLf;
}

void appendRowEnd(QByteArray &out)
{
    // The row element stays open: the next row's start or the template's markup closes it.
    out += "</td>";
    out += kCrLf;
}

void appendMusicData(QByteArray &out, const core::MusicRow &row)
{
    const QStringList &c = row.cells;
    // This check covers the three named positions read below, so they must stay within 0 to 2.
    // Shorter rows are filled up with "~" cells to keep the columns in line: the texts 320 and 95
    // give 320, 95 and ~. A row without texts gets no data cells.
    if (c.size() >= 3) {
        appendCell(out, "<td>", field(c[core::cells::Bitrate]));
        appendCell(out, "<td>", field(c[core::cells::Size]));
        appendCell(out, "<td>", field(c[core::cells::Style]));
    } else if (c.size() == 2) {
        appendCell(out, "<td>", field(c[0]));
        appendCell(out, "<td>", field(c[1]));
        appendCell(out, "<td> ~ ", {});
    } else if (c.size() == 1) {
        appendCell(out, "<td> ", field(c[0]));
        appendCell(out, "<td> ~ ", {});
        appendCell(out, "<td> ~ ", {});
    }
}

QByteArray page(const QString &templatePath, const QByteArray &rowLines)
{
    // The template is read anew for each page, so an edited one takes effect with the next export.
    std::optional<QByteArray> filled = fillTemplate(core::readFileWhole(templatePath), rowLines);
    if (!filled) {
        // Without the placeholder the rows would land before the template's text, cutting
        // its start: a page nobody wants, so say why instead.
        throw core::CommandError(QStringLiteral("В шаблоне"), QDir::toNativeSeparators(templatePath),
                                 QStringLiteral("нет метки ##ТАБЛИЦА##: страница не создана"),
                                 core::CommandError::ReasonAfter::Space);
    }
    return *std::move(filled);
}

} // namespace

// Reads the source once, character by character, so an ampersand written here is not escaped
// again: a<b gives a&lt;b, while a source text &lt; gives &amp;lt;. Apostrophes stay, so the
// result does not suit an attribute in single quotes.
QString escapeHtml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default: out += ch;
        }
    }
    return out;
}

QByteArray musicRowLines(const QVector<core::MusicRow> &rows, const MusicHtmlOptions &options)
{
    QByteArray out;
    out.reserve(rows.size() * 256);
    for (int n = 0; n < rows.size(); ++n) {
        const core::MusicRow &row = rows[n];
        const QString year = options.year ? core::yearSuffix(row) : QString();
        if (options.bold) {
            // The album part keeps the separator; without one the group part is empty.
            const qsizetype at = options.groupSeparator.isEmpty() ? -1 : row.name.indexOf(options.groupSeparator);
            const QString group = at < 0 ? QString() : row.name.left(at);
            const QString album = at < 0 ? row.name : row.name.mid(at);
            // The parts are converted one by one because the bold tags go between them and must
            // not be escaped themselves.
            appendRowStart(out, n, true, field(group), field(album) + field(year));
        } else {
            appendRowStart(out, n, false, {}, field(row.name) + field(year));
        }
        appendMusicData(out, row);
        appendRowEnd(out);
    }
    return out;
}

QByteArray videoRowLines(const QVector<core::VideoRow> &rows, bool bold)
{
    QByteArray out;
    out.reserve(rows.size() * 256);
    for (int n = 0; n < rows.size(); ++n) {
        const core::VideoRow &row = rows[n];
        if (bold)
            appendRowStart(out, n, true, field(row.name), {});
        else
            appendRowStart(out, n, false, {}, field(row.name));
        // Relies on the positions from ClipSize to Codec being consecutive and in the order of the
        // page's columns. A missing cell comes out empty, so video rows have the same number of
        // cells.
        for (int k = core::cells::ClipSize; k <= core::cells::Codec; ++k)
            appendCell(out, "<td>", field(row.cell(k)));
        appendRowEnd(out);
    }
    return out;
}

std::optional<QByteArray> fillTemplate(QByteArrayView templateText, const QByteArray &rowLines)
{
    const QByteArray text = core::crlfLines(templateText);
    // A comparison of Windows-1251 bytes: a template saved as UTF-8 does not match and ends as one
    // without a placeholder. The search comes before the rows are added, so the same text inside a
    // row is left alone, as is a second placeholder.
    const qsizetype at = text.indexOf(QByteArrayView(kPlaceholder, kPlaceholderLength));
    if (at < 0)
        return std::nullopt;
    // The text before the placeholder and the rows are joined first, so a placeholder in the middle
    // of a line lets row 0 continue that line; the rest of the line then starts a new one.
    QByteArray head = text.first(at);
    head += rowLines;
    QByteArray joined = core::crlfLines(head);
    joined += QByteArrayView(text).sliced(at + kPlaceholderLength);
    return core::crlfLines(joined);
}

QString defaultTemplateFolder()
{
    return core::appfolders::dataFolder();
}

void writeMusicHtml(const QVector<core::MusicRow> &rows, const MusicHtmlOptions &options, const QString &templatePath,
                    const QString &outputPath)
{
    // The page is built before writeListFile() is entered, so a template error leaves an existing
    // output file as it was.
    writeListFile(outputPath, page(templatePath, musicRowLines(rows, options)));
}

void writeVideoHtml(const QVector<core::VideoRow> &rows, bool boldOption, const QString &templatePath,
                    const QString &outputPath)
{
    writeListFile(outputPath, page(templatePath, videoRowLines(rows, boldOption)));
}

QString saveMusicHtml(const settings::SettingsFile &settings, const QVector<core::MusicRow> &rows, bool boldOption,
                      bool yearOption, const QString &templateFolder)
{
    MusicHtmlOptions options;
    options.bold = boldOption;
    options.year = yearOption;
    options.groupSeparator = settings.read(settings::kSeparatorGroupAlbum);
    // The path is worked out once, so the one returned is the one written even if the settings
    // change later.
    const QString path = outputPlace(settings, settings::kMusicHtmlName).path();
    writeMusicHtml(rows, options, QDir(templateFolder).filePath(kMusicTemplate), path);
    return path;
}

QString saveVideoHtml(const settings::SettingsFile &settings, const QVector<core::VideoRow> &rows, bool boldOption,
                      const QString &templateFolder)
{
    const QString path = outputPlace(settings, settings::kVideoHtmlName).path();
    writeVideoHtml(rows, boldOption, QDir(templateFolder).filePath(kVideoTemplate), path);
    return path;
}

} // namespace exports
