// Rendering the recorded workbook, read back with openpyxl.

#include "tests/export/SpreadsheetReadBack.h"
#include "tests/support/Files.h"

#include "core/Errors.h"
#include "export/SpreadsheetFile.h"
#include "tests/support/Locale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace {

// One row of the table below. `value` and `decimals` are compared just when the text is expected
// to parse, so the refused rows carry 0 and 0 as filler.
struct NumberCase {
    const char *text;
    char separator;
    bool isNumber;
    double value;
    int decimals;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of `NumberCase`. Without it a failing parameter is shown as raw bytes.
void PrintTo(const NumberCase &c, std::ostream *out)
{
    *out << '"' << c.text << "\" with '" << c.separator << "'";
}

class PlainNumberCase : public testing::TestWithParam<NumberCase> {};

TEST_P(PlainNumberCase, OnlyTheListsOwnNumberForms)
{
    const NumberCase &c = GetParam();
    const auto number = exports::plainNumber(QString::fromUtf8(c.text), QLatin1Char(c.separator));
    // The optional's state is checked first and ends the test on a mismatch. A text wrongly taken
    // for a number therefore fails here, before its filler values are compared.
    ASSERT_EQ(number.has_value(), c.isNumber) << c.text;
    if (number) {
        EXPECT_DOUBLE_EQ(number->value, c.value) << c.text;
        // The count of decimals is kept apart from the value because the value alone loses it:
        // "12,0" gives 12 with 1 decimal, while "12" would give 12 with 0. The cell's number
        // format depends on it.
        EXPECT_EQ(number->decimals, c.decimals) << c.text;
    }
}

// The long rows mark the limit on digits: 999999999999999 has 15 and is a number, 1234567890123456
// has 16 and stays text. Digits on both sides of the separator count together, so
// "12345678901234,56" (14 + 2) is refused too. Fifteen decimal digits are what a double keeps
// exactly.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlainNumberCase,
    testing::Values(NumberCase{"192", ',', true, 192, 0}, NumberCase{"0", ',', true, 0, 0},
                    NumberCase{"123,4", ',', true, 123.4, 1}, NumberCase{"12,0", ',', true, 12, 1},
                    NumberCase{"0,0", ',', true, 0, 1}, NumberCase{"1.5", '.', true, 1.5, 1},
                    NumberCase{"999999999999999", ',', true, 999999999999999.0, 0},
                    // other separators, signs, blanks, leading zeros and codes stay texts
                    NumberCase{"1.5", ',', false, 0, 0}, NumberCase{"1,5", '.', false, 0, 0},
                    NumberCase{"007", ',', false, 0, 0}, NumberCase{"07", ',', false, 0, 0},
                    NumberCase{"00,5", ',', false, 0, 0}, NumberCase{"0,5", ',', true, 0.5, 1},
                    NumberCase{"-5", ',', false, 0, 0},
                    NumberCase{"+5", ',', false, 0, 0}, NumberCase{" 5", ',', false, 0, 0},
                    NumberCase{"5 ", ',', false, 0, 0}, NumberCase{"1,", ',', false, 0, 0},
                    NumberCase{",5", ',', false, 0, 0}, NumberCase{"1,2,3", ',', false, 0, 0},
                    NumberCase{"1e5", ',', false, 0, 0}, NumberCase{"wma 128", ',', false, 0, 0},
                    NumberCase{"-", ',', false, 0, 0}, NumberCase{"", ',', false, 0, 0},
                    NumberCase{"640x480", ',', false, 0, 0}, NumberCase{"01:23:45", ',', false, 0, 0},
                    NumberCase{"1999", ',', true, 1999, 0},
                    NumberCase{"1234567890123456", ',', false, 0, 0}, NumberCase{"12345678901234,56", ',', false, 0, 0}));

// GoogleTest builds a new fixture for each test, so each starts with an empty folder of its own.
// Several tests depend on that when they list the folder and expect nothing but what they made.
class SpreadsheetFile : public testing::Test {
protected:
    // Builds a name inside the fixture's folder and creates nothing, so a test can also use it to
    // check that no file appeared.
    QString path(const QString &name = QStringLiteral("book.xlsx")) const { return dir_.filePath(name); }

    // A workbook made by `build`, saved to path().
    template <class Build>
    SheetReadBack saveAndRead(Build build)
    {
        // The presenter passed in decides what showing the workbook means. Here it saves to
        // path(), replacing what an earlier call in the same test left there.
        exports::Spreadsheet application(exports::saveWorkbookTo(path()));
        exports::Worksheet &sheet = application.addWorkbook(exports::xl::xlWBATWorksheet).worksheet(1);
        build(sheet);
        // The file is written at this step, so `build` has to have filled the sheet by now. A
        // failed write comes out of this call as core::CommandError.
        application.setVisible(true);
        application.disconnect();
        // When the file can't be read, this records a test failure and returns an empty sheet. The
        // caller's checks still run, and those that expect an absent cell would then pass, so look
        // at the first failure reported.
        return readOnlySheet(path());
    }

    // Deletes the folder and all that is in it when the fixture goes. Files handed to
    // openWorkbookWith land outside it unless TMPDIR is redirected, and such tests clean up
    // themselves.
    QTemporaryDir dir_;
    // Held for the whole test, because the expectations depend on it: the comma is the decimal
    // separator, so "123,4" becomes a number and "1.5" stays text, and error messages are compared
    // in Russian.
    testsupport::LocalePin locale_{testsupport::LocalePin::russian()};
};

TEST_F(SpreadsheetFile, LaterSettingsOverrideEarlierOnesCellByCell)
{
    // The order of these calls is what is being tested. B2 goes from right to centre, A2 from
    // centre to left, and C1 from bold to plain; moving a line changes the expected results.
    const SheetReadBack sheet = saveAndRead([](exports::Worksheet &sheet) {
        sheet.range("A1", "C3").setValue({{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}});
        sheet.range("A1", "C3").font().setColor(0x0000FF); // red, in blue-green-red order
        // 16711680 is 0xFF0000. With blue in the high byte, that reads back as 0000FF in the usual
        // red-green-blue order.
        sheet.range("B2", "B2").font().setColor(16711680); // blue
        sheet.range("B2", "B2").setHorizontalAlignment(exports::xl::xlRight);
        // Covers all columns of the sheet, including those without cells, so it has to show up
        // both in the cells already written and in the column records.
        sheet.columns().setHorizontalAlignment(exports::xl::xlCenter); // overrides B2's right
        sheet.range("A1", "A3").setHorizontalAlignment(exports::xl::xlLeft);
        sheet.range("C1", "C1").font().setBold(true);
        sheet.range("C1", "C3").font().setBold(false);
        sheet.range("B3", "B3").font().setItalic(true);
    });
    EXPECT_EQ(sheet.font("A1").value("color").toString(), QStringLiteral("FF0000"));
    EXPECT_EQ(sheet.font("B2").value("color").toString(), QStringLiteral("0000FF"));
    EXPECT_EQ(sheet.font("C3").value("color").toString(), QStringLiteral("FF0000"));
    EXPECT_EQ(sheet.horizontal("A2"), QStringLiteral("left"));
    EXPECT_EQ(sheet.horizontal("B2"), QStringLiteral("center"));
    EXPECT_EQ(sheet.horizontal("C3"), QStringLiteral("center"));
    EXPECT_FALSE(sheet.font("C1").value("bold").toBool());
    EXPECT_TRUE(sheet.font("B3").value("italic").toBool());
    // B3 was made italic after B2 got its own format, so this checks that a change to one cell
    // doesn't spread to its neighbour.
    EXPECT_FALSE(sheet.font("B2").value("italic").toBool());
    // cells nobody wrote take the whole-column setting from their column
    EXPECT_FALSE(sheet.has(QStringLiteral("D10")));
    // Column 4 is D, the first one to the right of the written range. Together with the last
    // column it shows that the setting reaches across the sheet's full width.
    EXPECT_EQ(sheet.column(4).value("horizontal").toString(), QStringLiteral("center"));
    EXPECT_EQ(sheet.column(exports::xl::kMaxColumns).value("horizontal").toString(), QStringLiteral("center"));
    // The colour was set on A1:C3 and not on whole columns, so it must not leak into D's record.
    // isNull() is true for a JSON null but not for a missing key, so the dump has to contain the
    // key.
    EXPECT_TRUE(sheet.column(4).value("font").toObject().value("color").isNull());
}

TEST_F(SpreadsheetFile, PlainNumbersBecomeNumbersAndEverythingElseStaysText)
{
    const SheetReadBack sheet = saveAndRead([](exports::Worksheet &sheet) {
        sheet.range("A1", "F2").setValue({{"192", "123,4", "12,0", "007", "wma 128", "-"},
                                          {"1.5", "Группа  \\  Альбом", "", "Битрейт\n(kbps)", "0", "1999"}});
    });
    // `value` is read for numbers and `text` for the rest; the other one is filler. B2, C2 and D2
    // are missing from the table because they are checked one by one after the loop.
    struct Expected {
        const char *address;
        bool number;
        double value;
        const char *text;
        const char *format;
    };
    const Expected expected[] = {
        {"A1", true, 192, "", "General"},  {"B1", true, 123.4, "", "0.0"}, {"C1", true, 12, "", "0.0"},
        {"D1", false, 0, "007", "General"}, {"E1", false, 0, "wma 128", "General"}, {"F1", false, 0, "-", "General"},
        {"A2", false, 0, "1.5", "General"}, {"E2", true, 0, "", "General"},  {"F2", true, 1999, "", "General"},
    };
    for (const Expected &e : expected) {
        const QString address = QString::fromLatin1(e.address);
        EXPECT_EQ(sheet.type(address), e.number ? QStringLiteral("number") : QStringLiteral("text")) << e.address;
        if (e.number)
            EXPECT_DOUBLE_EQ(sheet.number(address), e.value) << e.address;
        else
            EXPECT_EQ(sheet.text(address), QString::fromUtf8(e.text)) << e.address;
        // The format keeps the decimals that were typed: "12,0" is stored as 12 with the format
        // 0.0, so it still shows one decimal. Texts stay at General.
        EXPECT_EQ(sheet.cell(address).value("number_format").toString(), QLatin1String(e.format)) << e.address;
    }
    // The doubled spaces have to survive. Each pair of backslashes in the source is a single one
    // in the cell.
    EXPECT_EQ(sheet.text("B2"), QStringLiteral("Группа  \\  Альбом"));
    // an empty text leaves the cell empty; unformatted, nothing is stored at all
    EXPECT_FALSE(sheet.has(QStringLiteral("C2")));
    // a line feed is kept, wrapped, and its row made tall enough for two lines
    EXPECT_EQ(sheet.text("D2"), QStringLiteral("Битрейт\n(kbps)"));
    EXPECT_TRUE(sheet.cell("D2").value("wrap").toBool());
    // B2 shares the row with D2 but has no line feed, so wrapping is decided cell by cell.
    EXPECT_FALSE(sheet.cell("B2").value("wrap").toBool());
    EXPECT_GE(sheet.rowHeight(2), 30.0);
    // rowHeight() gives 0 when the file records no height for a row, so this means that row 1 was
    // left at the default.
    EXPECT_EQ(sheet.rowHeight(1), 0.0);
}

TEST_F(SpreadsheetFile, TableAndRangeOfDifferentSizes)
{
    const SheetReadBack sheet = saveAndRead([](exports::Worksheet &sheet) {
        // smaller table: the rest of the range is emptied, and keeps the range's format
        sheet.range("A1", "C3").setValue({{"x", "y"}, {"z"}});
        // Formatting the whole range is what gets the emptied cells stored at all. An empty cell
        // without a format is left out of the file, as C2 is in the test above.
        sheet.range("A1", "C3").font().setBold(true);
        // larger table: what falls outside the range is dropped
        sheet.range("A5", "B5").setValue({{"p", "q", "r"}, {"s", "t"}});
        // a later assignment wins cell by cell
        sheet.range("B1", "B1").setValue({{"w"}});
    });
    EXPECT_EQ(sheet.text("A1"), QStringLiteral("x"));
    EXPECT_EQ(sheet.text("B1"), QStringLiteral("w"));
    EXPECT_EQ(sheet.text("A2"), QStringLiteral("z"));
    // These are the six cells of A1:C3 that received no text. B1 isn't among them: it held "y" and
    // was then overwritten with "w".
    for (const char *empty : {"C1", "B2", "C2", "A3", "B3", "C3"}) {
        // Both checks are needed: isEmpty() looks for a JSON null, which a cell absent from the
        // file doesn't give.
        EXPECT_TRUE(sheet.has(QString::fromLatin1(empty))) << empty;
        EXPECT_TRUE(sheet.isEmpty(QString::fromLatin1(empty))) << empty;
        EXPECT_TRUE(sheet.font(QString::fromLatin1(empty)).value("bold").toBool()) << empty;
    }
    // A5:B5 is one row of two cells, so "p" and "q" fit. "r" would have gone to C5 and the second
    // row to A6 and B6.
    EXPECT_EQ(sheet.text("B5"), QStringLiteral("q"));
    EXPECT_FALSE(sheet.has(QStringLiteral("C5")));
    EXPECT_FALSE(sheet.has(QStringLiteral("A6")));
}

TEST_F(SpreadsheetFile, FrozenRowsStayInView)
{
    // The pane is named by the first cell that scrolls, so n frozen rows give A(n+1): 1 gives A2
    // and 2 gives A3. Zero rows freeze nothing, and the name is then empty.
    for (const auto &[rows, panes] : {std::pair{1, "A2"}, std::pair{2, "A3"}, std::pair{0, ""}}) {
        // `rows = rows` makes a copy for the lambda, since C++17 doesn't let a structured binding
        // be captured by its plain name.
        const SheetReadBack sheet = saveAndRead([rows = rows](exports::Worksheet &s) {
            s.range("A1", "A1").setValue({{"x"}});
            s.freezeRows(rows);
        });
        EXPECT_EQ(sheet.freezePanes(), QString::fromLatin1(panes)) << rows;
    }
}

TEST_F(SpreadsheetFile, ColumnWidthsLastSettingWins)
{
    const SheetReadBack sheet = saveAndRead([](exports::Worksheet &sheet) {
        sheet.columns().setColumnWidth(15);
        // A width belongs to the whole column, so it makes no difference that the range stops at
        // row 12.
        sheet.range("A1", "A12").setColumnWidth(60);
        // Sets B and C to 10, and the next line moves C alone to 25. D keeps the 15 given to all
        // columns.
        sheet.range("B7", "C7").setColumnWidth(10);
        sheet.range("C1", "C1").setColumnWidth(25);
    });
    // The tolerance is there because the file stores the width with padding: 60 is kept as about
    // 60.71, and width() takes 5/7 off again. A column without a record would give about -0.71 and
    // fail.
    EXPECT_NEAR(sheet.width(1), 60, 0.01);
    EXPECT_NEAR(sheet.width(2), 10, 0.01);
    EXPECT_NEAR(sheet.width(3), 25, 0.01);
    EXPECT_NEAR(sheet.width(4), 15, 0.01);
    EXPECT_NEAR(sheet.width(exports::xl::kMaxColumns), 15, 0.01);
}

TEST_F(SpreadsheetFile, FailedWriteLeavesNoFileAndKeepsTheOldOne)
{
    // a folder that does not exist
    const QString missing = dir_.filePath(QStringLiteral("no/such/folder/book.xlsx"));
    exports::Spreadsheet first(exports::saveWorkbookTo(missing));
    // Filling the workbook stands outside the try block: a bad destination must not show before
    // setVisible().
    first.addWorkbook(exports::xl::xlWBATWorksheet).worksheet(1).range("A1", "A1").setValue({{"x"}});
    try {
        first.setVisible(true);
        // FAIL() records the failure and returns from the test. It isn't an exception that the
        // handler below would catch.
        FAIL() << "writing into a missing folder succeeded";
    } catch (const core::CommandError &error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(missing))) << error.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));

    // a render that fails half way does not touch the file already there
    testsupport::writeBytes(path(), "previous");
    exports::Spreadsheet second(exports::saveWorkbookTo(path()));
    exports::Worksheet &sheet = second.addWorkbook(exports::xl::xlWBATWorksheet).worksheet(1);
    sheet.range("A1", "A1").setValue({{"x"}});
    // XFD is column 16384 and the range ends one row short of the sheet's 1048576, so it can't
    // pass for full columns. It asks for 16384 x 1048575, or about 17 billion, formatted cells.
    sheet.range("A1", "XFD1048575").font().setBold(true); // whole rows, cell by cell: too many to write
    EXPECT_THROW(second.setVisible(true), core::CommandError);
    EXPECT_EQ(testsupport::readBytes(path()), QByteArray("previous"));
    // Besides the old file keeping its bytes, no half-written file may be left beside it.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("book.xlsx")});
}

TEST_F(SpreadsheetFile, OpeningWritesAFreshFileAndHandsItOver)
{
    QStringList opened;
    // The callback's result tells the export whether opening worked, and false makes setVisible()
    // throw. An incomplete file would therefore fail this test at once.
    auto openAndRead = [&](const QString &file) {
        opened << file;
        // the file is complete when it is handed over
        return readOnlySheet(file).text("A1") == QStringLiteral("x");
    };
    // Two runs are needed to show that each workbook gets a folder of its own, even though neither
    // has been removed yet.
    for (int run = 0; run < 2; ++run) {
        exports::Spreadsheet application(exports::openWorkbookWith(openAndRead));
        application.addWorkbook(exports::xl::xlWBATWorksheet).worksheet(1).range("A1", "A1").setValue({{"x"}});
        application.setVisible(true);
        application.disconnect();
    }
    // Stops the test before opened[0] and opened[1] are read from a list that is too short.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(QFileInfo(opened[0]).absolutePath(), QFileInfo(opened[1]).absolutePath());
    for (const QString &file : opened) {
        EXPECT_TRUE(file.endsWith(QStringLiteral(".xlsx")));
        EXPECT_TRUE(QFileInfo::exists(file)) << "the spreadsheet program still needs it";
        // The folder lies outside the fixture's own, and the export leaves it in place after
        // disconnect(), so the test has to delete it.
        QDir(QFileInfo(file).absolutePath()).removeRecursively();
    }
}

TEST_F(SpreadsheetFile, OpeningThatFailsNamesTheReadOnlyFileItKeeps)
{
    QString handed;
    exports::Spreadsheet application(exports::openWorkbookWith([&](const QString &file) {
        handed = file;
        return false;
    }));
    // No cell is filled in: a workbook with an empty sheet is written and handed over as well.
    application.addWorkbook(exports::xl::xlWBATWorksheet);
    try {
        application.setVisible(true);
        FAIL() << "a failed open was reported as success";
    } catch (const core::CommandError &error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(handed))) << error.message().toStdString();
    }
    // This has to stop the test when the callback never ran. The last line deletes the folder
    // worked out from this name, and an empty name would lead it to the current folder.
    ASSERT_FALSE(handed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(handed)) << "the user can still open it by hand";
    EXPECT_FALSE(QFileInfo(handed).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    QDir(QFileInfo(handed).absolutePath()).removeRecursively();
}

TEST_F(SpreadsheetFile, ExportRemovesItsOwnFoldersOfLongAgoFromTheTemporaryFolder)
{
    const QString temporary = dir_.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QByteArray previous = qgetenv("TMPDIR");
    // Points the export at a folder inside the fixture's own, so the clean-up meets just what is
    // planted here and leaves the machine's real temporary folder alone.
    qputenv("TMPDIR", QFile::encodeName(temporary));
    // A folder as the export makes it, a workbook handed over in it.
    QString handed;
    // A real export makes this folder, so the test learns the marker file's name from it and
    // needn't repeat it.
    exports::Spreadsheet opened(exports::openWorkbookWith([&](const QString &file) {
        handed = file;
        return true;
    }));
    opened.addWorkbook(exports::xl::xlWBATWorksheet);
    opened.setVisible(true);
    opened.disconnect();
    ASSERT_FALSE(handed.isEmpty());
    const QString handedFolder = QFileInfo(handed).absolutePath();

    // Each row that must stay breaks a single condition: no marker, a file name other than the
    // handed-over one, five characters instead of six at the end, or another prefix. A marked
    // folder with no workbook in it still goes.
    const struct {
        const char *folder;
        const char *file;
        bool marked;
        bool removed;
    } cases[] = {
        {"quelmoro-xlsx-Ab3dE9", "book.xlsx", true, true},  // a rendering stopped by a kill
        {"quelmoro-Zq81mK", "Книга1.xlsx", true, true},     // a workbook handed over long ago
        {"quelmoro-Zq81mL", nullptr, true, true},
        {"quelmoro-Zq81mN", "Книга1.xlsx", false, false},   // the user's own, named like ours
        {"quelmoro-Zq81mM", "Книга2.xlsx", true, false},    // saved there by the user
        {"quelmoro-Zq81m", "Книга1.xlsx", true, false},     // not the name the export gives
        {"quelmoro-test-abcdef", "book.xlsx", true, false},
        {"quelmoro-xlsx-Ab3dE", "book.xlsx", true, false},
        {"other-Zq81mK", "Книга1.xlsx", true, false},
    };
    // The first entry leaves the access time as it is; the second sets the modification time 90000
    // seconds back, an hour more than a day.
    const struct timespec dayAndAHourAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 25 * 3600, 0}};
    const auto age = [&](const QString &path) {
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), dayAndAHourAgo, AT_SYMLINK_NOFOLLOW);
    };
    // The marker is the one the export itself put into its folder.
    const QStringList markers = QDir(handedFolder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\."));
    // Ends the test before first() is called on an empty list. The marker's name starts with a
    // dot, so the listing has to ask for hidden files.
    ASSERT_EQ(markers.size(), 1) << "the export marks its folder";
    const QString marker = markers.first();
    for (const auto &c : cases) {
        const QString folder = temporary + u'/' + QString::fromUtf8(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList files;
        if (c.marked)
            files << marker;
        if (c.file)
            files << QString::fromUtf8(c.file);
        for (const QString &file : files) {
            testsupport::writeBytes(folder + u'/' + file, "PK");
            age(folder + u'/' + file);
        }
        // The folder comes after its files, because creating a file in it sets the folder's own
        // modification time to now.
        age(folder);
    }
    for (const QString &file : QDir(handedFolder).entryList(QDir::Files | QDir::Hidden))
        age(handedFolder + u'/' + file);
    age(handedFolder);
    // One of today: the spreadsheet program may still have it open.
    testsupport::writeBytes(temporary + QStringLiteral("/quelmoro-Today1/Книга1.xlsx"), "PK");
    // With the marker, a matching name and the usual workbook in place, its recent time is all
    // that protects this folder.
    testsupport::writeBytes(temporary + u'/' + QStringLiteral("quelmoro-Today1/") + marker, "");
    // A plain file of the user's with our folder's name.
    testsupport::writeBytes(temporary + QStringLiteral("/quelmoro-Pl41n0"), "the user's");
    // Made old on purpose, so that neither its age nor its name can be what saves it: it stays
    // because it is not a folder.
    age(temporary + QStringLiteral("/quelmoro-Pl41n0"));

    exports::Spreadsheet application(exports::saveWorkbookTo(path()));
    application.addWorkbook(exports::xl::xlWBATWorksheet).worksheet(1).range("A1", "A1").setValue({{"x"}});
    // Saving to a chosen path also clears old folders, not just opening. Nothing is removed by the
    // test itself, so what is gone afterwards was taken by the export.
    application.setVisible(true);
    application.disconnect();
    // Put back before the checks, since readOnlySheet() starts a Python process that inherits the
    // environment.
    qputenv("TMPDIR", previous);

    EXPECT_EQ(readOnlySheet(path()).text("A1"), QStringLiteral("x"));
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(temporary + u'/' + QString::fromUtf8(c.folder)), !c.removed) << c.folder;
    EXPECT_FALSE(QFileInfo::exists(handedFolder));
    EXPECT_TRUE(QFileInfo::exists(temporary + QStringLiteral("/quelmoro-Today1/Книга1.xlsx")));
    EXPECT_EQ(testsupport::readBytes(temporary + QStringLiteral("/quelmoro-Pl41n0")), "the user's");
}

// A temporary folder that cannot be used is named, with the reason, by both ways of showing a
// workbook, and nothing is made anywhere else (not in the current folder either).
TEST_F(SpreadsheetFile, ATemporaryFolderThatCannotBeUsedIsNamedWithItsReason)
{
    const QString missing = dir_.filePath(QStringLiteral("no such folder"));
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(missing));
    const QString current = QDir::currentPath();
    // Makes the fixture's empty folder the current one, so that a fallback to "." would show up in
    // the listing at the end.
    QDir::setCurrent(dir_.path());
    QStringList messages;
    for (exports::Spreadsheet::Presenter presenter :
         {exports::saveWorkbookTo(path()), exports::openWorkbookWith([](const QString &) { return true; })}) {
        // `presenter` is the loop's own copy, so it can be moved from; the elements of the braced
        // list are const.
        exports::Spreadsheet application(std::move(presenter));
        application.addWorkbook(exports::xl::xlWBATWorksheet).worksheet(1).range("A1", "A1").setValue({{"x"}});
        try {
            application.setVisible(true);
        } catch (const core::CommandError &error) {
            // There is no FAIL() in the try block: a presenter that didn't throw would leave the
            // list one message short, and the comparison below would fail.
            messages << error.message();
        }
        application.disconnect();
    }
    // The current folder and TMPDIR belong to the whole process, so both are put back before the
    // checks and before other tests run.
    QDir::setCurrent(current);
    qputenv("TMPDIR", previous);
    const QString expected = QStringLiteral("Не удаётся записать книгу во временную папку \"%1\": нет такого файла или папки")
                                 .arg(QDir::toNativeSeparators(missing));
    EXPECT_EQ(messages, QStringList({expected, expected}));
    // Hidden entries are listed too. An empty result also shows that the save to path() left
    // nothing behind, though that folder itself was usable.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A text no spreadsheet program can hold in a cell is refused with the reason, in the program's
// language, and nothing is written.
TEST_F(SpreadsheetFile, ACellTextTooLongForTheFormatIsRefusedWithItsReason)
{
    exports::Spreadsheet application(exports::saveWorkbookTo(path()));
    // The text is accepted here, outside the try block; the limit is applied when the workbook is
    // written. 40000 is well over 32767, and each of these letters is a single QChar.
    application.addWorkbook(exports::xl::xlWBATWorksheet).worksheet(1).range("A1", "A1").setValue({{QString(40000, u'я')}});
    try {
        application.setVisible(true);
        FAIL() << "a 40000-character cell was written";
    } catch (const core::CommandError &error) {
        // The message names the destination the user chose and not a temporary file.
        EXPECT_EQ(error.message(), QStringLiteral("Не удаётся записать книгу \"%1\": текст ячейки длиннее 32767 знаков")
                                       .arg(QDir::toNativeSeparators(path())));
    }
    application.disconnect();
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST(ProgIdRegisteredLookup, AsksForTheXlsxDefaultApplication)
{
    QStringList asked;
    // Makes a callback that notes the type it was asked about and gives a fixed answer. `answer`
    // is captured by value because the outer call has returned by the time the callback runs.
    auto lookup = [&](bool answer) {
        return [&asked, answer](const QString &mime) {
            asked << mime;
            return answer;
        };
    };
    EXPECT_TRUE(exports::ProgIdRegistered(QStringLiteral("Excel.Application"), lookup(true)));
    EXPECT_FALSE(exports::ProgIdRegistered(QStringLiteral("Excel.Application"), lookup(false)));
    EXPECT_TRUE(exports::ProgIdRegistered(QStringLiteral("excel.APPLICATION"), lookup(true))); // any letter case
    // Three lookups so far, each asking exactly once and for the same type, whatever the answer or
    // the letter case.
    EXPECT_EQ(asked, QStringList(3, QString::fromLatin1(exports::kXlsxMimeType)));
    asked.clear();
    // The callback would say yes, but a name other than Excel's is refused without asking it,
    // which the empty list confirms.
    EXPECT_FALSE(exports::ProgIdRegistered(QStringLiteral("Word.Application"), lookup(true)));
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
