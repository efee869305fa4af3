#pragma once
// A small spreadsheet of our own with the few operations of Excel's object model that the
// exports use: Application, Workbooks, Workbook, Worksheet, Range and Font.
//
// Nothing is drawn or written while a command works: every setting is recorded, in order, and
// the workbook is rendered once when the application is made visible (or saved). A later
// setting on a range overrides an earlier one cell by cell, as in Excel. The number of
// operations a command makes does not depend on the size of the table it assigns.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace exports {

// Constants of Excel's object model, under Excel's names.
namespace xl {
inline constexpr int xlWBATWorksheet = -4167;
inline constexpr int xlGeneral = 1;
inline constexpr int xlLeft = -4131;
inline constexpr int xlCenter = -4108;
inline constexpr int xlRight = -4152;
inline constexpr int xlTop = -4160;
inline constexpr int xlBottom = -4107;

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxSheetNameLength = 31;
// The characters a sheet name may not hold.
inline constexpr char16_t kSheetNameForbidden[] = u":\\/?*[]";
} // namespace xl

// A cell by its 1-based row and column, as Cells.Item(RowIndex, ColumnIndex) gives it.
struct CellIndex {
    int row = 1;
    int column = 1;
    friend bool operator==(const CellIndex &, const CellIndex &) = default;
};

// A corner of a range: a cell, or an address text such as "A1" or "$E$12".
class Corner {
public:
    Corner(CellIndex cell) : cell_(cell) {}
    Corner(const QString &address);
    Corner(const char *address) : Corner(QString::fromUtf8(address)) {}
    const CellIndex &cell() const { return cell_; }

private:
    CellIndex cell_;
};

// The rectangle of cells from top-left to bottom-right, both included, 1-based.
struct CellArea {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;

    int rowCount() const { return bottom - top + 1; }
    int columnCount() const { return right - left + 1; }
    bool wholeColumns() const { return top == 1 && bottom == xl::kMaxRows; }
    bool contains(int row, int column) const
    {
        return row >= top && row <= bottom && column >= left && column <= right;
    }
    friend bool operator==(const CellArea &, const CellArea &) = default;
};

// The value a range is set to: table row r goes to the range's row r + 1, element c to its
// column c + 1. Cells the table does not reach become empty; elements beyond the range are
// dropped.
using ValueTable = QVector<QStringList>;

// The "column letter" form of a 1-based column: 1 gives A, 27 gives AA.
QString columnLetters(int column);
// The address of a cell, "E12".
QString cellAddress(CellIndex cell);
// "Excel" would reject the name: the reason in words, or an empty text when it is accepted.
QString sheetNameFault(const QString &name);

class Worksheet;

class SpreadsheetFont {
public:
    void setName(const QString &name);
    void setSize(double points);
    // Excel's colour number: blue * 65536 + green * 256 + red.
    void setColor(int color);
    void setBold(bool bold);
    void setItalic(bool italic);

private:
    friend class SpreadsheetRange;
    SpreadsheetFont(Worksheet *sheet, CellArea area) : sheet_(sheet), area_(area) {}
    Worksheet *sheet_;
    CellArea area_;
};

class SpreadsheetRange {
public:
    const CellArea &area() const { return area_; }
    // The whole table in one assignment.
    void setValue(const ValueTable &table);
    void setHorizontalAlignment(int alignment);
    void setVerticalAlignment(int alignment);
    // Width of every column the range touches, in Excel's character units.
    void setColumnWidth(double width);
    SpreadsheetFont font() const;

private:
    friend class Worksheet;
    SpreadsheetRange(Worksheet *sheet, CellArea area) : sheet_(sheet), area_(area) {}
    Worksheet *sheet_;
    CellArea area_;
};

// One recorded setting of cell formatting.
enum class CellProperty { HorizontalAlignment, VerticalAlignment, FontName, FontSize, FontColor, FontBold, FontItalic };
struct FormatSetting {
    CellArea area;
    CellProperty property;
    std::variant<int, double, bool, QString> value;
};
struct WidthSetting {
    int firstColumn;
    int lastColumn;
    double width;
};
struct ValueSetting {
    CellArea area;
    std::shared_ptr<const ValueTable> table;
};

class Worksheet {
public:
    explicit Worksheet(int *operations, QString name) : operations_(operations), name_(std::move(name)) {}

    // Cells.Item(row, column).
    CellIndex cell(int row, int column);
    // Range(Cell1, Cell2): the corners may be given in either order.
    SpreadsheetRange range(const Corner &first, const Corner &second);
    SpreadsheetRange columns();
    SpreadsheetRange rows();

    const QString &name() const { return name_; }
    // Fails, changing nothing, with a name Excel rejects.
    void setName(const QString &name);

    // The first `rows` rows stay in view while the rest scroll (0: none).
    void freezeRows(int rows) { frozenRows_ = rows; }
    int frozenRows() const { return frozenRows_; }
    // Printed across the page, every column on one page's width, as many pages down as it takes.
    void printLandscapeFitToWidth() { landscapeFitToWidth_ = true; }
    bool printsLandscapeFitToWidth() const { return landscapeFitToWidth_; }

    // What was recorded, in order, for the renderer.
    const std::vector<ValueSetting> &values() const { return values_; }
    const std::vector<FormatSetting> &formats() const { return formats_; }
    const std::vector<WidthSetting> &widths() const { return widths_; }

private:
    friend class SpreadsheetRange;
    friend class SpreadsheetFont;
    void count() { ++*operations_; }
    void addFormat(const CellArea &area, CellProperty property, std::variant<int, double, bool, QString> value);

    int *operations_;
    QString name_;
    std::vector<ValueSetting> values_;
    std::vector<FormatSetting> formats_;
    std::vector<WidthSetting> widths_;
    int frozenRows_ = 0;
    bool landscapeFitToWidth_ = false;
};

class Workbook {
public:
    explicit Workbook(int *operations);
    // Worksheets.Item(index), 1-based.
    Worksheet &worksheet(int index);
    int worksheetCount() const { return static_cast<int>(sheets_.size()); }
    const Worksheet &sheet(int index) const { return *sheets_.at(index); }

private:
    int *operations_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
};

// The application: a connection made on demand to a new instance with no workbooks.
class Spreadsheet {
public:
    // What "visible" means to the caller: show the workbook, or save it where asked.
    using Presenter = std::function<void(const Workbook &)>;

    explicit Spreadsheet(Presenter presenter);
    ~Spreadsheet();
    Spreadsheet(const Spreadsheet &) = delete;
    Spreadsheet &operator=(const Spreadsheet &) = delete;

    // Workbooks.Add(template): only xlWBATWorksheet, a workbook with one worksheet.
    Workbook &addWorkbook(int templateKind);
    // Workbooks.Item(index), 1-based.
    Workbook &workbook(int index);
    // Visible = true renders each workbook and hands it to the presenter.
    void setVisible(bool visible);
    // Lets go of the instance; nothing can be done with it afterwards.
    void disconnect();

    // Every operation made so far, for the exports' "no work per row" promise.
    int operationCount() const { return operations_; }

private:
    void count();

    Presenter presenter_;
    int operations_ = 0;
    bool connected_ = true;
    std::vector<std::unique_ptr<Workbook>> workbooks_;
};

} // namespace exports
