#pragma once
// Saving a base: the list's group/value pairs, with the article variants, written as one file.

#include "base/BaseFile.h"
#include "core/Locale.h"
#include "core/RowListModel.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <set>

namespace base {

// Lines kept in ascending order of the locale's case-insensitive collation; a line equal to one
// already held, case ignored, is dropped, so the first one added stays.
class SortedLines {
public:
    SortedLines();
    void add(const QByteArray &line);
    QList<QByteArray> lines() const;
    qsizetype size() const { return static_cast<qsizetype>(lines_.size()); }

private:
    struct Line {
        core::locale::SortKeyIgnoringCase order;
        QByteArray text;
    };
    struct Less {
        bool operator()(const Line &a, const Line &b) const { return a.order.compare(b.order) < 0; }
    };
    core::locale::CollatorIgnoringCase collator_;
    std::set<Line, Less> lines_;
};

// The lines of a base made from the rows, in the order they are written. Groups with a value
// whose names the code page cannot hold are left out (groupKeyIsExact); `leftOutGroups`, when
// given, is set to how many different ones.
QList<QByteArray> baseLines(const QVector<core::MusicRow> &rows, Target target, const QString &separator,
                            int *leftOutGroups = nullptr);
// Every line followed by CR LF; nothing for no lines.
QByteArray baseContent(const QList<QByteArray> &lines);
// The chosen name with ".txt" appended unless its extension is exactly ".txt".
QString withTxtExtension(const QString &path);
// Writes the base of the rows to the chosen file (after the ".txt" rule) as a whole, replacing
// any file there; returns the path written. Throws CommandError naming the file when it cannot
// be written, leaving a previous file as it was.
QString saveBase(const QVector<core::MusicRow> &rows, Target target, const QString &separator,
                 const QString &chosenPath, int *leftOutGroups = nullptr);
// "База сохранена в " and the quoted path, then how many groups were left out, if any.
QString savedStatus(const QString &path, int leftOutGroups = 0);

} // namespace base
