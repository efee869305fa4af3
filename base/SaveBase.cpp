/*
 * Turns the rows of the music list into a sorted base and writes it as one file. saveBase settles
 * the path, baseLines reduces the rows to key=value lines held in SortedLines, and baseContent
 * joins them, so the disk is touched only once the whole content exists. The count of groups left
 * out comes back through a pointer, for the caller to hand to savedStatus.
 */
#include "base/SaveBase.h"

#include "core/Codepage.h"
#include "core/FileWrite.h"
#include "core/Locale.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace base {

SortedLines::SortedLines() = default;

void SortedLines::add(const QByteArray &line)
{
    // The sort key stands for the collation once per line instead of once per comparison;
    // set insertion is the bisection search, and an equal key means a repeat.
    lines_.insert(Line{collator_.sortKey(core::fromCp1251(line)), line});
}

QList<QByteArray> SortedLines::lines() const
{
    QList<QByteArray> result;
    result.reserve(size());
    for (const Line &line : lines_)
        result.append(line.text);
    return result;
}

namespace {

// The key arrives lower-cased from groupKey, so lower-case literals are enough. Values are
// compared with their case: the genre "Other" is skipped, "other" is saved.
bool skipped(const QByteArray &key, const QByteArray &value, Target target)
{
    return key.isEmpty() || key == "va" || key == "various artist" || key == "various artists" || value == "~"
        || value == "-" || value.isEmpty() || (target == Target::Genre && value == "Other");
}

void addEntry(SortedLines &lines, const QByteArray &key, const QByteArray &value)
{
    lines.add(key + '=' + value);
}

} // namespace

QList<QByteArray> baseLines(const QVector<core::MusicRow> &rows, Target target, const QString &separator,
                            int *leftOutGroups)
{
    static const QByteArray kTrailingArticle = ", the";
    static const QByteArray kLeadingArticle = "the ";
    SortedLines lines;
    QSet<QString> notHeld;
    for (const core::MusicRow &row : rows) {
        const QByteArray key = groupKey(row.name, separator);
        const QByteArray value = core::toCp1251(row.cell(cellOf(target)));
        if (skipped(key, value, target))
            continue;
        // Tested after skipped(), so a row without a usable value does not add to the count.
        if (!groupKeyIsExact(row.name, separator)) {
            // The key is not empty here, so the separator occurs in the name and indexOf cannot
            // give -1.
            notHeld.insert(row.name.first(row.name.indexOf(separator)));
            continue;
        }
        // Rows of one group with different values give separate lines, and both stay. A lookup
        // through BaseTable then takes the line that sorts first, not the one from the earlier
        // row.
        addEntry(lines, key, value);
        // "Beatles, The" and "The Beatles" are one group: store it under all three names.
        if (key.endsWith(kTrailingArticle)) {
            QByteArray shortKey = key;
            shortKey.remove(key.indexOf(kTrailingArticle), kTrailingArticle.size());
            addEntry(lines, kLeadingArticle + shortKey, value);
            addEntry(lines, shortKey, value);
        }
        // Tests the row's own key, not the variants added above: "the doors" also gives "doors"
        // and "doors, the".
        if (key.startsWith(kLeadingArticle)) {
            const QByteArray shortKey = key.sliced(kLeadingArticle.size());
            addEntry(lines, shortKey, value);
            addEntry(lines, shortKey + kTrailingArticle, value);
        }
    }
    if (leftOutGroups)
        *leftOutGroups = static_cast<int>(notHeld.size());
    return lines.lines();
}

QByteArray baseContent(const QList<QByteArray> &lines)
{
    QByteArray content;
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    content.reserve(size);
    for (const QByteArray &line : lines) {
        content += line;
        content += "\r\n";
    }
    return content;
}

QString withTxtExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The comparison minds case and sees the file name alone: "base.TXT" becomes "base.TXT.txt",
    // and a dot in a folder name does not count.
    if (dot >= 0 && QStringView(name).sliced(dot) == u".txt")
        return path;
    return path + QStringLiteral(".txt");
}

QString saveBase(const QVector<core::MusicRow> &rows, Target target, const QString &separator,
                 const QString &chosenPath, int *leftOutGroups)
{
    const QString path = withTxtExtension(chosenPath);
    const QByteArray content = baseContent(baseLines(rows, target, separator, leftOutGroups));
    // Written whole or not at all: a failed save leaves the previous base as it was. A read-only
    // base is refused rather than replaced behind the user's back.
    core::writeFileWhole(path, content);
    return path;
}

QString savedStatus(const QString &path, int leftOutGroups)
{
    QString status =
        QStringLiteral("База сохранена в \"%1\"").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    // The number goes into this text before it is appended, so a "%1" inside the path is left
    // alone.
    if (leftOutGroups > 0)
        status += QStringLiteral("; не сохранено групп, чьих имён нет в кодировке Windows-1251: %1").arg(leftOutGroups);
    return status;
}

} // namespace base
