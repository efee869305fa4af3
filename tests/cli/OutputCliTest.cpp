#include "cli/Output.h"

#include "core/RowListModel.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The bytes the row must give: each text's UTF-8, as QString::toUtf8 makes it.
TEST(RowLine, EveryTextAsItsUtf8)
{
    const QString cyrillic = QStringLiteral("Кино  \\  Группа крови");
    const QString beyondBmp = QString::fromUtf8("\xF0\x9F\x8E\xB5 Ёж"); // a pair of surrogates
    const QString control = QStringLiteral("a\tb\"c\x01");
    const core::ListRow row{cyrillic, {QStringLiteral("15,0"), beyondBmp, control, QString(), QStringLiteral("-")}};

    const QByteArray text = cli::rowLine(row, false);
    EXPECT_EQ(text, cyrillic.toUtf8() + "\t15,0\t" + beyondBmp.toUtf8() + "\t" + control.toUtf8() + "\t\t-\n");

    const QByteArray json = cli::rowLine(row, true);
    // The cells as they are, then the same values under names (the bitrate cell's first word
    // standing for the format).
    EXPECT_EQ(json, "{\"name\": \"" + cyrillic.toUtf8().replace("\\", "\\\\") + "\", \"cells\": [\"15,0\", \"" +
                        beyondBmp.toUtf8() + "\", \"a\\tb\\\"c\\u0001\", \"\", \"-\"], \"size_mb\": 15.0, \"format\": \"" +
                        beyondBmp.left(2).toUtf8() + "\", \"bitrate\": null, \"genre\": \"a\\tb\\\"c\\u0001\", "
                        "\"country\": null, \"year\": null}\n");

    const core::ListRow plain{QStringLiteral("G  \\  A"), {}};
    EXPECT_EQ(cli::rowLine(plain, false), "G  \\  A\n");
    EXPECT_EQ(cli::rowLine(plain, true), "{\"name\": \"G  \\\\  A\", \"cells\": [], \"size_mb\": null, "
                                         "\"format\": null, \"bitrate\": null, \"genre\": null, \"country\": null, "
                                         "\"year\": null}\n");
}

// A text that starts in ASCII and goes on in something else gives the same bytes as converted
// whole: where the other part starts, at its end, a pair of surrogates, a lone one (Qt's
// replacement for it), and JSON escapes around and between plain pieces.
TEST(RowLine, TextsMixingAsciiAndOtherCharacters)
{
    const QString loneHigh = QStringLiteral("Abc ") + QChar(0xD83C);
    const QString loneLow = QStringLiteral("Abc ") + QChar(0xDFB5) + QStringLiteral(" d");
    const QString texts[] = {
        QStringLiteral("Group 0001  \\  Кино"),
        QStringLiteral("Я"),
        QStringLiteral("Ab\u0080"), // the first character past ASCII
        QStringLiteral("Ab\u007F"),
        QStringLiteral("abcdefgh\u00e9"),
        QString::fromUtf8("Title \xF0\x9F\x8E\xB5 end"),
        loneHigh,
        loneLow,
        QStringLiteral("plain ASCII only, longer than a word or two"),
        QString(),
    };
    for (const QString &text : texts) {
        const core::ListRow row{text, {text, QStringLiteral("x")}};
        EXPECT_EQ(cli::rowLine(row, false), text.toUtf8() + '\t' + text.toUtf8() + "\tx\n") << text.toStdString();
        // Only the last text of the line may be other than ASCII.
        const core::ListRow lastCell{QStringLiteral("Group  \\  Album"), {QStringLiteral("12"), text}};
        EXPECT_EQ(cli::rowLine(lastCell, false), "Group  \\  Album\t12\t" + text.toUtf8() + '\n') << text.toStdString();
    }

    const struct {
        QString text;
        QByteArray json;
    } escapes[] = {
        {QStringLiteral("\"start"), "\"\\\"start\""},
        {QStringLiteral("end\\"), "\"end\\\\\""},
        {QStringLiteral("a\x01" "b\x1F\nc"), "\"a\\u0001b\\u001f\\nc\""},
        {QStringLiteral("\r\t"), "\"\\r\\t\""},
        {QStringLiteral("Кино \"Ёж\" \x7F"), "\"" + QStringLiteral("Кино \\\"Ёж\\\" \x7F").toUtf8() + "\""},
    };
    for (const auto &e : escapes) {
        const core::ListRow row{e.text, {}};
        EXPECT_TRUE(cli::rowLine(row, true).startsWith("{\"name\": " + e.json + ", \"cells\": []"))
            << cli::rowLine(row, true).toStdString();
    }
}

// The named fields read the cells the list shows: numbers only where the cell is one, whatever
// the separator, the format word before the bitrate, null for a dash, an empty or another text.
TEST(RowLine, NamedFieldsFromTheCells)
{
    const struct {
        QStringList cells;
        const char *fields;
    } albums[] = {
        {{"10", "192", "Rock", "UK", "-", "1999"},
         R"("size_mb": 10, "format": "mp3", "bitrate": 192, "genre": "Rock", "country": "UK", "year": "1999")"},
        {{"10,1", " 320 "}, R"("size_mb": 10.1, "format": "mp3", "bitrate": 320, "genre": null, "country": null, "year": null)"},
        {{"7.25", "flac 905", "-", "-"}, R"("size_mb": 7.25, "format": "flac", "bitrate": 905, "genre": null, "country": null, "year": null)"},
        {{"-", "wma"}, R"("size_mb": null, "format": "wma", "bitrate": null, "genre": null, "country": null, "year": null)"},
        {{"1,2.3", "aac x1"}, R"("size_mb": null, "format": "aac", "bitrate": null, "genre": null, "country": null, "year": null)"},
        {{",5", "  "}, R"("size_mb": null, "format": null, "bitrate": null, "genre": null, "country": null, "year": null)"},
        {{"5,", "-"}, R"("size_mb": null, "format": null, "bitrate": null, "genre": null, "country": null, "year": null)"},
        {{"12", "", "Рок \"80-х\""}, R"("size_mb": 12, "format": null, "bitrate": null, "genre": "Рок \"80-х\"", "country": null, "year": null)"},
    };
    for (const auto &a : albums) {
        const QByteArray line = cli::rowLine(core::ListRow{QStringLiteral("g"), a.cells}, true);
        EXPECT_TRUE(line.endsWith(QByteArray("], ") + a.fields + "}\n")) << line.toStdString();
    }

    const struct {
        QStringList cells;
        const char *fields;
    } clips[] = {
        {{"700", "1920x1080", "1:02:03", "h264"}, R"("size_mb": 700, "width": 1920, "height": 1080, "duration_s": 3723, "codec": "h264")"},
        {{"1,5", "0x0", "02:05", ""}, R"("size_mb": 1.5, "width": null, "height": null, "duration_s": 125, "codec": null)"},
        {{"1", "x480", "5", "-"}, R"("size_mb": 1, "width": null, "height": null, "duration_s": null, "codec": null)"},
        {{"1", "640x", "1:2:3:4"}, R"("size_mb": 1, "width": null, "height": null, "duration_s": null, "codec": null)"},
        {{"1", "640x4a", "1234567890:00"}, R"("size_mb": 1, "width": null, "height": null, "duration_s": null, "codec": null)"},
        {{"1", "0x480", "a:b"}, R"("size_mb": 1, "width": 0, "height": 480, "duration_s": null, "codec": null)"},
        {{"1"}, R"("size_mb": 1, "width": null, "height": null, "duration_s": null, "codec": null)"},
    };
    for (const auto &c : clips) {
        const QByteArray line = cli::rowLine(core::ListRow{QStringLiteral("c.avi"), c.cells}, true, cli::RowKind::Clip);
        EXPECT_TRUE(line.endsWith(QByteArray("], ") + c.fields + "}\n")) << line.toStdString();
    }
}

// The rows of a long list, written in blocks, are every row's line once and in order, whether
// they fill a block exactly, end within one or are none at all.
TEST(WriteRows, ALongListIsEveryRowsLineInOrder)
{
    for (const int count : {0, 1, 1500, 5000}) {
        core::RowListModel list(core::RowListModel::musicColumns(), false);
        QByteArray expected;
        for (int i = 0; i < count; ++i) {
            const core::ListRow row{QStringLiteral("Группа %1  \\  Альбом").arg(i, 5, 10, QLatin1Char('0')),
                                    {QStringLiteral("15,5"), QStringLiteral("192"), QStringLiteral("Rock")}};
            list.addRow(row);
            expected += cli::rowLine(row, false);
        }
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        // Standard output to the file for the call, and back.
        const int saved = ::dup(STDOUT_FILENO);
        ASSERT_GE(saved, 0);
        ASSERT_GE(::dup2(file.handle(), STDOUT_FILENO), 0);
        cli::StandardOutput out;
        cli::writeRows(out, list, false);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        file.seek(0);
        EXPECT_EQ(file.readAll(), expected) << count;
    }
}

} // namespace
