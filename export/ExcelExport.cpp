/*
 * Turns list rows into a table of texts, writes it to a new workbook in one assignment and formats
 * it by replaying a list of steps. The table functions take their headings from the same shared
 * layout whose steps fillWorkbook() later applies, so headings, row cells and column letters must
 * agree on the five columns. Steps run in list order and a later one overrides an earlier one, so
 * their order decides the look. The table is complete before the application object is made, and
 * the presenter runs inside setVisible(), after the last setting and before the disconnect.
 */
#include "export/ExcelExport.h"

#include "export/SpreadsheetFile.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

namespace exports {

namespace {

// Must agree with the number of headings, the cells in a table row and the fixed letter E, the
// fifth column, in stepRange().
constexpr int kColumns = 5;
constexpr int kBlue = 16711680; // FF0000 in Excel's blue-green-red order
constexpr int kBlack = 0;

// Four steps on each heading cell in turn.
void addHeadingSteps(std::vector<FormatStep> &steps, const char *columns, bool centred)
{
    // The text is read as one column letter per character: "ABCDE" with centring adds 5 x 4 = 20
    // steps, "A" without it adds 3.
    for (const char *column = columns; *column; ++column) {
        if (centred)
            steps.push_back({StepArea::HeadingCell, *column, StepProperty::VerticalAlignment, xl::xlCenter});
        steps.push_back({StepArea::HeadingCell, *column, StepProperty::FontColor, kBlue});
        steps.push_back({StepArea::HeadingCell, *column, StepProperty::FontBold, true});
        steps.push_back({StepArea::HeadingCell, *column, StepProperty::FontItalic, true});
    }
}

ListLayout makeMusicLayout()
{
    ListLayout layout;
    layout.headings = {QStringLiteral("Группа \\ Альбом"), QStringLiteral("Битрейт\n(kbps)"),
                       QStringLiteral("Размер\n(mb)"), QStringLiteral("Стиль"), QStringLiteral("Страна")};
    // The wide steps come first and the narrow ones correct them: centring for the whole sheet,
    // then left alignment for column A. The literal's type matters too: a width written as 60
    // would be stored as an int, and applyStep() would throw when it asks for a double.
    layout.steps = {
        {StepArea::AllColumns, 0, StepProperty::HorizontalAlignment, xl::xlCenter},
        {StepArea::AllRows, 0, StepProperty::VerticalAlignment, xl::xlCenter},
        {StepArea::ColumnRange, 'A', StepProperty::FontColor, kBlack},
        {StepArea::ColumnRange, 'A', StepProperty::HorizontalAlignment, xl::xlLeft},
        {StepArea::ColumnRange, 'A', StepProperty::ColumnWidth, 60.0},
        {StepArea::ColumnRange, 'B', StepProperty::ColumnWidth, 10.0},
        {StepArea::ColumnRange, 'C', StepProperty::ColumnWidth, 10.0},
        {StepArea::ColumnRange, 'D', StepProperty::ColumnWidth, 25.0},
        {StepArea::ColumnRange, 'E', StepProperty::ColumnWidth, 20.0},
        {StepArea::Table, 0, StepProperty::FontName, "Verdana"},
        {StepArea::Table, 0, StepProperty::FontSize, 8.0},
    };
    // These must follow the column steps: the black font of column A covers A1 too, and applied
    // later it would undo the blue heading.
    addHeadingSteps(layout.steps, "ABCDE", true);
    return layout;
}

ListLayout makeVideoLayout()
{
    ListLayout layout;
    layout.headings = {QStringLiteral("Имя файла"), QStringLiteral("Размер (mb)"), QStringLiteral("Размер картинки"),
                       QStringLiteral("Длительность"), QStringLiteral("Кодек")};
    // The width of 15 reaches the whole sheet, columns past E included; the later steps replace it
    // with 60, 10 and 20 for A, B and E.
    layout.steps = {
        {StepArea::AllColumns, 0, StepProperty::HorizontalAlignment, xl::xlCenter},
        {StepArea::AllColumns, 0, StepProperty::ColumnWidth, 15.0},
        {StepArea::ColumnRange, 'A', StepProperty::FontColor, kBlack},
        {StepArea::ColumnRange, 'A', StepProperty::HorizontalAlignment, xl::xlLeft},
        {StepArea::ColumnRange, 'A', StepProperty::ColumnWidth, 60.0},
        {StepArea::ColumnRange, 'B', StepProperty::ColumnWidth, 10.0},
        {StepArea::ColumnRange, 'C', StepProperty::ColumnWidth, 15.0},
        {StepArea::ColumnRange, 'D', StepProperty::ColumnWidth, 15.0},
        {StepArea::ColumnRange, 'E', StepProperty::ColumnWidth, 20.0},
    };
    // No step here centres all rows vertically, so A1 keeps the default vertical alignment while
    // B1 to E1 are centred.
    addHeadingSteps(layout.steps, "A", false);
    addHeadingSteps(layout.steps, "BCDE", true);
    return layout;
}

// Data row i, counted from 0, lands on sheet row i + 3, below the headings and the empty row. An
// empty list still gives a table of two rows.
ValueTable tableWithHeadings(const QStringList &headings, qsizetype rows)
{
    ValueTable table;
    table.reserve(rows + 2);
    table.append(headings);
    table.append(QStringList(kColumns, QString()));
    return table;
}

SpreadsheetRange stepRange(Worksheet &sheet, const FormatStep &step, int lastRow)
{
    // For the areas that need no letter step.column is 0 and this text goes unused.
    const QString column = QString(QLatin1Char(step.column));
    switch (step.area) {
    case StepArea::AllColumns: return sheet.columns();
    case StepArea::AllRows: return sheet.rows();
    case StepArea::ColumnRange: return sheet.range(column + QLatin1Char('1'), column + QString::number(lastRow));
    case StepArea::HeadingCell: return sheet.range(column + QLatin1Char('1'), column + QLatin1Char('1'));
    case StepArea::Table: return sheet.range("A1", QStringLiteral("E") + QString::number(lastRow));
    }
    // The five areas have returned above; this gives the function a result for a value outside the
    // enumeration.
    return sheet.columns();
}

// An alignment or width step costs two counted operations, the range and the setter; a font step
// costs three, as font() counts too. None of this grows with the number of rows. A value whose
// type does not fit its property throws std::bad_variant_access.
void applyStep(Worksheet &sheet, const FormatStep &step, int lastRow)
{
    SpreadsheetRange range = stepRange(sheet, step, lastRow);
    switch (step.property) {
    case StepProperty::HorizontalAlignment: range.setHorizontalAlignment(std::get<int>(step.value)); break;
    case StepProperty::VerticalAlignment: range.setVerticalAlignment(std::get<int>(step.value)); break;
    case StepProperty::ColumnWidth: range.setColumnWidth(std::get<double>(step.value)); break;
    case StepProperty::FontName: range.font().setName(QString::fromUtf8(std::get<const char *>(step.value))); break;
    case StepProperty::FontSize: range.font().setSize(std::get<double>(step.value)); break;
    case StepProperty::FontColor: range.font().setColor(std::get<int>(step.value)); break;
    case StepProperty::FontBold: range.font().setBold(std::get<bool>(step.value)); break;
    case StepProperty::FontItalic: range.font().setItalic(std::get<bool>(step.value)); break;
    }
}

// A cell holding "-" has no value; a missing or empty one neither.
bool hasValue(const QString &cell)
{
    return !cell.isEmpty() && cell != QLatin1String("-");
}

} // namespace

const ListLayout &musicLayout()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const ListLayout layout = makeMusicLayout();
    return layout;
}

const ListLayout &videoLayout()
{
    static const ListLayout layout = makeVideoLayout();
    return layout;
}

ValueTable musicValueTable(const QVector<core::MusicRow> &rows, bool yearOption)
{
    ValueTable table = tableWithHeadings(musicLayout().headings, rows.size());
    for (const core::MusicRow &row : rows) {
        // An empty year cell adds nothing here, where the text and HTML lists show " ()".
        QString name = row.name;
        if (yearOption && hasValue(row.cell(core::cells::Year)))
            name += core::yearSuffix(row);
        // Cells are placed by position alone, so this order must follow the headings in
        // makeMusicLayout(). The year has no column; it appears in the name or not at all.
        table.append({name, row.cell(core::cells::Bitrate), row.cell(core::cells::Size), row.cell(core::cells::Style),
                      row.cell(core::cells::Country)});
    }
    return table;
}

ValueTable videoValueTable(const QVector<core::VideoRow> &rows)
{
    ValueTable table = tableWithHeadings(videoLayout().headings, rows.size());
    for (const core::VideoRow &row : rows)
        table.append({row.name, row.cell(core::cells::ClipSize), row.cell(core::cells::FrameSize),
                      row.cell(core::cells::Duration), row.cell(core::cells::Codec)});
    return table;
}

void fillWorkbook(Spreadsheet &application, const ValueTable &table, const QString &sheetName, const ListLayout &layout)
{
    // Counts the two rows on top as well: 10 list rows give 12, and the value range becomes A1 to
    // E12. Above 1048576 the call to cell() below fails before anything is written.
    const int lastRow = static_cast<int>(table.size());
    // The next line takes workbook 1, so the application must come without workbooks; otherwise an
    // earlier one would be filled.
    application.addWorkbook(xl::xlWBATWorksheet);
    Workbook &book = application.workbook(1);
    Worksheet &sheet = book.worksheet(1);

    sheet.range("A1", sheet.cell(lastRow, kColumns)).setValue(table);
    sheet.setName(sheetName);
    for (const FormatStep &step : layout.steps)
        applyStep(sheet, step, lastRow);
    // The headings and the row under them stay in view over a long list, and a printed list
    // keeps its columns on one page's width.
    sheet.freezeRows(2);
    sheet.printLandscapeFitToWidth();

    application.setVisible(true);
    application.disconnect();
}

void exportMusicList(const QVector<core::MusicRow> &rows, bool yearOption, const settings::SettingsFile &settings,
                     Spreadsheet::Presenter presenter)
{
    const ValueTable table = musicValueTable(rows, yearOption);
    // The workbook belongs to this local object and goes with it on return, so the presenter must
    // not keep the reference it receives.
    Spreadsheet application(std::move(presenter));
    fillWorkbook(application, table, settings.read(settings::kMusicSheetName), musicLayout());
}

void exportVideoList(const QVector<core::VideoRow> &rows, const settings::SettingsFile &settings,
                     Spreadsheet::Presenter presenter)
{
    const ValueTable table = videoValueTable(rows);
    Spreadsheet application(std::move(presenter));
    fillWorkbook(application, table, settings.read(settings::kVideoSheetName), videoLayout());
}

} // namespace exports
