/*
 * Runs base::runAfterScan over small row lists and checks the filled cells, the saved base files
 * and the returned status lines. Fills come before saves, and a base without a path of its own is
 * looked for in the program's folder. The fixture keeps that folder apart from the one for chosen
 * files, so a test shows which of the two was used.
 */
#include "base/AfterScan.h"
#include "core/Errors.h"
#include "tests/base/BaseTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using base::AfterScanSteps;
using base::FillMode;
using base::Target;

namespace {

const QString kSeparator = QStringLiteral("  \\  ");

class AfterScanTest : public RussianLocale {
protected:
    QTemporaryDir programFolder;
    QTemporaryDir elsewhere;
    core::RowListModel list{core::RowListModel::musicColumns(), true};

    // Works on the fixture's list in place, so a second call in the same test sees the cells left
    // by the first.
    QStringList run(const AfterScanSteps &steps)
    {
        return base::runAfterScan(list, steps, kSeparator, programFolder.path());
    }
};

} // namespace

TEST_F(AfterScanTest, FillsComeBeforeTheSavesAndDefaultBasesAreTheProgramsOnes)
{
    list.addRow(musicRow(caption("Beatles"), "-", "-"));
    list.addRow(musicRow(caption("Кино"), "Рок", "-"));
    // No genreBase is set below, so the base has to lie here under its default name to be found.
    testsupport::writeBytes(base::pathIn(programFolder.path(), Target::Genre), "beatles=Rock\r\n");
    const QString countries = elsewhere.filePath("my countries.txt");
    testsupport::writeBytes(countries, "beatles=UK\r\n" + cp("кино=СССР\r\n"));

    AfterScanSteps steps;
    steps.fillGenre = FillMode::UnfilledOnly;
    steps.fillCountry = FillMode::AllRows;
    steps.countryBase = countries;
    // Given without an extension: the file is written as genres.txt, and the status line must name
    // that final path.
    steps.saveGenreBase = elsewhere.filePath("genres");
    steps.saveCountryBase = elsewhere.filePath("countries.txt");
    const QStringList statuses = run(steps);

    EXPECT_EQ(list.row(0).cells, (QStringList{"100", "192", "Rock", "UK", "-"}));
    EXPECT_EQ(list.row(1).cells, (QStringList{"100", "192", "Рок", "СССР", "-"}));
    // The saved bases hold the filled cells (the Russian collation puts Cyrillic first).
    EXPECT_EQ(testsupport::readBytes(elsewhere.filePath("genres.txt")), cp("кино=Рок\r\n") + "beatles=Rock\r\n");
    EXPECT_EQ(testsupport::readBytes(elsewhere.filePath("countries.txt")), cp("кино=СССР\r\n") + "beatles=UK\r\n");
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("База сохранена в \"%1\"").arg(elsewhere.filePath("genres.txt")),
                                     QStringLiteral("База сохранена в \"%1\"").arg(elsewhere.filePath("countries.txt"))}));
}

TEST_F(AfterScanTest, NoStepsChangeNothingAndAnEmptyListIsNotSaved)
{
    list.addRow(musicRow(caption("Beatles"), "-", "-"));
    EXPECT_TRUE(run({}).isEmpty());
    EXPECT_EQ(list.row(0).cell(core::cells::Style), "-");

    list.clear();
    AfterScanSteps steps;
    steps.saveGenreBase = elsewhere.filePath("genrebd");
    // An empty list gives neither a file nor a status line, so an existing base is not replaced by
    // an empty one.
    EXPECT_TRUE(run(steps).isEmpty());
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("genrebd.txt")));
}

TEST_F(AfterScanTest, MissingBaseFailsNamingItAfterTheEarlierSteps)
{
    list.addRow(musicRow(caption("Beatles"), "-", "-"));
    testsupport::writeBytes(base::pathIn(programFolder.path(), Target::Genre), "beatles=Rock\r\n");
    AfterScanSteps steps;
    steps.fillGenre = FillMode::AllRows;
    // This step fails after the genre fill and before the save. The filled genres stay in the
    // list, and no genre base is written.
    steps.fillCountry = FillMode::AllRows; // no countrybd.txt in the program's folder
    steps.saveGenreBase = elsewhere.filePath("genrebd");
    try {
        run(steps);
        FAIL() << "no error";
    } catch (const core::CommandError &error) {
        EXPECT_TRUE(error.message().contains(base::pathIn(programFolder.path(), Target::Country)))
            << error.message().toStdString();
    }
    EXPECT_EQ(list.row(0).cell(core::cells::Style), "Rock");
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("genrebd.txt")));
}
