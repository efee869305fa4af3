/*
 * Finds where each line of a text stands in one pass over its bytes; the splitting and the CR LF
 * rewriting both work from those spans, so they agree on what a line is. The split lines are views
 * into the caller's bytes, which must outlive them.
 */
#include "core/Lines.h"

namespace core {

QList<LineSpan> lineSpans(QByteArrayView text, LoneCr loneCr)
{
    QList<LineSpan> lines;
    qsizetype begin = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\n') {
            lines.append({begin, i, i + 1});
            begin = i + 1;
        } else if (c == '\r') {
            // Skipping the LF matters: in "a\r\nb" it would otherwise end a second line at 2 with
            // begin already at 3.
            if (i + 1 < size && text[i + 1] == '\n') {
                lines.append({begin, i, i + 2});
                begin = i + 2;
                ++i;
            } else if (loneCr == LoneCr::EndsLine || i + 1 == size) {
                lines.append({begin, i, i + 1});
                begin = i + 1;
            }
        }
    }
    if (begin < size)
        lines.append({begin, size, size});
    return lines;
}

QList<QByteArrayView> splitLines(QByteArrayView text)
{
    QList<QByteArrayView> lines;
    for (const LineSpan &line : lineSpans(text))
        lines.append(text.sliced(line.begin, line.end - line.begin));
    return lines;
}

QByteArray crlfLines(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (const LineSpan &line : lineSpans(text)) {
        out.append(text.sliced(line.begin, line.end - line.begin));
        out.append("\r\n");
    }
    return out;
}

} // namespace core
