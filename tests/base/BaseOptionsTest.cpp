/*
 * Checks how command line arguments become the fields of AfterScanSteps, and which values are
 * refused. Both tests feed whole argument lists through parse, so recognising an option and
 * reading its value are tested together, and an error comes back as text.
 */
#include "cli/BaseOptions.h"

#include <gtest/gtest.h>

using base::FillMode;

namespace {

// Reads every argument as a base option, as the scan command's option loop does.
bool parse(const QStringList &arguments, base::AfterScanSteps &steps, QString &error)
{
    for (int i = 0; i < arguments.size(); ++i) {
        if (!isBaseOption(arguments[i])) {
            error = "not a base option: " + arguments[i];
            return false;
        }
        // The call must move i onto the value it takes: the loop adds only one, so "unfilled"
        // would otherwise be met next and refused as no base option.
        if (!takeBaseOption(arguments, i, steps, error))
            return false;
    }
    return true;
}

} // namespace

TEST(BaseOptions, ValuesGoToTheirSteps)
{
    base::AfterScanSteps steps;
    QString error;
    ASSERT_TRUE(parse({"--fill-genre", "unfilled", "--fill-country", "all", "--genre-base", "g.txt", "--country-base",
                       "c.txt", "--save-genre-base", "out/g", "--save-country-base", "./--c"},
                      steps, error))
        << error.toStdString();
    EXPECT_EQ(steps.fillGenre, FillMode::UnfilledOnly);
    EXPECT_EQ(steps.fillCountry, FillMode::AllRows);
    EXPECT_EQ(steps.genreBase, "g.txt");
    EXPECT_EQ(steps.countryBase, "c.txt");
    EXPECT_EQ(steps.saveGenreBase, "out/g");
    EXPECT_EQ(steps.saveCountryBase, "./--c");
    EXPECT_TRUE(steps.any());
    EXPECT_FALSE(base::AfterScanSteps().any());
}

TEST(BaseOptions, BadValuesAreRefusedWithTheOptionNamed)
{
    // An option is not taken as the value of the one before it: the last case names
    // --save-genre-base.
    const struct {
        QStringList arguments;
        const char *option;
    } cases[] = {
        {{"--fill-genre"}, "--fill-genre"},
        {{"--fill-genre", "ALL"}, "--fill-genre"},
        {{"--fill-country", "empty"}, "--fill-country"},
        {{"--genre-base", ""}, "--genre-base"},
        {{"--save-country-base"}, "--save-country-base"},
        {{"--save-genre-base", "--fill-genre", "all"}, "--save-genre-base"},
    };
    for (const auto &c : cases) {
        base::AfterScanSteps steps;
        QString error;
        EXPECT_FALSE(parse(c.arguments, steps, error)) << c.arguments.join(' ').toStdString();
        // The start of the text matters: parse's own "not a base option" message would fail here.
        EXPECT_TRUE(error.startsWith(c.option)) << error.toStdString();
    }
    EXPECT_FALSE(isBaseOption("--fill"));
    EXPECT_FALSE(isBaseOption("--settings"));
}
