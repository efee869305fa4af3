// The workbook module (libquelmoro-xlsx.so): the one part of the program that uses libxlsxwriter.
// It turns a recorded workbook into an xlsx file; finding a place for the file and copying it to
// where the user asked stay with the library.

#include "export/SpreadsheetModule.h"
#include "export/SpreadsheetNumber.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace exports {

namespace {

// The format a cell ends up with after every setting that covers it, in order.
struct CellFormat {
    std::optional<int> horizontal;
    std::optional<int> vertical;
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    std::optional<int> fontColor;
    bool bold = false;
    bool italic = false;

    bool isDefault() const
    {
        return !horizontal && !vertical && !fontName && !fontSize && !fontColor && !bold && !italic;
    }
    void apply(const FormatSetting &setting)
    {
        switch (setting.property) {
        case CellProperty::HorizontalAlignment: horizontal = std::get<int>(setting.value); break;
        case CellProperty::VerticalAlignment: vertical = std::get<int>(setting.value); break;
        case CellProperty::FontName: fontName = std::get<QString>(setting.value); break;
        case CellProperty::FontSize: fontSize = std::get<double>(setting.value); break;
        case CellProperty::FontColor: fontColor = std::get<int>(setting.value); break;
        case CellProperty::FontBold: bold = std::get<bool>(setting.value); break;
        case CellProperty::FontItalic: italic = std::get<bool>(setting.value); break;
        }
    }
    friend bool operator==(const CellFormat &, const CellFormat &) = default;
};

// The default font's size, and the height Excel gives a line of text per point of font size.
constexpr double kDefaultFontSize = 11;
constexpr double kDefaultRowHeight = 15;
constexpr double kLineHeightPerPoint = 15.0 / 11.0;

// libxlsxwriter tells its failures on standard error as well as in its result; the result is
// reported, in one line, so its own lines are kept off while it renders.
class QuietStandardError {
public:
    QuietStandardError() : saved_(::dup(STDERR_FILENO))
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        if (saved_ < 0)
            return;
        const int error = errno;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        errno = error;
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int saved_;
};

// Failures of libxlsxwriter's files, all of which are in our folder in the temporary folder.
bool isFileFailure(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return true;
    default:
        return false;
    }
}

// A failure of the rendering, carried to the entry point, which hands it back in the call.
struct RenderFailure {
    bool temporaryFolder = false;
    int systemError = 0;
    QString reason;
};

[[noreturn]] void failInTemporaryFolder(int error)
{
    throw RenderFailure{true, error, {}};
}

// The library's reason in the program's language where a user can meet it; the rest are faults of
// ours, named as the library names them. Running out of memory is told by its errno.
QString renderFailureText(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return {};
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("текст ячейки длиннее 32767 знаков");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("ячейка за пределами листа");
    default:
        return QStringLiteral("ошибка libxlsxwriter: ") + QString::fromUtf8(lxw_strerror(error));
    }
}

[[noreturn]] void failRender(lxw_error error)
{
    throw RenderFailure{false, error == LXW_ERROR_MEMORY_MALLOC_FAILED ? ENOMEM : 0, renderFailureText(error)};
}

// Turns the recorded settings into libxlsxwriter calls. The sheet is cut into bands at every
// edge of a recorded range: inside a band every cell has the same settings, so a format is
// worked out once per band, not once per cell.
class SheetRenderer {
public:
    SheetRenderer(lxw_workbook *book, lxw_worksheet *sheet, const Worksheet &source, QChar decimalSeparator)
        : book_(book), sheet_(sheet), source_(source), separator_(decimalSeparator)
    {
    }

    void render()
    {
        // Columns last: a formatted column widens the sheet's dimensions, which every row
        // streamed after it would be padded to.
        renderCells();
        renderColumns();
    }

private:
    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            failRender(error);
    }

    static std::vector<int> sortedEdges(std::vector<int> edges)
    {
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        return edges;
    }

    // Column widths and the formats set on whole columns, for the cells nobody writes.
    void renderColumns()
    {
        std::vector<int> edges{1, xl::kMaxColumns + 1};
        for (const FormatSetting &setting : source_.formats())
            if (setting.area.wholeColumns()) {
                edges.push_back(setting.area.left);
                edges.push_back(setting.area.right + 1);
            }
        for (const WidthSetting &width : source_.widths()) {
            edges.push_back(width.firstColumn);
            edges.push_back(width.lastColumn + 1);
        }
        edges = sortedEdges(std::move(edges));
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            const int first = edges[i];
            CellFormat format;
            for (const FormatSetting &setting : source_.formats())
                if (setting.area.wholeColumns() && setting.area.contains(1, first))
                    format.apply(setting);
            std::optional<double> width;
            for (const WidthSetting &setting : source_.widths())
                if (first >= setting.firstColumn && first <= setting.lastColumn)
                    width = setting.width;
            if (format.isDefault() && !width)
                continue;
            check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(first - 1), static_cast<lxw_col_t>(edges[i + 1] - 2),
                                       width.value_or(LXW_DEF_COL_WIDTH), formatFor(format, false, 0)));
        }
    }

    struct Band {
        int top, bottom, left, right; // bottom and right excluded
        CellFormat format;
        const ValueSetting *value = nullptr;
        int formatId = 0;
    };

    // Cells inside a range that was set cell by cell (not as whole columns), or given a value.
    void renderCells()
    {
        std::vector<int> rowEdges, columnEdges;
        auto addArea = [&](const CellArea &area) {
            rowEdges.push_back(area.top);
            rowEdges.push_back(area.bottom + 1);
            columnEdges.push_back(area.left);
            columnEdges.push_back(area.right + 1);
        };
        for (const ValueSetting &value : source_.values())
            addArea(value.area);
        for (const FormatSetting &setting : source_.formats())
            addArea(setting.area);
        rowEdges = sortedEdges(std::move(rowEdges));
        columnEdges = sortedEdges(std::move(columnEdges));

        // Bands grouped by their rows, so that the sheet is written row after row: the library
        // then streams each row to disk instead of holding the whole sheet.
        std::vector<std::vector<Band>> rowBands;
        long long cells = 0;
        for (size_t r = 0; r + 1 < rowEdges.size(); ++r) {
            std::vector<Band> bands;
            for (size_t c = 0; c + 1 < columnEdges.size(); ++c) {
                Band band{rowEdges[r], rowEdges[r + 1], columnEdges[c], columnEdges[c + 1], {}, nullptr, 0};
                bool written = false;
                for (const FormatSetting &setting : source_.formats())
                    if (setting.area.contains(band.top, band.left)) {
                        band.format.apply(setting);
                        written = written || !setting.area.wholeColumns();
                    }
                for (const ValueSetting &value : source_.values())
                    if (value.area.contains(band.top, band.left))
                        band.value = &value;
                if (!written && !band.value)
                    continue; // left to the column formats
                band.formatId = formatId(band.format);
                cells += static_cast<long long>(band.bottom - band.top) * (band.right - band.left);
                bands.push_back(std::move(band));
            }
            if (!bands.empty())
                rowBands.push_back(std::move(bands));
        }
        // A range of whole rows set cell by cell could ask for billions of cells.
        constexpr long long kMaxCells = 50'000'000;
        if (cells > kMaxCells)
            throw RenderFailure{false, 0, QStringLiteral("слишком много ячеек (%1)").arg(cells)};
        for (const std::vector<Band> &bands : rowBands)
            for (int row = bands.front().top; row < bands.front().bottom; ++row) {
                fitRowHeight(row, bands);
                for (const Band &band : bands)
                    for (int column = band.left; column < band.right; ++column)
                        writeCell(row, column, textAt(band, row, column), band.formatId);
            }
    }

    static const QString &textAt(const Band &band, int row, int column)
    {
        static const QString empty;
        if (!band.value)
            return empty;
        const ValueTable &table = *band.value->table;
        const int r = row - band.value->area.top;
        const int c = column - band.value->area.left;
        return r < table.size() && c < table[r].size() ? table[r][c] : empty;
    }

    // Excel makes a row tall enough for the lines of the text entered into it. The height has to
    // be set before the row's cells are written.
    void fitRowHeight(int row, const std::vector<Band> &bands)
    {
        double needed = kDefaultRowHeight;
        for (const Band &band : bands)
            for (int column = band.left; column < band.right; ++column) {
                const QString &text = textAt(band, row, column);
                if (!text.contains(QLatin1Char('\n')) || plainNumber(text, separator_))
                    continue;
                const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
                const double fontSize = band.format.fontSize.value_or(kDefaultFontSize);
                needed = std::max(needed, std::ceil(lines * fontSize * kLineHeightPerPoint / 0.75) * 0.75);
            }
        if (needed > kDefaultRowHeight)
            check(worksheet_set_row(sheet_, static_cast<lxw_row_t>(row - 1), needed, nullptr));
    }

    void writeCell(int row, int column, const QString &text, int format)
    {
        const auto r = static_cast<lxw_row_t>(row - 1);
        const auto c = static_cast<lxw_col_t>(column - 1);
        if (text.isEmpty()) {
            // An empty cell keeps its format; without one there is nothing to write.
            if (!formats_[format].isDefault())
                check(worksheet_write_blank(sheet_, r, c, formatFor(format, false, 0)));
            return;
        }
        if (const auto number = plainNumber(text, separator_)) {
            check(worksheet_write_number(sheet_, r, c, number->value, formatFor(format, false, number->decimals)));
            return;
        }
        const bool wrapped = text.contains(QLatin1Char('\n'));
        check(worksheet_write_string(sheet_, r, c, text.toUtf8().constData(), formatFor(format, wrapped, 0)));
    }

    int formatId(const CellFormat &format)
    {
        const auto known = std::find(formats_.begin(), formats_.end(), format);
        if (known != formats_.end())
            return static_cast<int>(known - formats_.begin());
        formats_.push_back(format);
        return static_cast<int>(formats_.size()) - 1;
    }

    lxw_format *formatFor(const CellFormat &cellFormat, bool wrapped, int decimals)
    {
        return formatFor(formatId(cellFormat), wrapped, decimals);
    }

    lxw_format *formatFor(int id, bool wrapped, int decimals)
    {
        const CellFormat &format = formats_[id];
        if (format.isDefault() && !wrapped && decimals == 0)
            return nullptr;
        const auto key = std::make_tuple(id, wrapped, decimals);
        if (const auto found = made_.find(key); found != made_.end())
            return found->second;
        lxw_format *made = workbook_add_format(book_);
        if (!made)
            failRender(LXW_ERROR_MEMORY_MALLOC_FAILED);
        if (format.horizontal) {
            switch (*format.horizontal) {
            case xl::xlLeft: format_set_align(made, LXW_ALIGN_LEFT); break;
            case xl::xlCenter: format_set_align(made, LXW_ALIGN_CENTER); break;
            case xl::xlRight: format_set_align(made, LXW_ALIGN_RIGHT); break;
            default: break; // xlGeneral: by the value's kind
            }
        }
        if (format.vertical) {
            switch (*format.vertical) {
            case xl::xlTop: format_set_align(made, LXW_ALIGN_VERTICAL_TOP); break;
            case xl::xlCenter: format_set_align(made, LXW_ALIGN_VERTICAL_CENTER); break;
            default: format_set_align(made, LXW_ALIGN_VERTICAL_BOTTOM); break;
            }
        }
        if (format.fontName)
            format_set_font_name(made, format.fontName->toUtf8().constData());
        if (format.fontSize)
            format_set_font_size(made, *format.fontSize);
        if (format.fontColor) {
            // Excel numbers colours blue-green-red; xlsx writes red-green-blue, and 0 means "unset".
            const int bgr = *format.fontColor;
            const int rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
            format_set_font_color(made, rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(rgb));
        }
        if (format.bold)
            format_set_bold(made);
        if (format.italic)
            format_set_italic(made);
        if (wrapped)
            format_set_text_wrap(made);
        if (decimals > 0)
            format_set_num_format(made, ("0." + std::string(static_cast<size_t>(decimals), '0')).c_str());
        made_.emplace(key, made);
        return made;
    }

    lxw_workbook *book_;
    lxw_worksheet *sheet_;
    const Worksheet &source_;
    QChar separator_;
    std::vector<CellFormat> formats_;
    std::map<std::tuple<int, bool, int>, lxw_format *> made_;
};

// Renders into the call's file.
void renderWorkbook(WorkbookRender &call)
{
    const Workbook &book = *call.book;
    lxw_workbook_options options{};
    options.tmpdir = call.tempFolder.data();
    options.constant_memory = 1; // rows are written in order
    QuietStandardError quiet;
    errno = 0;
    lxw_workbook *xlsx = workbook_new_opt(call.file.constData(), &options);
    if (!xlsx)
        failInTemporaryFolder(errno != 0 ? errno : EIO);
    try {
        for (int i = 0; i < book.worksheetCount(); ++i) {
            const Worksheet &source = book.sheet(i);
            const QByteArray name = source.name().toUtf8();
            if (const lxw_error invalid = workbook_validate_sheet_name(xlsx, name.constData()); invalid != LXW_NO_ERROR)
                failRender(invalid);
            lxw_worksheet *sheet = workbook_add_worksheet(xlsx, name.constData());
            if (!sheet)
                failRender(LXW_ERROR_MEMORY_MALLOC_FAILED);
            SheetRenderer(xlsx, sheet, source, call.decimalSeparator).render();
            if (source.frozenRows() > 0)
                worksheet_freeze_panes(sheet, static_cast<lxw_row_t>(source.frozenRows()), 0);
            if (source.printsLandscapeFitToWidth()) {
                worksheet_set_landscape(sheet);
                worksheet_fit_to_pages(sheet, 1, 0);
            }
        }
    } catch (...) {
        workbook_close(xlsx);
        throw;
    }
    errno = 0;
    const lxw_error closed = workbook_close(xlsx);
    if (closed != LXW_NO_ERROR && isFileFailure(closed))
        failInTemporaryFolder(errno != 0 ? errno : EIO);
    if (closed != LXW_NO_ERROR)
        failRender(closed);
}

void render(WorkbookRender &call) noexcept
{
    call.temporaryFolderFailed = call.failed = false;
    call.systemError = 0;
    call.reason.clear();
    try {
        renderWorkbook(call);
    } catch (RenderFailure &failure) {
        call.temporaryFolderFailed = failure.temporaryFolder;
        call.failed = !failure.temporaryFolder;
        call.systemError = failure.systemError;
        call.reason = std::move(failure.reason);
    } catch (const std::bad_alloc &) {
        call.failed = true;
        call.systemError = ENOMEM;
    } catch (...) {
        call.failed = true;
        call.systemError = EIO;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) const WorkbookModule *quelmoro_xlsx_module()
{
    static const WorkbookModule table{WorkbookModule::kInterfaceVersion, &render};
    return &table;
}

} // namespace exports
