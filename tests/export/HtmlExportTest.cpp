/*
 * Compares the saved music and video pages byte for byte with pages put together here. The fixture
 * writes one small template under both template names into a folder of its own; a test may replace
 * it or change a setting, then saves a page and reads it back. Small helpers build the expected
 * rows as lines of text and turn them into Windows-1251 bytes. The last tests cover failures,
 * where the error message counts and, for a bad template, the page already in place.
 */
#include "export/HtmlExport.h"

#include "core/Errors.h"
#include "export/ListFile.h"
#include "tests/export/ExportFixture.h"

#include <QDir>
#include <QFile>

namespace {

// "##ТАБЛИЦА##" written out byte by byte.
const QByteArray kMark = "##\xD2\xC0\xC1\xCB\xC8\xD6\xC0##";
const QByteArray kTemplate = "<html>\r\n<table>\r\n" + kMark + "\r\n</table>\r\n</html>\r\n";

const QString kName = QStringLiteral("Кино  \\  Группа крови");

// The cells are size, bitrate, style, country, one more and year. With "Russia" as the country,
// the full comparison also shows that no country reaches the page.
core::MusicRow fullRow(const QString &name, const QString &year)
{
    return {name, {"85,3", "192", QStringLiteral("Рок"), "Russia", "-", year}};
}

// Ends every line with a carriage return and line feed, the last one too, so results can be joined
// without adding a break between them.
QByteArray lines(const QStringList &textLines)
{
    QByteArray out;
    for (const QString &line : textLines)
        out += core::toCp1251(line) + "\r\n";
    return out;
}

// The two lines that open row n. The number counts from 0 and has to be the same in the row id,
// the checkbox id and the MarkRow() call.
QStringList rowStart(int n)
{
    const QString number = QString::number(n);
    return {"<tr id=\"tr" + number + "\">",
            "\t<td><input type=\"checkbox\" id=\"input" + number + "\" onclick=\"MarkRow(" + number + ")\" /></td>"};
}

// The bitrate stands before the size here, although fullRow() holds them the other way round.
const QStringList kFullData{"\t<td>192</td>", "\t<td>85,3</td>", QStringLiteral("\t<td>Рок</td>")};

class HtmlExportTest : public ExportFixture {
protected:
    QString templates = dir.filePath("app");

    void SetUp() override
    {
        // The base part comes first, as it checks the temporary folder and sets the output folder
        // that music() expects the page in.
        ExportFixture::SetUp();
        useTemplate(kTemplate);
    }
    void useTemplate(const QByteArray &bytes)
    {
        testsupport::writeBytes(templates + "/mp3blank.htm", bytes);
        testsupport::writeBytes(templates + "/videoblank.htm", bytes);
    }
    QByteArray music(const QVector<core::MusicRow> &rows, bool bold, bool year)
    {
        const QString path = exports::saveMusicHtml(settings, rows, bold, year, templates);
        EXPECT_EQ(path, folder + "mp3list.htm");
        return testsupport::readBytes(path);
    }
    // The rows bring their own final line break and the template's break after the mark stays, so
    // a blank line is left between the last row and "</table>".
    static QByteArray page(const QByteArray &rowLines)
    {
        return "<html>\r\n<table>\r\n" + rowLines + "\r\n</table>\r\n</html>\r\n";
    }
};

} // namespace

TEST_F(HtmlExportTest, NameLineWithAndWithoutBold)
{
    // Bold covers only the group, the part before the separator. The year goes behind the album
    // and outside the bold part, and it is added with or without bold.
    struct Case {
        bool bold;
        bool year;
        QString nameLine;
    } cases[] = {
        {true, false, QStringLiteral("\t<td class=\"artist\"><b>Кино</b>  \\  Группа крови</td>")},
        {true, true, QStringLiteral("\t<td class=\"artist\"><b>Кино</b>  \\  Группа крови (1999)</td>")},
        {false, false, QStringLiteral("\t<td class=\"artist\">Кино  \\  Группа крови</td>")},
        {false, true, QStringLiteral("\t<td class=\"artist\">Кино  \\  Группа крови (1999)</td>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bold " << c.bold << " year " << c.year);
        EXPECT_EQ(music({fullRow(kName, "1999")}, c.bold, c.year),
                  page(lines(rowStart(0) + QStringList{c.nameLine} + kFullData + QStringList{"</td>"})));
    }
}

TEST_F(HtmlExportTest, GroupIsSplitAtTheFirstSeparator)
{
    const QVector<core::MusicRow> rows{
        fullRow(QStringLiteral("Кино  \\  Сборники  \\  Последний герой"), "-"),
        // Not split: the separator was changed after the scan.
        fullRow(QStringLiteral("Кино - Звезда"), "1989"),
    };
    QStringList expected = rowStart(0);
    expected << QStringLiteral("\t<td class=\"artist\"><b>Кино</b>  \\  Сборники  \\  Последний герой</td>") << kFullData
             << "</td>";
    // Without a separator in the name the group is empty: the bold tags enclose nothing and the
    // whole name follows them. The year is still added. In the first row the option is on too, but
    // "-" counts as no year.
    expected << rowStart(1) << QStringLiteral("\t<td class=\"artist\"><b></b>Кино - Звезда (1989)</td>") << kFullData
             << "</td>";
    EXPECT_EQ(music(rows, true, true), page(lines(expected)));
}

TEST_F(HtmlExportTest, SeparatorComesFromTheSettings)
{
    // With " - " as the separator the name "Кино - Звезда - 1" is cut at the first one only, so
    // "Кино" is bold and the second " - " stays part of the album.
    settings.write(settings::kSeparatorGroupAlbum, " - ");
    EXPECT_EQ(music({fullRow(QStringLiteral("Кино - Звезда - 1"), "-")}, true, false),
              page(lines(rowStart(0) + QStringList{QStringLiteral("\t<td class=\"artist\"><b>Кино</b> - Звезда - 1</td>")} +
                         kFullData + QStringList{"</td>"})));
}

TEST_F(HtmlExportTest, DataLinesDependOnTheNumberOfCells)
{
    // The number of cells decides the layout. None gives no data lines. One gives the size behind
    // a space and two "~" fields. Two are shown in stored order, size first, with one "~". From
    // three on the bitrate moves before the size, so "12,5", "-", "-" comes out as "-", "12,5",
    // "-".
    struct Case {
        QStringList cells;
        QStringList data;
    } cases[] = {
        {{}, {}},
        {{"12,5"}, {"\t<td> 12,5</td>", "\t<td> ~ </td>", "\t<td> ~ </td>"}},
        {{"12,5", "192"}, {"\t<td>12,5</td>", "\t<td>192</td>", "\t<td> ~ </td>"}},
        {{"12,5", "-", "-"}, {"\t<td>-</td>", "\t<td>12,5</td>", "\t<td>-</td>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cells.join(u',').toStdString());
        // The year option cannot add a year to a row without a year cell.
        EXPECT_EQ(music({{"G  \\  A", c.cells}}, false, true),
                  page(lines(rowStart(0) + QStringList{"\t<td class=\"artist\">G  \\  A</td>"} + c.data +
                             QStringList{"</td>"})));
    }
}

TEST_F(HtmlExportTest, RowsAreNumberedInTheListsCurrentOrder)
{
    core::RowListModel model(core::RowListModel::musicColumns(), true);
    model.addRow({"B", {"1"}});
    model.addRow({"A", {"3"}});
    model.addRow({"C", {"2"}});
    // Sorting by the size gives B, C, A for the sizes 1, 2, 3. This differs both from the order of
    // adding and from the order of names, so the page can only match if it follows the list as it
    // stands.
    model.sortBy(1);
    ASSERT_EQ(model.row(0).name, "B");

    QStringList expected;
    for (const auto &[n, name, size] : {std::tuple{0, "B", "1"}, {1, "C", "2"}, {2, "A", "3"}}) {
        expected << rowStart(n) << QStringLiteral("\t<td class=\"artist\">%1</td>").arg(name)
                 << QStringLiteral("\t<td> %1</td>").arg(size) << "\t<td> ~ </td>" << "\t<td> ~ </td>" << "</td>";
    }
    EXPECT_EQ(music(model.rows(), false, false), page(lines(expected)));
}

TEST_F(HtmlExportTest, RowTextIsEscaped)
{
    // Every field shown contains something to escape except the size, and the year in brackets is
    // escaped too. The apostrophes stay as they are. The name is still split at its separator,
    // with both parts escaped.
    const core::MusicRow row{QStringLiteral("AC<DC> & \"Co\"  \\  R&R 'live'"), {"1", "<b>", "R&B", "-", "-", "<1>"}};
    EXPECT_EQ(music({row}, true, true),
              page(lines(rowStart(0) + QStringList{
                                           "\t<td class=\"artist\"><b>AC&lt;DC&gt; &amp; &quot;Co&quot;</b>  \\  "
                                           "R&amp;R 'live' (&lt;1&gt;)</td>",
                                           "\t<td>&lt;b&gt;</td>",
                                           "\t<td>1</td>",
                                           "\t<td>R&amp;B</td>",
                                           "</td>",
                                       })));
}

// Windows-1251 has no "ö", so it becomes &#246;, and the first Japanese character, U+65E5, becomes
// &#26085;. The ampersand of such a reference must not be escaped again. Decomposed letters are
// joined first: the second "Björk" gives the same &#246;, and "и" with its breve becomes the
// single byte E9.
TEST_F(HtmlExportTest, CharactersOutsideTheCodePageBecomeCharacterReferences)
{
    // The second row's name is decomposed ("o" and a combining diaeresis, "и" and a breve).
    EXPECT_EQ(music({{QStringLiteral("Björk  \\  日本"), {"1"}}, {QStringLiteral("Bjo\u0308rk  \\  Мои\u0306"), {"2"}}},
                    true, false),
              page("<tr id=\"tr0\">\r\n"
                   "\t<td><input type=\"checkbox\" id=\"input0\" onclick=\"MarkRow(0)\" /></td>\r\n"
                   "\t<td class=\"artist\"><b>Bj&#246;rk</b>  \\  &#26085;&#26412;</td>\r\n"
                   "\t<td> 1</td>\r\n\t<td> ~ </td>\r\n\t<td> ~ </td>\r\n"
                   "</td>\r\n"
                   "<tr id=\"tr1\">\r\n"
                   "\t<td><input type=\"checkbox\" id=\"input1\" onclick=\"MarkRow(1)\" /></td>\r\n"
                   "\t<td class=\"artist\"><b>Bj&#246;rk</b>  \\  \xCC\xEE\xE9</td>\r\n"
                   "\t<td> 2</td>\r\n\t<td> ~ </td>\r\n\t<td> ~ </td>\r\n"
                   "</td>\r\n"));
}

// Only the first mark is replaced. Lone LF or CR breaks become CR LF, and a missing break at the
// end is added. With no rows, a mark after other text still ends its line: "a" + mark + "b" gives
// "a" and "b" on two lines. A mark at the start of a line adds no such break.
TEST_F(HtmlExportTest, PlaceholderPositions)
{
    // A row without cells has no data lines, which keeps the expected text down to the row start,
    // the name and the closing line.
    const QByteArray row0 = lines(rowStart(0) + QStringList{"\t<td class=\"artist\">A</td>", "</td>"});
    struct Case {
        const char *what;
        QByteArray templateText;
        QByteArray withRow;
        QByteArray empty;
    } cases[] = {
        {"alone on its line", "<table>\r\n" + kMark + "\r\n</table>", "<table>\r\n" + row0 + "\r\n</table>\r\n",
         "<table>\r\n\r\n</table>\r\n"},
        {"mid-line", "<table><tbody>" + kMark + "</tbody></table>\r\n",
         "<table><tbody>" + row0 + "</tbody></table>\r\n", "<table><tbody>\r\n</tbody></table>\r\n"},
        {"the whole template", kMark, row0 + "\r\n", "\r\n"},
        {"two of them", "a" + kMark + "b\r\n" + kMark + "\r\n", "a" + row0 + "b\r\n" + kMark + "\r\n",
         "a\r\nb\r\n" + kMark + "\r\n"},
        {"LF only", "<p>\n<table>\n" + kMark + "\n</table>\n\n", "<p>\r\n<table>\r\n" + row0 + "\r\n</table>\r\n\r\n",
         "<p>\r\n<table>\r\n\r\n</table>\r\n\r\n"},
        {"CR only, no final break", "<p>\r" + kMark + "\r</p>", "<p>\r\n" + row0 + "\r\n</p>\r\n",
         "<p>\r\n\r\n</p>\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        useTemplate(c.templateText);
        EXPECT_EQ(music({{"A", {}}}, false, false), c.withRow);
        EXPECT_EQ(music({}, false, false), c.empty);
    }
}

TEST_F(HtmlExportTest, TextAroundThePlaceholderIsKeptByteForByte)
{
    QByteArray everyByte;
    // Takes all byte values from 1 to 255 but the two line break characters, which would be
    // rewritten: 253 bytes. Some, such as 98 hex, have no character in Windows-1251, so reading
    // the template as text and writing it again could change them.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            everyByte += static_cast<char>(b);
    useTemplate(everyByte + "\r\n" + kMark + everyByte);
    // Just the mark is gone, and the break that a page must end with has been added.
    EXPECT_EQ(music({}, false, false), everyByte + "\r\n" + everyByte + "\r\n");
}

TEST_F(HtmlExportTest, VideoPage)
{
    const QVector<core::VideoRow> rows{
        {"Brat & Brat 2.avi", {"700,1", "720x576", "92:10", "XviD"}},
        {QStringLiteral("Сталкер.mkv"), {"1400", "1920x1080", "163:00", "H.264/AVC"}},
    };
    // A video name has no group, so bold covers all of it. The four cells follow in their stored
    // order, without the swap that the music rows have.
    for (bool bold : {true, false}) {
        SCOPED_TRACE(bold);
        QStringList expected;
        expected << rowStart(0)
                 << (bold ? "\t<td class=\"artist\"><b>Brat &amp; Brat 2.avi</b></td>"
                          : "\t<td class=\"artist\">Brat &amp; Brat 2.avi</td>")
                 << "\t<td>700,1</td>" << "\t<td>720x576</td>" << "\t<td>92:10</td>" << "\t<td>XviD</td>" << "</td>";
        expected << rowStart(1)
                 << (bold ? QStringLiteral("\t<td class=\"artist\"><b>Сталкер.mkv</b></td>")
                          : QStringLiteral("\t<td class=\"artist\">Сталкер.mkv</td>"))
                 << "\t<td>1400</td>" << "\t<td>1920x1080</td>" << "\t<td>163:00</td>" << "\t<td>H.264/AVC</td>"
                 << "</td>";
        const QString path = exports::saveVideoHtml(settings, rows, bold, templates);
        EXPECT_EQ(path, folder + "VideoList.htm");
        EXPECT_EQ(testsupport::readBytes(path), page(lines(expected)));
    }
}

TEST_F(HtmlExportTest, FileNamesComeFromTheSettings)
{
    settings.write(settings::kMusicHtmlName, "index.html");
    settings.write(settings::kVideoHtmlName, "video.html");
    EXPECT_EQ(exports::saveMusicHtml(settings, {}, true, true, templates), folder + "index.html");
    EXPECT_EQ(exports::saveVideoHtml(settings, {}, true, templates), folder + "video.html");
    // With no rows, the template comes out with nothing in place of the mark.
    EXPECT_EQ(testsupport::readBytes(folder + "video.html"), page(""));
}

TEST_F(HtmlExportTest, TemplateFailuresNameTheTemplateAndWriteNothing)
{
    // The second template lacks only the last "#" of the mark, so a partial match must not be
    // accepted. An empty file is treated as one without the mark, not as one that is missing.
    struct Case {
        const char *what;
        std::optional<QByteArray> templateText; // none: no template file
        QString expectedInMessage;
    } cases[] = {
        {"missing", std::nullopt, "mp3blank.htm"},
        {"no placeholder", QByteArray("<html>##\xD2\xC0\xC1\xCB\xC8\xD6\xC0#</html>"), "##ТАБЛИЦА##"},
        {"empty", QByteArray(), "##ТАБЛИЦА##"},
    };
    // Stands for a page from an earlier export. It must be unchanged after each case, so the
    // template has to be checked before the output file is touched.
    testsupport::writeBytes(folder + "mp3list.htm", "old page");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp has written a usable template, and the case before may have left one, so it is
        // removed for the case that needs none.
        QFile::remove(templates + "/mp3blank.htm");
        if (c.templateText)
            testsupport::writeBytes(templates + "/mp3blank.htm", *c.templateText);
        try {
            exports::saveMusicHtml(settings, {fullRow(kName, "-")}, true, false, templates);
            ADD_FAILURE() << "no error";
        } catch (const core::CommandError &error) {
            EXPECT_TRUE(error.message().contains(templates + "/mp3blank.htm")) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(c.expectedInMessage)) << error.message().toStdString();
            // The full wording is fixed only where a template file exists. For the missing file it
            // is enough that the message contains its path.
            if (c.templateText) {
                EXPECT_EQ(error.message(), QStringLiteral("В шаблоне \"%1\" нет метки ##ТАБЛИЦА##: страница не создана")
                                               .arg(templates + "/mp3blank.htm"));
            }
        }
        EXPECT_EQ(testsupport::readBytes(folder + "mp3list.htm"), "old page");
    }
}

TEST_F(HtmlExportTest, MissingOutputFolderNamesTheFile)
{
    // This folder does not exist, and saving must report that with the full path of the page
    // instead of creating the folder.
    settings.write(settings::kSaveDir, dir.path() + "/missing/");
    try {
        exports::saveVideoHtml(settings, {}, true, templates);
        FAIL() << "no error";
    } catch (const core::CommandError &error) {
        EXPECT_TRUE(error.message().contains(dir.path() + "/missing/VideoList.htm")) << error.message().toStdString();
    }
}
