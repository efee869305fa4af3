#include "core/Application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <langinfo.h>

// The test main sets the process up with the programs' own setup (core::setUpApplication), so
// what is checked here is what the window and the command-line tool get.

TEST(ApplicationSetup, TheCLibraryFormatsNumbersTheCWayInEveryLocale)
{
    // libxlsxwriter writes the workbook's XML with printf: "60.7109375", never "60,7109375".
    char text[32];
    std::snprintf(text, sizeof text, "%.7f", 60.7109375);
    EXPECT_STREQ(text, "60.7109375");
    EXPECT_EQ(std::strtod("12.5", nullptr), 12.5);
    // The rest of the environment's locale stays: its character set, and the user's numbers in
    // the lists.
    EXPECT_STREQ(::nl_langinfo(CODESET), "UTF-8");
    const QByteArray environment = qgetenv("LC_ALL");
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), environment.isEmpty() ? QByteArray("C") : environment);
    EXPECT_EQ(QLocale().decimalPoint(), environment.startsWith("ru_RU") ? QStringLiteral(",") : QStringLiteral("."));
}

TEST(ApplicationSetup, NamesTheProgramAndSpeaksRussianInQtsOwnTexts)
{
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Quelmoro"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(QUELMORO_VERSION));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}
