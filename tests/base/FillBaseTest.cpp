/*
 * Runs fillFromBase on small lists and base files and checks the cells, the progress reported and
 * the way a run ends. A test adds rows, writes "key=value" lines to basePath, fills through the
 * fixture and reads the cells back by caption. List and observer belong to the fixture, so a test
 * with several cases has to clear the list between them, while events and pumps go on adding up.
 * Reading the base and filling the rows are two phases, and a stop has a different outcome in
 * each. The later tests set the fill against saveBase and against a plain linear search.
 */
#include "base/FillBase.h"
#include "base/SaveBase.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

using base::FillEnd;
using base::FillMode;
using base::Target;

namespace {

// Has to equal the text caption() puts between group and album. With another one no caption would
// split, and the rows would be looked up by an empty key.
const QString kSeparator = QStringLiteral("  \\  ");

// Records what a run reports and can ask to stop at a chosen pump.
class RecordingObserver : public core::ProgressObserver {
public:
    QStringList events;
    int pumps = 0;
    // The count of pumps never gets to -1, so a run goes to its end unless a test sets this.
    int stopAtPump = -1;

    void setMaximum(int maximum) override { events << QStringLiteral("max %1").arg(maximum); }
    void setPosition(int position) override { events << QStringLiteral("pos %1").arg(position); }
    void setStatus(const QString &text) override { events << text; }
    void processEvents() override
    {
        events << QStringLiteral("pump");
        ++pumps;
    }
    // Equal, not "at least": the answer is true only from the chosen pump until the next one. A
    // run therefore has to ask after each pump; one that skipped the question at that pump would
    // go on to its end.
    bool stopRequested() const override { return pumps == stopAtPump; }
};

class FillBaseTest : public RussianLocale {
protected:
    QTemporaryDir dir;
    // Uses dir, so it must stay declared after it: members are initialised in the order of their
    // declaration. No file exists here until a test writes one, which the missing base test relies
    // on.
    QString basePath = dir.filePath("genrebd.txt");
    core::RowListModel list{core::RowListModel::musicColumns(), true};
    RecordingObserver observer;

    void add(const QVector<core::MusicRow> &rows)
    {
        for (const core::MusicRow &row : rows)
            list.addRow(row);
    }
    FillEnd fill(FillMode mode, Target target = Target::Genre)
    {
        return base::fillFromBase(list, basePath, target, mode, kSeparator, observer);
    }
    // The cell of the row with that caption.
    QString cellOf(const QString &name, Target target = Target::Genre) const
    {
        // Searches by caption because the list may hold rows in another order than they were
        // added. The comparison heeds case and the first match wins, so the rows of a case need
        // captions that differ, if only in case or album. The base:: prefix is needed: plain
        // cellOf would name this method, not the function that turns a target into its column.
        for (const core::MusicRow &row : list.rows())
            if (row.name == name)
                return row.cell(base::cellOf(target));
        // ADD_FAILURE and not FAIL: FAIL returns without a value, which a method returning a
        // QString does not allow.
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
    QVector<core::MusicRow> rows() const { return list.rows(); }
};

struct Expect {
    QString name;
    const char *cell;
};

// One case of the rules table. The base is the raw content of the file, so line ends and code page
// bytes stand in it as they are read. Only rows named in expected are checked.
struct FillCase {
    const char *what;
    QByteArray base;
    FillMode mode;
    QVector<core::MusicRow> rows;
    QVector<Expect> expected;
};

} // namespace

TEST_F(FillBaseTest, LookupAndWriteRules)
{
    // Each line splits at its first "=" with the blanks kept. "The Beatles = Rock" gives a key of
    // 12 characters, the last a blank, and the value " Rock"; so only the group written with that
    // blank matches. A line without "=" has an empty key and is all value, which is why "no
    // equals" fills the loose folder and, standing first, beats "=Folk".
    const FillCase cases[] = {
        {"any capitalisation of the group matches",
         "the beatles=Rock\r\n",
         FillMode::UnfilledOnly,
         {musicRow(caption("The Beatles"), "-"), musicRow(caption("THE BEATLES", "B"), "-"),
          musicRow(caption("the beatles", "C"), "-")},
         {{caption("The Beatles"), "Rock"}, {caption("THE BEATLES", "B"), "Rock"}, {caption("the beatles", "C"), "Rock"}}},
        {"keys and values are not trimmed",
         "The Beatles = Rock\r\n",
         FillMode::AllRows,
         {musicRow(caption("The Beatles"), "-"), musicRow(caption("The Beatles "), "-")},
         {{caption("The Beatles"), "-"}, {caption("The Beatles "), " Rock"}}},
        {"unfilled only takes exactly \"-\"",
         "g=Rock\r\n",
         FillMode::UnfilledOnly,
         {musicRow(caption("g", "1"), "-"), musicRow(caption("g", "2"), ""), musicRow(caption("g", "3"), "Jazz"),
          musicRow(caption("g", "4"), "--"), musicRow(caption("g", "5"), " -")},
         {{caption("g", "1"), "Rock"}, {caption("g", "2"), ""}, {caption("g", "3"), "Jazz"},
          {caption("g", "4"), "--"}, {caption("g", "5"), " -"}}},
        {"all rows: found groups overwrite, others keep their cell",
         "g=Rock\r\n",
         FillMode::AllRows,
         {musicRow(caption("g"), "Jazz"), musicRow(caption("other"), "Jazz"), musicRow(caption("none"), "-")},
         {{caption("g"), "Rock"}, {caption("other"), "Jazz"}, {caption("none"), "-"}}},
        {"the first of two lines for one key wins",
         "beatles=Pop\r\nbeatles=Rock\r\n",
         FillMode::AllRows,
         {musicRow(caption("Beatles"), "Jazz")},
         {{caption("Beatles"), "Pop"}}},
        {"a value \"-\" counts as not found, even before another value",
         "beatles=-\r\nbeatles=Rock\r\n",
         FillMode::AllRows,
         {musicRow(caption("Beatles"), "Jazz"), musicRow(caption("Beatles", "B"), "-")},
         {{caption("Beatles"), "Jazz"}, {caption("Beatles", "B"), "-"}}},
        {"an empty value empties the cell",
         "beatles=\r\n",
         FillMode::AllRows,
         {musicRow(caption("Beatles"), "Jazz")},
         {{caption("Beatles"), ""}}},
        {"a caption without separator matches only an empty key",
         "no equals\r\n=Folk\r\n",
         FillMode::AllRows,
         {musicRow("Loose folder", "Jazz"), musicRow(caption("no equals"), "Jazz")},
         {{"Loose folder", "no equals"}, {caption("no equals"), "Jazz"}}},
        {"an empty line is a pair with empty key and value",
         "\r\n=Folk\r\n",
         FillMode::AllRows,
         {musicRow("Loose folder", "Jazz")},
         {{"Loose folder", ""}}},
        {"Cyrillic keys match any case and the value is decoded",
         cp("кино=Рок\r\nалиса=Русский рок\r\n"),
         FillMode::UnfilledOnly,
         {musicRow(caption("КИНО"), "-"), musicRow(caption("Алиса"), "-")},
         {{caption("КИНО"), "Рок"}, {caption("Алиса"), "Русский рок"}}},
        {"a group with \"=\" splits at its first \"=\" and never matches itself",
         "ac=dc=Hard Rock\r\nac=Pop\r\n",
         FillMode::AllRows,
         {musicRow(caption("AC=DC"), "Jazz"), musicRow(caption("AC"), "Jazz")},
         {{caption("AC=DC"), "Jazz"}, {caption("AC"), "dc=Hard Rock"}}},
        {"lines end at CR, LF or CR LF",
         "a=1\rb=2\nc=3",
         FillMode::AllRows,
         {musicRow(caption("a"), "-"), musicRow(caption("b"), "-"), musicRow(caption("c"), "-")},
         {{caption("a"), "1"}, {caption("b"), "2"}, {caption("c"), "3"}}},
        {"an empty base changes nothing",
         "",
         FillMode::AllRows,
         {musicRow(caption("a"), "-"), musicRow(caption("b"), "Rock")},
         {{caption("a"), "-"}, {caption("b"), "Rock"}}},
    };
    for (const FillCase &c : cases) {
        // The fixture lasts for the whole test, so rows of the case before would stay, and cellOf
        // could find one of them first: several cases use the same captions.
        list.clear();
        add(c.rows);
        testsupport::writeBytes(basePath, c.base);
        EXPECT_EQ(fill(c.mode), FillEnd::Finished) << c.what;
        for (const Expect &e : c.expected)
            EXPECT_EQ(cellOf(e.name), QString::fromUtf8(e.cell)) << c.what << ": " << e.name.toStdString();
    }
}

// The count the dialog reports is of the cells written: not of the rows, the lines, or the groups found.
TEST_F(FillBaseTest, CountsTheCellsWritten)
{
    testsupport::writeBytes(basePath, "g=Rock\r\nh=-\r\n");
    // The base finds "g" and gives "-" for "h", which counts as not found. Unfilled only writes
    // the first "g" row, so 1; all rows also overwrites the "Jazz" of the second, so 2. The rows
    // of "h" and "other" add nothing in either mode.
    const struct {
        FillMode mode;
        int filled;
    } cases[] = {{FillMode::UnfilledOnly, 1}, {FillMode::AllRows, 2}};
    for (const auto &c : cases) {
        list.clear();
        add({musicRow(caption("g"), "-"), musicRow(caption("g", "B"), "Jazz"), musicRow(caption("h"), "-"),
             musicRow(caption("other"), "-")});
        // Starts at a value no run can report, so a run that leaves the count unset fails too.
        int filled = -1;
        EXPECT_EQ(base::fillFromBase(list, basePath, Target::Genre, c.mode, kSeparator, observer, &filled),
                  FillEnd::Finished);
        EXPECT_EQ(filled, c.filled);
    }
}

TEST_F(FillBaseTest, ListSortedByTheFilledColumnStaysSorted)
{
    add({musicRow(caption("Aria"), "-", "-"), musicRow(caption("Beatles"), "Rock", "-"),
         musicRow(caption("Cure"), "-", "-")});
    // Column 0 is the caption, so the style, third of the cells, is column 3.
    list.sortBy(3); // "Стиль"
    testsupport::writeBytes(basePath, cp("aria=Metal\r\ncure=Alternative\r\n"));
    EXPECT_EQ(fill(FillMode::UnfilledOnly), FillEnd::Finished);
    QStringList names;
    for (const core::MusicRow &row : rows())
        names << row.name;
    // The order follows the new styles: Alternative, Metal, Rock. The rows were added as Aria,
    // Beatles, Cure, so the fill has to put rows in order again after it changes the cells they
    // are sorted by.
    EXPECT_EQ(names, (QStringList{caption("Cure"), caption("Aria"), caption("Beatles")}));
    // A row added afterwards lands at its place among the filled ones.
    list.addRow(musicRow(caption("Doors"), "Psychedelic", "-"));
    EXPECT_EQ(list.row(2).name, caption("Doors")); // Psychedelic before Rock
    // The list now reads Alternative, Metal, Psychedelic, Rock. The new row goes in at 2 and moves
    // Psychedelic to 3.
    list.addRow(musicRow(caption("Enya"), "New Age", "-"));
    EXPECT_EQ(list.row(2).name, caption("Enya")); // New Age before Psychedelic
}

TEST_F(FillBaseTest, CountryTargetWritesOnlyTheCountryCell)
{
    add({musicRow(caption("Кино"), "-", "-")});
    testsupport::writeBytes(basePath, cp("кино=СССР\r\n"));
    EXPECT_EQ(fill(FillMode::UnfilledOnly, Target::Country), FillEnd::Finished);
    // Comparing all five cells shows that the style, still "-" and so open to an unfilled only
    // run, was not written as well.
    EXPECT_EQ(rows().front().cells, (QStringList{"100", "192", "-", "СССР", "-"}));
}

TEST_F(FillBaseTest, ShortRowsAreExtendedInAllRowsModeAndLeftAloneOtherwise)
{
    // A row with only its first cell: style would be cell 2 and country cell 3, counted from 0.
    add({{caption("g"), {"12"}}});
    testsupport::writeBytes(basePath, "g=Rock\r\n");
    fill(FillMode::UnfilledOnly);
    // A missing cell is not "-", so unfilled only passes the row by and does not lengthen it.
    EXPECT_EQ(rows().front().cells, QStringList{"12"});
    fill(FillMode::AllRows, Target::Country);
    // Writing cell 3 fills the gap at 1 and 2 with empty texts. The row ends at the cell written
    // and is not brought to the usual five.
    EXPECT_EQ(rows().front().cells, (QStringList{"12", "", "", "Rock"}));
}

TEST_F(FillBaseTest, ReportsEveryLineAndRowAndPumpsAfterEach)
{
    add({musicRow(caption("a"), "-"), musicRow(caption("b"), "-")});
    testsupport::writeBytes(basePath, "a=1\r\nb=2\r\nc=3\r\n");
    EXPECT_EQ(fill(FillMode::UnfilledOnly), FillEnd::Finished);
    // One position and one pump for each line, then for each row: 3 + 2 pumps. The position goes
    // back to 0 between the phases, before the maximum changes from lines to rows.
    EXPECT_EQ(observer.events, (QStringList{"Чтение базы...", "max 3", "pos 1", "pump", "pos 2", "pump", "pos 3", "pump",
                                            "pos 0", "Заполнение жанров...", "max 2", "pos 1", "pump", "pos 2", "pump",
                                            "ОК"}));
}

TEST_F(FillBaseTest, CountriesShowTheSameTextAndAnEmptyListEndsAtOnce)
{
    testsupport::writeBytes(basePath, "a=1\r\n");
    EXPECT_EQ(fill(FillMode::AllRows, Target::Country), FillEnd::Finished);
    // Without rows the second phase gives its text, a maximum of 0 and the closing text, with no
    // position and no pump. The base is still read through first.
    EXPECT_EQ(observer.events,
              (QStringList{"Чтение базы...", "max 1", "pos 1", "pump", "pos 0", "Заполнение жанров...", "max 0", "ОК"}));
}

TEST_F(FillBaseTest, StopWhileReadingChangesNoCell)
{
    add({musicRow(caption("a"), "-"), musicRow(caption("b"), "-")});
    testsupport::writeBytes(basePath, "a=1\r\nb=2\r\nc=3\r\n");
    // Stops after the second of three lines.
    observer.stopAtPump = 2;
    EXPECT_EQ(fill(FillMode::AllRows), FillEnd::StoppedWhileReading);
    // The line for "a" had been read by then, yet its cell is untouched: filling starts only once
    // the whole base is in.
    EXPECT_EQ(cellOf(caption("a")), "-");
    EXPECT_EQ(cellOf(caption("b")), "-");
    // The position is set back to 0 even so, but neither the fill text nor the closing "ОК"
    // appears.
    EXPECT_EQ(observer.events, (QStringList{"Чтение базы...", "max 3", "pos 1", "pump", "pos 2", "pump", "pos 0"}));
}

TEST_F(FillBaseTest, StopWhileFillingKeepsTheCellsWritten)
{
    add({musicRow(caption("a"), "-"), musicRow(caption("b"), "-"), musicRow(caption("c"), "-")});
    testsupport::writeBytes(basePath, "a=1\r\nb=2\r\nc=3\r\n");
    // Pumps are counted through both phases, so a stop in the second one has to add the number of
    // lines to the row wanted.
    observer.stopAtPump = 3 + 2; // three lines, then the second row
    // A stop among the rows still ends as Finished; the return value tells only a stop during
    // reading apart. The row at which the stop is seen has already been written.
    EXPECT_EQ(fill(FillMode::UnfilledOnly), FillEnd::Finished);
    EXPECT_EQ(cellOf(caption("a")), "1");
    EXPECT_EQ(cellOf(caption("b")), "2");
    EXPECT_EQ(cellOf(caption("c")), "-");
    EXPECT_EQ(observer.events.last(), "ОК");
}

TEST_F(FillBaseTest, MissingBaseThrowsNamingItAndChangesNothing)
{
    add({musicRow(caption("a"), "-")});
    // A try block in place of EXPECT_THROW, because the message has to be looked at too.
    try {
        fill(FillMode::AllRows);
        FAIL() << "no error";
    } catch (const core::CommandError &error) {
        EXPECT_TRUE(error.message().contains(basePath)) << error.message().toStdString();
    }
    EXPECT_EQ(cellOf(caption("a")), "-");
    // The status is set before the base is read, so it is reported even when reading fails. No
    // maximum follows, as the number of lines is not known yet.
    EXPECT_EQ(observer.events, QStringList{"Чтение базы..."});
}

TEST_F(FillBaseTest, SavedBaseFillsItsGroupsBackWithTheFirstSortedValue)
{
    // "VA" is a compilation and "Loose" has only "-" cells, so neither gets a line in a base.
    const QVector<core::MusicRow> original{
        musicRow(caption("The Beatles"), "Rock", "UK"), musicRow(caption("The Beatles", "Help"), "Pop", "UK"),
        musicRow(caption("Кино"), "Рок", "СССР"),       musicRow(caption("VA"), "Pop", "Various"),
        musicRow(caption("Loose"), "-", "-"),
    };
    const QString genrePath = base::saveBase(original, Target::Genre, kSeparator, dir.filePath("genrebd"));
    const QString countryPath = base::saveBase(original, Target::Country, kSeparator, dir.filePath("countrybd"));
    // Stops the test if it fails, since fill() reads basePath and would look for a file that is
    // not there. The name given to saveBase had no extension; ".txt" is added to it.
    ASSERT_EQ(genrePath, basePath);

    // Other spellings of the groups, with emptied cells.
    add({musicRow(caption("Beatles, The"), "-", "-"), musicRow(caption("BEATLES"), "-", "-"),
         musicRow(caption("кино"), "-", "-"), musicRow(caption("VA"), "-", "-")});
    fill(FillMode::UnfilledOnly, Target::Genre);
    EXPECT_EQ(base::fillFromBase(list, countryPath, Target::Country, FillMode::UnfilledOnly, kSeparator, observer),
              FillEnd::Finished);
    // The group was saved with Rock and with Pop. Lines are sorted, so Pop comes before Rock under
    // each of the keys "the beatles", "beatles" and "beatles, the", and the first line wins for
    // any of these spellings.
    EXPECT_EQ(cellOf(caption("Beatles, The")), "Pop");
    EXPECT_EQ(cellOf(caption("BEATLES")), "Pop");
    EXPECT_EQ(cellOf(caption("кино")), "Рок");
    // Compilations are not saved, so there is nothing to find and the cell stays unfilled.
    EXPECT_EQ(cellOf(caption("VA")), "-");
    EXPECT_EQ(cellOf(caption("Beatles, The"), Target::Country), "UK");
    EXPECT_EQ(cellOf(caption("кино"), Target::Country), "СССР");
    EXPECT_EQ(cellOf(caption("VA"), Target::Country), "-");
}

TEST_F(FillBaseTest, IndexGivesTheFirstMatchOfALinearScan)
{
    // Many repeated keys, some "-" and empty values, in a scrambled order.
    QByteArray content;
    QList<base::Entry> entries;
    for (int i = 0; i < 3000; ++i) {
        // 7919 and 311 share no factor, so each run of 311 lines holds every key once, in a
        // scrambled order. 3000 lines repeat each key 9 or 10 times.
        const int key = (i * 7919) % 311;
        const int kind = (i * 104729) % 7;
        const QByteArray value = kind == 0 ? "-" : kind == 1 ? "" : "v" + QByteArray::number(i);
        const QByteArray line = "G" + QByteArray::number(key) + "=" + value;
        content += line + "\r\n";
        // The expectation is built from parseLine and groupKey, so what this test checks is the
        // choice among the lines and not the splitting of them.
        entries.append(base::parseLine(line));
    }
    testsupport::writeBytes(basePath, content);
    // The base holds G0 to G310, so g311 to g319 are groups without any line. The small "g" makes
    // the lookup ignore case as well.
    for (int key = 0; key < 320; ++key)
        add({musicRow(caption(QStringLiteral("g%1").arg(key)), "old")});
    fill(FillMode::AllRows);

    int checked = 0;
    for (const core::MusicRow &row : list.rows()) {
        const QByteArray key = base::groupKey(row.name, kSeparator);
        QString expected = "old";
        // The search ends at the first line with the key, whatever its value. Going on after a "-"
        // would expect a later value and break the rule the index has to keep.
        for (const base::Entry &entry : entries)
            if (entry.key == key) {
                if (entry.value != "-")
                    expected = core::fromCp1251(entry.value);
                break;
            }
        EXPECT_EQ(row.cell(core::cells::Style), expected) << row.name.toStdString();
        checked += expected != "old";
    }
    // Guards against a run in which nothing matches and both sides agree on "old". The first 311
    // lines hold the first match of each key, and 45 of them are "-", which leaves 266 rows
    // changed; empty values count among these.
    EXPECT_GT(checked, 250);
}

TEST_F(FillBaseTest, GroupsTheCodePageCannotHoldMatchNothing)
{
    // "????" is what such a group's key would have been; a base may hold it from elsewhere.
    add({musicRow(caption("東京事変"), "-"), musicRow(caption("少女時代"), "-"),
         musicRow(caption(QStringLiteral("Мумии\u0306 Тролль")), "-"), musicRow(caption("????"), "-")});
    testsupport::writeBytes(basePath, "\?\?\?\?=J-Rock\r\n" + cp("мумий тролль=Рок\r\n"));
    EXPECT_EQ(fill(FillMode::AllRows), FillEnd::Finished);
    EXPECT_EQ(cellOf(caption("東京事変")), "-");
    EXPECT_EQ(cellOf(caption("少女時代")), "-");
    // The letter и followed by U+0306 is the decomposed form of й. Composed, the group has a key
    // in the code page and finds its line.
    EXPECT_EQ(cellOf(caption(QStringLiteral("Мумии\u0306 Тролль"))), "Рок");
    EXPECT_EQ(cellOf(caption("\?\?\?\?")), "J-Rock"); // a group really named so
}
