/*
 * Records what a command asks of a workbook instead of carrying it out: ranges and fonts check
 * their arguments and append to their worksheet's lists, which the presenter reads once the
 * application is made visible. The application owns the workbooks and these own their sheets,
 * while ranges and fonts hold bare pointers to a sheet and must not outlive the application. One
 * operation counter, kept in the application, is shared by pointer with its workbooks and sheets.
 * A refused argument throws CommandError and ends the command.
 */
#include "export/Spreadsheet.h"

#include "core/Errors.h"

#include <algorithm>

namespace exports {

namespace {

[[noreturn]] void failStep(const QString &what)
{
    throw core::CommandError(QStringLiteral("Ошибка электронной таблицы"), {}, what);
}

void checkCell(CellIndex cell)
{
    if (cell.row < 1 || cell.row > xl::kMaxRows || cell.column < 1 || cell.column > xl::kMaxColumns)
        failStep(QStringLiteral("ячейки (%1, %2) нет на листе").arg(cell.row).arg(cell.column));
}

// Sorts rows and columns separately, so any two opposite corners will do: (5, 1) and (1, 3) give
// rows 1 to 5 and columns 1 to 3.
CellArea areaBetween(CellIndex a, CellIndex b)
{
    return {std::min(a.row, b.row), std::min(a.column, b.column), std::max(a.row, b.row),
            std::max(a.column, b.column)};
}

} // namespace

QString columnLetters(int column)
{
    QString letters;
    // Letters count from 1 and have no zero, hence the - 1 in both places: 28 gives B from 27 % 26
    // = 1, then 27 / 26 = 1 gives A, together AB. Zero or less gives an empty text.
    for (; column > 0; column = (column - 1) / 26)
        letters.prepend(QChar('A' + (column - 1) % 26));
    return letters;
}

QString cellAddress(CellIndex cell)
{
    return columnLetters(cell.column) + QString::number(cell.row);
}

Corner::Corner(const QString &address)
{
    // Letters, then digits, each part optionally fixed with "$": "A1", "$A$1", "xfd1048576".
    const QString text = address.trimmed().toUpper();
    qsizetype at = 0;
    // Skips one sign at most, so "$$A1" is refused.
    auto skipDollar = [&] {
        if (at < text.size() && text[at] == QLatin1Char('$'))
            ++at;
    };
    skipDollar();
    long long column = 0;
    const qsizetype lettersStart = at;
    // XFD gives 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 = 16384, the last column. The loop
    // stops once the value passes that limit, so a long run of letters cannot overflow.
    while (at < text.size() && text[at] >= QLatin1Char('A') && text[at] <= QLatin1Char('Z') && column <= xl::kMaxColumns)
        column = column * 26 + (text[at++].unicode() - 'A' + 1);
    const bool hasLetters = at > lettersStart;
    skipDollar();
    long long row = 0;
    const qsizetype digitsStart = at;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // number; the bound of 128 keeps to ASCII.
    while (at < text.size() && text[at].isDigit() && text[at].unicode() < 128 && row <= xl::kMaxRows)
        row = row * 10 + (text[at++].unicode() - '0');
    // The whole text must be used up, so "A1:B2" fails here, as do "A" without digits, "A0" and
    // "XFE1", whose column is 16385.
    if (!hasLetters || at == digitsStart || at != text.size() || row < 1 || row > xl::kMaxRows || column > xl::kMaxColumns)
        failStep(QStringLiteral("неверный адрес ячейки \"%1\"").arg(address));
    cell_ = {static_cast<int>(row), static_cast<int>(column)};
}

QString sheetNameFault(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("имя листа не может быть пустым");
    // The length is in UTF-16 units, so a character outside the basic plane counts as two.
    if (name.size() > xl::kMaxSheetNameLength)
        return QStringLiteral("имя листа длиннее %1 знака").arg(xl::kMaxSheetNameLength);
    for (const QChar c : name)
        if (QStringView(xl::kSheetNameForbidden).contains(c))
            return QStringLiteral("имя листа не может содержать знак %1").arg(c);
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("имя листа не может начинаться или кончаться апострофом");
    // Excel keeps this one for itself.
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("имя листа \"History\" занято самой программой");
    return {};
}

// --- Font ---

void SpreadsheetFont::setName(const QString &name)
{
    // Counted before the check, here and in the other setters, so a refused setting counts as an
    // operation too.
    sheet_->count();
    if (name.trimmed().isEmpty())
        failStep(QStringLiteral("пустое имя шрифта"));
    sheet_->addFormat(area_, CellProperty::FontName, name);
}

void SpreadsheetFont::setSize(double points)
{
    sheet_->count();
    // Written as a negated range so that NaN, which fails every comparison, is refused; points < 1
    // || points > 409 would let it through.
    if (!(points >= 1 && points <= 409))
        failStep(QStringLiteral("недопустимый размер шрифта %1").arg(points));
    sheet_->addFormat(area_, CellProperty::FontSize, points);
}

void SpreadsheetFont::setColor(int color)
{
    sheet_->count();
    if (color < 0 || color > 0xFFFFFF)
        failStep(QStringLiteral("недопустимый цвет шрифта %1").arg(color));
    sheet_->addFormat(area_, CellProperty::FontColor, color);
}

void SpreadsheetFont::setBold(bool bold)
{
    sheet_->count();
    sheet_->addFormat(area_, CellProperty::FontBold, bold);
}

void SpreadsheetFont::setItalic(bool italic)
{
    sheet_->count();
    sheet_->addFormat(area_, CellProperty::FontItalic, italic);
}

// --- Range ---

void SpreadsheetRange::setValue(const ValueTable &table)
{
    sheet_->count();
    // The sheet keeps its own table, so later changes to the caller's do not show. Qt containers
    // share their data until one is changed, so this copy does not grow with the rows.
    sheet_->values_.push_back({area_, std::make_shared<const ValueTable>(table)});
}

void SpreadsheetRange::setHorizontalAlignment(int alignment)
{
    sheet_->count();
    if (alignment != xl::xlGeneral && alignment != xl::xlLeft && alignment != xl::xlCenter && alignment != xl::xlRight)
        failStep(QStringLiteral("недопустимое выравнивание по горизонтали %1").arg(alignment));
    sheet_->addFormat(area_, CellProperty::HorizontalAlignment, alignment);
}

void SpreadsheetRange::setVerticalAlignment(int alignment)
{
    sheet_->count();
    if (alignment != xl::xlTop && alignment != xl::xlCenter && alignment != xl::xlBottom)
        failStep(QStringLiteral("недопустимое выравнивание по вертикали %1").arg(alignment));
    sheet_->addFormat(area_, CellProperty::VerticalAlignment, alignment);
}

void SpreadsheetRange::setColumnWidth(double width)
{
    sheet_->count();
    if (!(width >= 0 && width <= 255))
        failStep(QStringLiteral("недопустимая ширина столбца %1").arg(width));
    // Just the columns are kept: a width set on A1 to A12 holds for the whole of column A.
    sheet_->widths_.push_back({area_.left, area_.right, width});
}

SpreadsheetFont SpreadsheetRange::font() const
{
    sheet_->count();
    return SpreadsheetFont(sheet_, area_);
}

// --- Worksheet ---

CellIndex Worksheet::cell(int row, int column)
{
    count();
    checkCell({row, column});
    return {row, column};
}

SpreadsheetRange Worksheet::range(const Corner &first, const Corner &second)
{
    count();
    // A corner made from a CellIndex has not been checked before this point, unlike one parsed
    // from an address.
    checkCell(first.cell());
    checkCell(second.cell());
    return SpreadsheetRange(this, areaBetween(first.cell(), second.cell()));
}

SpreadsheetRange Worksheet::columns()
{
    count();
    return SpreadsheetRange(this, {1, 1, xl::kMaxRows, xl::kMaxColumns});
}

SpreadsheetRange Worksheet::rows()
{
    count();
    // The same area as columns() gives, so a setting has the same effect through either.
    return SpreadsheetRange(this, {1, 1, xl::kMaxRows, xl::kMaxColumns});
}

void Worksheet::setName(const QString &name)
{
    count();
    const QString fault = sheetNameFault(name);
    if (!fault.isEmpty())
        throw core::CommandError(QStringLiteral("Не удаётся назвать лист"), name, fault);
    name_ = name;
}

void Worksheet::addFormat(const CellArea &area, CellProperty property, std::variant<int, double, bool, QString> value)
{
    formats_.push_back({area, property, std::move(value)});
}

// --- Workbook ---

Workbook::Workbook(int *operations) : operations_(operations)
{
    // Sheets are held by pointer so that their addresses, which ranges and fonts keep, stay the
    // same if the list grows.
    sheets_.push_back(std::make_unique<Worksheet>(operations_, QStringLiteral("Лист1")));
}

Worksheet &Workbook::worksheet(int index)
{
    ++*operations_;
    if (index < 1 || index > worksheetCount())
        failStep(QStringLiteral("в книге нет листа %1").arg(index));
    return *sheets_[index - 1];
}

// --- Application ---

Spreadsheet::Spreadsheet(Presenter presenter) : presenter_(std::move(presenter))
{
    count();
}

Spreadsheet::~Spreadsheet() = default;

void Spreadsheet::count()
{
    // Checked before counting, so a call refused after disconnect() leaves the count as it was.
    if (!connected_)
        failStep(QStringLiteral("связь с программой уже разорвана"));
    ++operations_;
}

Workbook &Spreadsheet::addWorkbook(int templateKind)
{
    count();
    if (templateKind != xl::xlWBATWorksheet)
        failStep(QStringLiteral("неизвестный шаблон книги %1").arg(templateKind));
    // The workbook points at this object's counter, so the application must stay at one address;
    // its deleted copy operations rule out moving as well.
    workbooks_.push_back(std::make_unique<Workbook>(&operations_));
    return *workbooks_.back();
}

Workbook &Spreadsheet::workbook(int index)
{
    count();
    if (index < 1 || index > static_cast<int>(workbooks_.size()))
        failStep(QStringLiteral("нет книги %1").arg(index));
    return *workbooks_[index - 1];
}

void Spreadsheet::setVisible(bool visible)
{
    count();
    if (!visible)
        return;
    // Runs the presenter here and now, in the order the workbooks were added. Settings recorded
    // later reach it through another call with true. An empty presenter throws
    // std::bad_function_call if there is a workbook.
    for (const auto &book : workbooks_)
        presenter_(*book);
}

void Spreadsheet::disconnect()
{
    // Must come before the flag is cleared, or the disconnect itself would be refused; a second
    // one is.
    count();
    connected_ = false;
}

} // namespace exports
