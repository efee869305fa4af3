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

// Letter case never orders two texts, in a locale with a collation or without one (C), and the
// sort keys order them as the comparison does.
TEST(IgnoringCase, ComparisonAndSortKeysAgree)
{
    const QLocale before;
    for (const QLocale &locale : {QLocale(QLocale::C), QLocale(QLocale::Russian, QLocale::Russia)}) {
        QLocale::setDefault(locale);
        SCOPED_TRACE(locale.name().toStdString());
        const core::locale::CollatorIgnoringCase collator;
        const struct {
            const char *a, *b;
            int sign;
        } cases[] = {
            {"beatles", "BEATLES", 0}, {"Кино", "кИНО", 0}, {"abba", "Beatles", -1}, {"Zz", "aa", 1},
        };
        for (const auto &c : cases) {
            const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
            const auto sign = [](int value) { return (value > 0) - (value < 0); };
            EXPECT_EQ(sign(core::locale::compareIgnoringCase(a, b)), c.sign) << c.a << " " << c.b;
            EXPECT_EQ(sign(collator.sortKey(a).compare(collator.sortKey(b))), c.sign) << c.a << " " << c.b;
        }
    }
    QLocale::setDefault(before);
}

} // namespace
