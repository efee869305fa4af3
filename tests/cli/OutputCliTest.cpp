#include "cli/Output.h"

#include "core/RowListModel.h"

#include <gtest/gtest.h>

namespace {

// The bytes the row must give: each text's UTF-8, as QString::toUtf8 makes it.
TEST(RowLine, EveryTextAsItsUtf8)
{
    const QString cyrillic = QStringLiteral("Кино  \\  Группа крови");
    const QString beyondBmp = QString::fromUtf8("\xF0\x9F\x8E\xB5 Ёж"); // a pair of surrogates
    const QString control = QStringLiteral("a\tb\"c\x01");
    const core::ListRow row{cyrillic, {QStringLiteral("15,0"), beyondBmp, control, QString(), QStringLiteral("-")}};

    const QByteArray text = cli::rowLine(row, false);
    EXPECT_EQ(text, cyrillic.toUtf8() + "\t15,0\t" + beyondBmp.toUtf8() + "\t" + control.toUtf8() + "\t\t-\n");

    const QByteArray json = cli::rowLine(row, true);
    // The cells as they are, then the same values under names (the bitrate cell's first word
    // standing for the format).
    EXPECT_EQ(json, "{\"name\": \"" + cyrillic.toUtf8().replace("\\", "\\\\") + "\", \"cells\": [\"15,0\", \"" +
                        beyondBmp.toUtf8() + "\", \"a\\tb\\\"c\\u0001\", \"\", \"-\"], \"size_mb\": 15.0, \"format\": \"" +
                        beyondBmp.left(2).toUtf8() + "\", \"bitrate\": null, \"genre\": \"a\\tb\\\"c\\u0001\", "
                        "\"country\": null, \"year\": null}\n");

    const core::ListRow plain{QStringLiteral("G  \\  A"), {}};
    EXPECT_EQ(cli::rowLine(plain, false), "G  \\  A\n");
    EXPECT_EQ(cli::rowLine(plain, true), "{\"name\": \"G  \\\\  A\", \"cells\": [], \"size_mb\": null, "
                                         "\"format\": null, \"bitrate\": null, \"genre\": null, \"country\": null, "
                                         "\"year\": null}\n");
}

} // namespace
