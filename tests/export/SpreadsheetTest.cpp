// The spreadsheet layer without a file: addresses, sheet names, what is accepted and refused.

#include "core/Errors.h"
#include "export/Spreadsheet.h"

#include <gtest/gtest.h>

namespace {

// An address as it is typed, and the cell it must give. The row comes first here although the
// address starts with the column: "e12" is row 12, column 5.
struct AddressCase {
    const char *address;
    int row;
    int column;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AddressCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const AddressCase &c, std::ostream *out)
{
    *out << '"' << c.address << '"';
}

class CornerAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(CornerAddress, GivesTheCell)
{
    const AddressCase &c = GetParam();
    const exports::Corner corner(QString::fromUtf8(c.address));
    EXPECT_EQ(corner.cell(), (exports::CellIndex{c.row, c.column})) << c.address;
}

// Letters count in base 26 with A as 1, so AA is 1 * 26 + 1 = 27. Small letters, dollar signs and
// blanks around the address are all accepted.
INSTANTIATE_TEST_SUITE_P(Valid, CornerAddress,
                         testing::Values(AddressCase{"A1", 1, 1}, AddressCase{"e12", 12, 5}, AddressCase{"$AA$3", 3, 27},
                                         AddressCase{"Z9", 9, 26}, AddressCase{" B2 ", 2, 2},
                                         AddressCase{"XFD1048576", exports::xl::kMaxRows, exports::xl::kMaxColumns}));

TEST(CornerAddress, RefusesWhatIsNotACellOfTheSheet)
{
    // XFE and row 1048577 are each one past the last cell. The two longest addresses would
    // overflow an int if their letters or digits were summed without a limit. A blank is refused
    // inside an address, though not around it.
    for (const char *address : {"", "1A", "A0", "A", "12", "XFE1", "A1048577", "A1B", "A-1", "A 1", "$$A1",
                                "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1", "A99999999999999999999"})
        EXPECT_THROW(exports::Corner{QString::fromUtf8(address)}, core::CommandError) << address;
    // A letter by Unicode's rules but not a Latin one, so a check as wide as QChar::isLetter would
    // not do.
    EXPECT_THROW(exports::Corner{QStringLiteral("Б1")}, core::CommandError);
    EXPECT_THROW(exports::Corner{QStringLiteral("A١")}, core::CommandError); // a digit, but not an ASCII one
}

TEST(ColumnLetters, CountLikeTheSheetDoes)
{
    // The letters have no zero, so the cases sit where a letter carries: 52 = 1 * 26 + 26 is AZ
    // and 53 is BA, 702 = 26 * 26 + 26 is ZZ and 703 is AAA.
    const std::pair<int, const char *> cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"},
                                                  {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto &[column, letters] : cases) {
        EXPECT_EQ(exports::columnLetters(column), QLatin1String(letters));
        // and back: the address form is what Corner reads
        EXPECT_EQ(exports::Corner(exports::cellAddress({7, column})).cell(), (exports::CellIndex{7, column})) << letters;
    }
}

TEST(SheetName, AcceptsWhatExcelAccepts)
{
    // An empty fault text means the name is accepted. The limit is 31 characters, an apostrophe is
    // refused only at either end, and "history" only as the whole name.
    for (const QString &name : {QStringLiteral("mp3"), QStringLiteral("Video"), QStringLiteral("Моя коллекция 2026"),
                                QString(31, QLatin1Char('x')), QStringLiteral("it's mine"), QStringLiteral("a(b)-c_d.e"),
                                QStringLiteral("Historyx"), QStringLiteral(" ")})
        EXPECT_TRUE(exports::sheetNameFault(name).isEmpty()) << name.toStdString();
}

TEST(SheetName, RefusesWhatExcelRefuses)
{
    QStringList refused = {QString(), QString(32, QLatin1Char('x')), QStringLiteral("'quoted"), QStringLiteral("quoted'"),
                           QStringLiteral("'"), QStringLiteral("history"), QStringLiteral("HISTORY")};
    // Each character stands between two letters, so nothing else in the name can be the reason it
    // is refused.
    for (const QChar c : QStringLiteral(":\\/?*[]"))
        refused << QStringLiteral("a") + c + QStringLiteral("b");
    for (const QString &name : refused)
        EXPECT_FALSE(exports::sheetNameFault(name).isEmpty()) << name.toStdString();
}

TEST(SheetName, RefusedNameFailsAtTheNamingStepAndKeepsTheOldName)
{
    int operations = 0;
    // The sheet is given the counter's address, so the counter is declared first and outlives it.
    exports::Worksheet sheet(&operations, QStringLiteral("Лист1"));
    sheet.setName(QStringLiteral("mp3"));
    try {
        sheet.setName(QStringLiteral("a/b"));
        // FAIL() returns from the test instead of throwing, so the catch below cannot mistake it
        // for the expected error.
        FAIL() << "a name with a slash was accepted";
    } catch (const core::CommandError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("a/b"))) << error.message().toStdString();
    }
    EXPECT_EQ(sheet.name(), QStringLiteral("mp3"));
}

TEST(SpreadsheetRange, CornersInEitherOrderGiveOneRectangle)
{
    int operations = 0;
    exports::Worksheet sheet(&operations, QStringLiteral("Лист1"));
    const exports::CellArea expected{2, 1, 12, 5};
    EXPECT_EQ(sheet.range("A2", sheet.cell(12, 5)).area(), expected);
    EXPECT_EQ(sheet.range(sheet.cell(12, 5), "A2").area(), expected);
    // These corners lie on the other diagonal, so rows and columns have to be ordered separately:
    // rows 2 and 12, columns 1 and 5.
    EXPECT_EQ(sheet.range("E2", "A12").area(), expected);
    EXPECT_EQ(sheet.range("C3", "C3").area(), (exports::CellArea{3, 3, 3, 3}));
    EXPECT_TRUE(sheet.columns().area().wholeColumns());
    EXPECT_FALSE(sheet.range("A1", "A12").area().wholeColumns());
    EXPECT_THROW(sheet.cell(0, 1), core::CommandError);
    EXPECT_THROW(sheet.cell(1, exports::xl::kMaxColumns + 1), core::CommandError);
}

TEST(SpreadsheetRange, RefusesValuesExcelWouldNotTake)
{
    int operations = 0;
    exports::Worksheet sheet(&operations, QStringLiteral("Лист1"));
    exports::SpreadsheetRange range = sheet.range("A1", "B2");
    // Each setter takes only the values of its own axis: xlTop is a vertical alignment and xlLeft
    // a horizontal one.
    EXPECT_THROW(range.setHorizontalAlignment(exports::xl::xlTop), core::CommandError);
    EXPECT_THROW(range.setVerticalAlignment(exports::xl::xlLeft), core::CommandError);
    EXPECT_THROW(range.setHorizontalAlignment(0), core::CommandError);
    EXPECT_THROW(range.setColumnWidth(-1), core::CommandError);
    EXPECT_THROW(range.setColumnWidth(256), core::CommandError);
    EXPECT_THROW(range.font().setSize(0), core::CommandError);
    EXPECT_THROW(range.font().setSize(409.5), core::CommandError);
    // One past 0xFFFFFF, the largest colour that fits in 24 bits.
    EXPECT_THROW(range.font().setColor(0x1000000), core::CommandError);
    EXPECT_THROW(range.font().setName(QStringLiteral(" ")), core::CommandError);
    // A value has to be checked before it is recorded, or a refused call would still leave its
    // format or width on the sheet.
    EXPECT_TRUE(sheet.formats().empty());
    EXPECT_TRUE(sheet.widths().empty());
    // the accepted ones are recorded in order, the largest font size among them
    range.setHorizontalAlignment(exports::xl::xlRight);
    range.font().setBold(true);
    range.font().setSize(409);
    ASSERT_EQ(sheet.formats().size(), 3u);
    EXPECT_EQ(sheet.formats()[0].property, exports::CellProperty::HorizontalAlignment);
    EXPECT_EQ(sheet.formats()[1].property, exports::CellProperty::FontBold);
    EXPECT_EQ(sheet.formats()[2].property, exports::CellProperty::FontSize);
}

TEST(Worksheet, CellsAreOnlyThoseOfTheSheet)
{
    int operations = 0;
    exports::Worksheet sheet(&operations, QStringLiteral("Лист1"));
    const int rows = exports::xl::kMaxRows, columns = exports::xl::kMaxColumns;
    EXPECT_EQ(sheet.cell(rows, columns), (exports::CellIndex{rows, columns}));
    EXPECT_EQ(sheet.cell(1, 1), (exports::CellIndex{1, 1}));
    const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {rows + 1, 1}, {1, columns + 1}, {-1, -1}};
    for (const auto &[row, column] : outside)
        EXPECT_THROW(sheet.cell(row, column), core::CommandError) << row << ", " << column;
}

TEST(Spreadsheet, WorkbooksAndVisibility)
{
    int presented = 0;
    // The callback is how a book is shown: it must run once for setVisible(true) and not at all
    // for setVisible(false).
    exports::Spreadsheet application([&](const exports::Workbook &book) {
        ++presented;
        EXPECT_EQ(book.worksheetCount(), 1);
    });
    EXPECT_THROW(application.workbook(1), core::CommandError); // a new instance has no workbook
    EXPECT_THROW(application.addWorkbook(-4109), core::CommandError);
    exports::Workbook &book = application.addWorkbook(exports::xl::xlWBATWorksheet);
    // Addresses are compared because workbook(1) must give the very book that was added, not a
    // copy.
    EXPECT_EQ(&application.workbook(1), &book);
    EXPECT_THROW(book.worksheet(2), core::CommandError);
    EXPECT_EQ(book.worksheet(1).name(), QStringLiteral("Лист1"));

    application.setVisible(false);
    EXPECT_EQ(presented, 0);
    application.setVisible(true);
    EXPECT_EQ(presented, 1);
    application.disconnect();
    EXPECT_THROW(application.workbook(1), core::CommandError);
    // Once disconnected, showing is refused too, and the count below proves the callback did not
    // run again.
    EXPECT_THROW(application.setVisible(true), core::CommandError);
    EXPECT_EQ(presented, 1);
}

TEST(Spreadsheet, CountsEveryOperation)
{
    exports::Spreadsheet application([](const exports::Workbook &) {});
    // Connecting may already have counted, so the test measures the difference from here.
    const int start = application.operationCount(); // the connection
    exports::Worksheet &sheet = application.addWorkbook(exports::xl::xlWBATWorksheet).worksheet(1);
    sheet.range("A1", sheet.cell(3, 5)).font().setBold(true);
    // add, worksheet, cell, range, font, bold
    EXPECT_EQ(application.operationCount() - start, 6);
}

} // namespace
