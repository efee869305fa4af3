#pragma once
// The two spreadsheet exports: the music list or the video list in a new workbook, formatted,
// then made "visible". They are one procedure over two sets of tables.

#include "core/RowListModel.h"
#include "export/Spreadsheet.h"

#include <QString>
#include <QVector>

#include <functional>
#include <variant>
#include <vector>

namespace settings {
class SettingsFile;
} // namespace settings

namespace exports {

// Where a formatting step applies, with L the table's last sheet row.
enum class StepArea {
    AllColumns,  // Worksheet.Columns
    AllRows,     // Worksheet.Rows
    ColumnRange, // X1 to X and L
    HeadingCell, // X1
    Table,       // A1 to E and L
};
enum class StepProperty {
    HorizontalAlignment,
    VerticalAlignment,
    ColumnWidth,
    FontName,
    FontSize,
    FontColor,
    FontBold,
    FontItalic
};

struct FormatStep {
    StepArea area;
    char column; // A to E for ColumnRange and HeadingCell
    StepProperty property;
    std::variant<int, double, bool, const char *> value;
};

struct ListLayout {
    QStringList headings;                        // the five column headings
    std::vector<FormatStep> steps;               // in the order they are applied
};

const ListLayout &musicLayout();
const ListLayout &videoLayout();

// The value table: L = n + 2 rows of five texts: the headings, five empty texts, then every row
// in the list's order. A row lacking a cell leaves its text empty.
ValueTable musicValueTable(const QVector<core::MusicRow> &rows, bool yearOption);
ValueTable videoValueTable(const QVector<core::VideoRow> &rows);

// The workbook on an application the caller made: add the workbook, write the table, name the
// sheet (a name the spreadsheet rejects fails here, before any formatting), apply the steps, make
// it visible and disconnect.
void fillWorkbook(Spreadsheet &application, const ValueTable &table, const QString &sheetName, const ListLayout &layout);

// The whole commands after the registration check: the sheet name comes from the settings;
// `presenter` says what "visible" does (open the file, or save it for the command-line tool).
void exportMusicList(const QVector<core::MusicRow> &rows, bool yearOption, const settings::SettingsFile &settings,
                     Spreadsheet::Presenter presenter);
void exportVideoList(const QVector<core::VideoRow> &rows, const settings::SettingsFile &settings,
                     Spreadsheet::Presenter presenter);

} // namespace exports
