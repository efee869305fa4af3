#include "core/Locale.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The separator follows the program's locale each time it changes, kept answer or not.
TEST(DecimalSeparator, FollowsTheLocaleWhenItChanges)
{
    const QLocale before;
    const struct {
        QLocale::Language language;
        QLocale::Territory territory;
        QChar separator;
    } cases[] = {
        {QLocale::Russian, QLocale::Russia, u','},
        {QLocale::C, QLocale::AnyTerritory, u'.'},
        {QLocale::German, QLocale::Germany, u','},
        {QLocale::English, QLocale::UnitedStates, u'.'},
        {QLocale::Russian, QLocale::Russia, u','},
    };
    for (const auto &c : cases) {
        QLocale::setDefault(QLocale(c.language, c.territory));
        EXPECT_EQ(core::locale::decimalSeparator(), c.separator) << QLocale().name().toStdString();
        EXPECT_EQ(core::locale::decimalSeparator(), c.separator) << QLocale().name().toStdString();
    }
    QLocale::setDefault(before);
    EXPECT_EQ(core::locale::decimalSeparator(), before.decimalPoint().front());
}

} // namespace
