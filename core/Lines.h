#pragma once
// Text split into lines. The files the program reads come from Windows, from Unix and from old
// Mac editors, so a line ends at CR LF, at LF or at a lone CR.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace core {

// Where a line stands in its text: its bytes are [begin, end), the next line starts at next
// (end plus the length of its line end; end == next for a last line without one).
struct LineSpan {
    qsizetype begin;
    qsizetype end;
    qsizetype next;
};

enum class LoneCr {
    EndsLine, // CR LF, LF and CR end a line
    IsText,   // only CR LF and LF do; a CR elsewhere is part of the line, but for one at the very end
};

// Text after the last line end is a last line; an empty text has no lines.
QList<LineSpan> lineSpans(QByteArrayView text, LoneCr loneCr = LoneCr::EndsLine);
QList<QByteArrayView> splitLines(QByteArrayView text);

// The same lines, every one ended by CR LF.
QByteArray crlfLines(QByteArrayView text);

} // namespace core
