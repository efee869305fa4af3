/*
 * Checks how text is cut into lines at CRLF, LF or a lone CR, and the mode where a lone CR stays
 * in the text. The lines come as views or as spans of offsets, and another function joins them
 * again with CRLF.
 */
#include "core/Lines.h"

#include <gtest/gtest.h>

namespace {

// Makes arrays of the views so that they compare with the expected lists.
QList<QByteArray> copies(const QList<QByteArrayView> &views)
{
    QList<QByteArray> result;
    for (QByteArrayView view : views)
        result.append(view.toByteArray());
    return result;
}

QList<QByteArray> linesWhereCrIsText(const QByteArray &text)
{
    QList<QByteArray> result;
    for (const core::LineSpan &line : core::lineSpans(text, core::LoneCr::IsText))
        result.append(text.sliced(line.begin, line.end - line.begin));
    return result;
}

} // namespace

TEST(Lines, EndAtCrLfLfOrCr)
{
    // A line end closes a line and doesn't open another, so "\r\n" holds one empty line and an
    // empty text none.
    const struct {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}}, // LF then CR: two line ends
        {"a\r\r\n", {"a", ""}},
        {"x=1\r\n\r\ny=2\r\n", {"x=1", "", "y=2"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(copies(core::splitLines(c.text)), c.lines) << c.text.toStdString();
        QByteArray ended;
        // The last line gets a CRLF even if it had no end: "a\r\nb" becomes "a\r\nb\r\n".
        for (const QByteArray &line : c.lines)
            ended += line + "\r\n";
        EXPECT_EQ(core::crlfLines(c.text), ended) << c.text.toStdString();
    }
}

TEST(Lines, ALoneCrCanBeText)
{
    // In "a\r\r\n" the second CR belongs to the LF, so only the first stays as text.
    const struct {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"a\rb\nc", {"a\rb", "c"}},
        {"a\r\r\n", {"a\r"}},
        {"a\r\nb\r", {"a", "b"}}, // a CR at the very end still ends the last line
        {"a\n\r", {"a", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linesWhereCrIsText(c.text), c.lines) << c.text.toStdString();
}

TEST(Lines, SpansSayWhereTheNextLineStarts)
{
    const QList<core::LineSpan> spans = core::lineSpans("ab\r\nc\nd");
    ASSERT_EQ(spans.size(), 3);
    // The line ends take offsets 2 to 3 and 5, so the lines start at 0, 4 and 6.
    EXPECT_EQ(spans[0].end, 2);
    EXPECT_EQ(spans[0].next, 4);
    EXPECT_EQ(spans[1].next, 6);
    EXPECT_EQ(spans[2].end, spans[2].next); // no line end after the last line
}
