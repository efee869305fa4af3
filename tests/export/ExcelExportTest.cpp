// The music and video spreadsheet exports, written and read back with openpyxl.

#include "tests/export/SpreadsheetReadBack.h"

#include "core/Errors.h"
#include "export/ExcelExport.h"
#include "export/SpreadsheetFile.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"
#include "tests/support/Locale.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString kBlue = QStringLiteral("0000FF"); // Excel's 16711680 in red-green-blue
const QString kBlack = QStringLiteral("000000");

// Each export goes through a real file: the list is saved to output() and the only sheet is read
// back from it. A second export in the same test writes the same path again, so each sheet is read
// before the next one is saved.
class ExcelExport : public testing::Test {
protected:
    QString output() const { return dir_.filePath(QStringLiteral("list.xlsx")); }

    SheetReadBack exportMusic(const QVector<core::MusicRow> &rows, bool yearOption)
    {
        exports::exportMusicList(rows, yearOption, settings_, exports::saveWorkbookTo(output()));
        return readOnlySheet(output());
    }
    SheetReadBack exportVideo(const QVector<core::VideoRow> &rows)
    {
        exports::exportVideoList(rows, settings_, exports::saveWorkbookTo(output()));
        return readOnlySheet(output());
    }

    QTemporaryDir dir_;
    // Built from dir_, so it has to stay declared below it: members are initialised in the order
    // of their declaration.
    settings::SettingsFile settings_{dir_.filePath(QStringLiteral("set.ini"))};
    // The sample sizes use a decimal comma, as in "123,4". The pin keeps the number reading
    // independent of the locale of the machine that runs the tests.
    testsupport::LocalePin locale_{testsupport::LocalePin::russian()};
};

// The cells are size, bitrate, style, country, one the sheet does not show, and year. The rows
// shrink from six cells to one, so that missing cells are covered as well as cells holding "-".
const QVector<core::MusicRow> kMusicRows = {
    {QStringLiteral("Кино  \\  Группа крови"), {"123,4", "192", "Rock", "СССР", "-", "1988"}},
    {QStringLiteral("Aria  \\  Hero"), {"98,0", "wma 128", "Metal", "-", "-", "-"}},
    {QStringLiteral("Zoo  \\  No year cell"), {"10", "-", "-", "-", "-"}},
    {QStringLiteral("Short  \\  Two cells"), {"45,5", "256"}},
    {QStringLiteral("Shorter  \\  One cell"), {"7,1"}},
};

TEST_F(ExcelExport, MusicSheetHoldsTheTableFromItsThirdRow)
{
    const SheetReadBack sheet = exportMusic(kMusicRows, true);
    EXPECT_EQ(sheet.name(), QStringLiteral("mp3"));

    // headings, with the line feed inside two of them, shown on two lines
    EXPECT_EQ(sheet.text("A1"), QStringLiteral("Группа \\ Альбом"));
    EXPECT_EQ(sheet.text("B1"), QStringLiteral("Битрейт\n(kbps)"));
    EXPECT_EQ(sheet.text("C1"), QStringLiteral("Размер\n(mb)"));
    EXPECT_EQ(sheet.text("D1"), QStringLiteral("Стиль"));
    EXPECT_EQ(sheet.text("E1"), QStringLiteral("Страна"));
    EXPECT_TRUE(sheet.cell("B1").value("wrap").toBool());
    EXPECT_TRUE(sheet.cell("C1").value("wrap").toBool());
    // Excel's default row is 15 points high, enough for one line of text, so the two-line headings
    // need more.
    EXPECT_GT(sheet.rowHeight(1), 15.0);

    // the second row is empty
    for (const char *column : {"A", "B", "C", "D", "E"})
        EXPECT_TRUE(sheet.isEmpty(QLatin1String(column) + QLatin1Char('2'))) << column;

    // list row i in sheet row i + 3: name (with year), bitrate, size, style, country
    for (int i = 0; i < kMusicRows.size(); ++i) {
        const core::MusicRow &row = kMusicRows[i];
        const QString r = QString::number(i + 3);
        SCOPED_TRACE(row.name.toStdString());
        const QString year = row.cell(core::cells::Year);
        const QString name = year.isEmpty() || year == QLatin1String("-") ? row.name : row.name + " (" + year + ")";
        EXPECT_EQ(sheet.text("A" + r), name);
        // Sheet columns are not in the order of the row's cells: the bitrate comes before the
        // size, so the pairs are listed rather than counted.
        const struct {
            const char *column;
            int cell;
        } columns[] = {{"B", core::cells::Bitrate},
                       {"C", core::cells::Size},
                       {"D", core::cells::Style},
                       {"E", core::cells::Country}};
        for (const auto &c : columns) {
            const QString address = QLatin1String(c.column) + r;
            const QString value = row.cell(c.cell);
            // A cell has three possible outcomes. In the first row "123,4" becomes the number
            // 123.4 and "192" the number 192, while "wma 128" and "-" in the second stay text. In
            // the row with one cell, B, D and E stay without a value.
            if (value.isEmpty()) {
                EXPECT_TRUE(sheet.isEmpty(address)) << c.column; // a short row leaves its missing cells empty
            } else if (const auto number = exports::plainNumber(value, QLatin1Char(','))) {
                EXPECT_EQ(sheet.type(address), QStringLiteral("number")) << c.column;
                EXPECT_DOUBLE_EQ(sheet.number(address), number->value) << c.column;
            } else {
                EXPECT_EQ(sheet.type(address), QStringLiteral("text")) << c.column;
                EXPECT_EQ(sheet.text(address), value) << c.column;
            }
        }
    }
    // Five list rows below the headings and the empty row end at sheet row 7.
    EXPECT_EQ(sheet.maxRow(), kMusicRows.size() + 2);
    EXPECT_EQ(sheet.maxColumn(), 5);
    // spot checks against the literal values
    EXPECT_EQ(sheet.text("A3"), QStringLiteral("Кино  \\  Группа крови (1988)"));
    EXPECT_EQ(sheet.text("A4"), QStringLiteral("Aria  \\  Hero"));
    EXPECT_DOUBLE_EQ(sheet.number("C3"), 123.4);
    // "98,0" is stored as the number 98, which would show without its decimal if the cell had no
    // format of its own.
    EXPECT_EQ(sheet.cell("C4").value("number_format").toString(), QStringLiteral("0.0"));
    EXPECT_EQ(sheet.text("B4"), QStringLiteral("wma 128"));
}

TEST_F(ExcelExport, MusicYearSuffixOnlyWithTheYearOption)
{
    // The first row has the year 1988, so its plain name in A3 shows that the option decides, not
    // the data.
    const SheetReadBack sheet = exportMusic(kMusicRows, false);
    for (int i = 0; i < kMusicRows.size(); ++i)
        EXPECT_EQ(sheet.text(QStringLiteral("A%1").arg(i + 3)), kMusicRows[i].name);
    // an empty year cell is no year either
    const SheetReadBack withEmptyYear = exportMusic({{QStringLiteral("G  \\  A"), {"1", "2", "3", "4", "-", ""}}}, true);
    EXPECT_EQ(withEmptyYear.text("A3"), QStringLiteral("G  \\  A"));
}

TEST_F(ExcelExport, MusicFormatting)
{
    const SheetReadBack sheet = exportMusic(kMusicRows, true);
    // 5 + 2 = 7, the last row with values. The loop below also passes through row 2, which has no
    // values but the same formatting as the list rows.
    const int last = kMusicRows.size() + 2;
    const double widths[] = {60, 10, 10, 25, 20};
    for (int c = 1; c <= 5; ++c)
        EXPECT_NEAR(sheet.width(c), widths[c - 1], 0.01) << c;
    // beyond E: Excel's default width, but the whole-sheet centring
    EXPECT_NEAR(sheet.width(6), 8.43, 0.01);
    // Column F lies outside the table, so its centring can only come from a format given to the
    // whole sheet.
    EXPECT_EQ(sheet.column(6).value("horizontal").toString(), QStringLiteral("center"));
    EXPECT_EQ(sheet.column(6).value("vertical").toString(), QStringLiteral("center"));

    for (int r = 1; r <= last; ++r)
        for (int c = 1; c <= 5; ++c) {
            const QString address = exports::cellAddress({r, c});
            SCOPED_TRACE(address.toStdString());
            const QJsonObject font = sheet.font(address);
            EXPECT_EQ(font.value("name").toString(), QStringLiteral("Verdana"));
            EXPECT_DOUBLE_EQ(font.value("size").toDouble(), 8);
            EXPECT_EQ(sheet.vertical(address), QStringLiteral("center"));
            // Column A is set to the left after or over the centring of the whole sheet, and that
            // includes its heading.
            EXPECT_EQ(sheet.horizontal(address), c == 1 ? QStringLiteral("left") : QStringLiteral("center"));
            const bool heading = r == 1;
            EXPECT_EQ(font.value("bold").toBool(), heading);
            EXPECT_EQ(font.value("italic").toBool(), heading);
            // Three cases for the colour: headings are blue, the names in column A are explicitly
            // black, and the rest have no colour set. Null is not the same as "000000" here.
            if (heading)
                EXPECT_EQ(font.value("color").toString(), kBlue);
            else if (c == 1)
                EXPECT_EQ(font.value("color").toString(), kBlack);
            else
                EXPECT_TRUE(font.value("color").isNull());
        }
}

// The cells are size, picture size, duration and codec, and they keep this order in columns B to
// E. The "0,0" of the last row must arrive as the number 0, not as an empty cell.
const QVector<core::VideoRow> kVideoRows = {
    {QStringLiteral("Сталкер.avi"), {"700,5", "640x480", "02:41:03", "XviD"}},
    {QStringLiteral("clip 2001.mkv"), {"1024", "1920x1080", "00:03:30", "H.264"}},
    {QStringLiteral("broken.mpg"), {"0,0", "-", "-", "Unknown Codec"}},
};

TEST_F(ExcelExport, VideoSheetHoldsTheTableFromItsThirdRow)
{
    const SheetReadBack sheet = exportVideo(kVideoRows);
    EXPECT_EQ(sheet.name(), QStringLiteral("Video"));
    const QStringList headings = {QStringLiteral("Имя файла"), QStringLiteral("Размер (mb)"),
                                  QStringLiteral("Размер картинки"), QStringLiteral("Длительность"),
                                  QStringLiteral("Кодек")};
    // cellAddress() counts rows and columns from 1, so c = 0 is checked at A1 and A2, and c = 4 at
    // E1 and E2.
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(sheet.text(exports::cellAddress({1, c + 1})), headings[c]);
        EXPECT_TRUE(sheet.isEmpty(exports::cellAddress({2, c + 1})));
    }
    for (int i = 0; i < kVideoRows.size(); ++i) {
        const QString r = QString::number(i + 3);
        EXPECT_EQ(sheet.text("A" + r), kVideoRows[i].name);
        EXPECT_EQ(sheet.type("B" + r), QStringLiteral("number"));
        // The result of plainNumber() is used without a check, so a row added to kVideoRows needs
        // a number as its first cell.
        EXPECT_DOUBLE_EQ(sheet.number("B" + r), exports::plainNumber(kVideoRows[i].cell(0), QLatin1Char(','))->value);
        EXPECT_EQ(sheet.text("C" + r), kVideoRows[i].cell(1));
        EXPECT_EQ(sheet.text("D" + r), kVideoRows[i].cell(2));
        EXPECT_EQ(sheet.text("E" + r), kVideoRows[i].cell(3));
    }
    EXPECT_DOUBLE_EQ(sheet.number("B3"), 700.5);
    EXPECT_EQ(sheet.maxRow(), kVideoRows.size() + 2);
}

TEST_F(ExcelExport, VideoFormatting)
{
    const SheetReadBack sheet = exportVideo(kVideoRows);
    const int last = kVideoRows.size() + 2;
    const double widths[] = {60, 10, 15, 15, 20};
    for (int c = 1; c <= 5; ++c)
        EXPECT_NEAR(sheet.width(c), widths[c - 1], 0.01) << c;
    EXPECT_NEAR(sheet.width(6), 15, 0.01); // all columns first got 15
    // The very last column a sheet can have: its width shows that the 15 was given to all columns
    // and not just to a range near the table.
    EXPECT_NEAR(sheet.width(exports::xl::kMaxColumns), 15, 0.01);
    EXPECT_EQ(sheet.column(6).value("horizontal").toString(), QStringLiteral("center"));
    EXPECT_TRUE(sheet.column(6).value("vertical").isNull()); // no centring of all rows

    for (int r = 1; r <= last; ++r)
        for (int c = 1; c <= 5; ++c) {
            const QString address = exports::cellAddress({r, c});
            SCOPED_TRACE(address.toStdString());
            const QJsonObject font = sheet.font(address);
            // The video sheet differs from the music sheet here: it sets no font name or size, so
            // the test only rules out the music sheet's Verdana 8.
            EXPECT_NE(font.value("name").toString(), QStringLiteral("Verdana")); // the default font
            EXPECT_NE(font.value("size").toDouble(), 8.0);
            EXPECT_EQ(sheet.horizontal(address), c == 1 ? QStringLiteral("left") : QStringLiteral("center"));
            const bool heading = r == 1;
            // only the headings B1 to E1 are centred vertically; A1 is not
            if (heading && c > 1)
                EXPECT_EQ(sheet.vertical(address), QStringLiteral("center"));
            else
                EXPECT_TRUE(sheet.cell(address).value("vertical").isNull());
            EXPECT_EQ(font.value("bold").toBool(), heading);
            EXPECT_EQ(font.value("italic").toBool(), heading);
            if (heading)
                EXPECT_EQ(font.value("color").toString(), kBlue);
            else if (c == 1)
                EXPECT_EQ(font.value("color").toString(), kBlack);
            else
                EXPECT_TRUE(font.value("color").isNull());
        }
    // The video headings have no line feed in them, unlike "Битрейт\n(kbps)" on the music sheet,
    // so no wrapping is set.
    EXPECT_FALSE(sheet.cell("A1").value("wrap").toBool());
}

// With no rows the last row is 0 + 2 = 2, so the column formats still cover the empty row. This
// keeps the ranges valid: none of them ends above the row it starts in.
TEST_F(ExcelExport, EmptyListsGiveHeadingsAndTheEmptyRowFormattedToRowTwo)
{
    const SheetReadBack music = exportMusic({}, true);
    EXPECT_EQ(music.name(), QStringLiteral("mp3"));
    EXPECT_EQ(music.text("A1"), QStringLiteral("Группа \\ Альбом"));
    EXPECT_EQ(music.maxRow(), 2);
    // column range A ends at row 2, as does the Verdana table
    EXPECT_EQ(music.font("A2").value("color").toString(), kBlack);
    EXPECT_EQ(music.font("E2").value("name").toString(), QStringLiteral("Verdana"));
    // A2 has no value but is in the sheet through its formatting. A3 must not be there at all, or
    // the formats would reach one row too far.
    EXPECT_FALSE(music.has(QStringLiteral("A3")));
    EXPECT_FALSE(music.has(QStringLiteral("E3")));

    const SheetReadBack video = exportVideo({});
    EXPECT_EQ(video.name(), QStringLiteral("Video"));
    EXPECT_EQ(video.text("E1"), QStringLiteral("Кодек"));
    EXPECT_EQ(video.maxRow(), 2);
    EXPECT_EQ(video.horizontal("A2"), QStringLiteral("left"));
    EXPECT_FALSE(video.has(QStringLiteral("A3")));
}

TEST_F(ExcelExport, SheetNamesComeFromTheSettings)
{
    settings_.write(settings::kMusicSheetName, QStringLiteral("Моя музыка"));
    settings_.write(settings::kVideoSheetName, QStringLiteral("Фильмы 2026"));
    // Both exports write the same file. The first sheet is read back before the second export
    // replaces it, so the two names do not mix.
    EXPECT_EQ(exportMusic(kMusicRows, false).name(), QStringLiteral("Моя музыка"));
    EXPECT_EQ(exportVideo(kVideoRows).name(), QStringLiteral("Фильмы 2026"));
}

TEST_F(ExcelExport, RejectedSheetNameFailsAndWritesNothing)
{
    // Excel allows at most 31 characters, so 32 is the shortest name that is too long. It also
    // bars the slash, the square brackets and an apostrophe at either end.
    const std::pair<const settings::Setting *, QString> cases[] = {
        {&settings::kMusicSheetName, QString(32, QLatin1Char('m'))},
        {&settings::kMusicSheetName, QStringLiteral("rock/pop")},
        {&settings::kVideoSheetName, QStringLiteral("[video]")},
        {&settings::kVideoSheetName, QStringLiteral("clips'")}, // a quoted pair would be unquoted by the file
    };
    for (const auto &[setting, name] : cases) {
        SCOPED_TRACE(name.toStdString());
        settings_.write(*setting, name);
        bool presented = false;
        // Stands in for saving to a file. The export hands the finished workbook to it, so a call
        // would mean that the name was refused too late.
        auto presenter = [&](const exports::Workbook &) { presented = true; };
        try {
            // The address of the setting tells which export reads it, since each of the two sheets
            // has its own name setting.
            if (setting == &settings::kMusicSheetName)
                exports::exportMusicList(kMusicRows, true, settings_, presenter);
            else
                exports::exportVideoList(kVideoRows, settings_, presenter);
            // Reached only if the export did not throw. It does not throw itself, so the checks
            // and the reset below still run.
            ADD_FAILURE() << "the name was accepted";
        } catch (const core::CommandError &error) {
            EXPECT_TRUE(error.message().contains(name)) << error.message().toStdString();
        }
        EXPECT_FALSE(presented);
        // Puts a valid name back, so that the next case fails only because of its own name.
        settings_.write(*setting, QStringLiteral("ok"));
    }
}

// Pins the order inside fillWorkbook(): values first, then the sheet name, then formats and
// widths. It is called directly because the spreadsheet object is still needed after the throw, to
// see how far the filling got.
TEST_F(ExcelExport, RejectedSheetNameStopsBeforeAnyFormatting)
{
    // the values are in, no formatting step has run, nothing was made visible
    exports::Spreadsheet application([](const exports::Workbook &) { ADD_FAILURE() << "made visible"; });
    EXPECT_THROW(exports::fillWorkbook(application, exports::musicValueTable(kMusicRows, true), QStringLiteral("a:b"),
                                       exports::musicLayout()),
                 core::CommandError);
    // Workbooks are numbered from 1 here, but sheets from 0.
    const exports::Worksheet &sheet = application.workbook(1).sheet(0);
    ASSERT_EQ(sheet.values().size(), 1u);
    // One single block holds the headings, the empty row and the five list rows: rows 1 to 7 and
    // columns 1 to 5, that is A1:E7.
    EXPECT_EQ(sheet.values()[0].area, (exports::CellArea{1, 1, static_cast<int>(kMusicRows.size()) + 2, 5}));
    EXPECT_TRUE(sheet.formats().empty());
    EXPECT_TRUE(sheet.widths().empty());
}

TEST_F(ExcelExport, OperationsDoNotGrowWithTheRows)
{
    // Fills a new spreadsheet and returns how many operations that took. The presenter does
    // nothing, since only the count matters.
    auto operations = [](const exports::ValueTable &table, const exports::ListLayout &layout) {
        exports::Spreadsheet application([](const exports::Workbook &) {});
        exports::fillWorkbook(application, table, QStringLiteral("sheet"), layout);
        return application.operationCount();
    };
    QVector<core::MusicRow> manyMusic;
    QVector<core::VideoRow> manyVideo;
    // The counts for no rows and for 3000 rows must be equal. That holds while the values go in as
    // one block and the formats go to ranges; a step done for each row would add at least 3000
    // operations to the second count.
    for (int i = 0; i < 3000; ++i) {
        manyMusic.append({QStringLiteral("G  \\  A%1").arg(i), {"1", "128", "Rock", "-", "-", "2001"}});
        manyVideo.append({QStringLiteral("clip%1.avi").arg(i), {"1", "1x1", "00:00:01", "XviD"}});
    }
    EXPECT_EQ(operations(exports::musicValueTable({}, true), exports::musicLayout()),
              operations(exports::musicValueTable(manyMusic, true), exports::musicLayout()));
    EXPECT_EQ(operations(exports::videoValueTable({}), exports::videoLayout()),
              operations(exports::videoValueTable(manyVideo), exports::videoLayout()));
}

} // namespace
