// The two templates that ship next to the executable.

#include "export/HtmlExport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

namespace {

class ShippedTemplate : public ::testing::TestWithParam<const char *> {
protected:
    QByteArray text = testsupport::readBytes(QStringLiteral(QUELMORO_SOURCE_DIR "/templates/") + GetParam());
};

} // namespace

TEST_P(ShippedTemplate, HoldsWhatThePageNeeds)
{
    ASSERT_FALSE(text.isEmpty());
    const QByteArray placeholder(exports::kPlaceholder);
    EXPECT_EQ(text.count(placeholder), 1);
    EXPECT_TRUE(text.contains("<meta charset=\"windows-1251\">"));
    EXPECT_TRUE(text.contains("function MarkRow(n)"));
    EXPECT_TRUE(text.contains(".artist"));
    EXPECT_TRUE(text.contains("<tbody>\r\n" + placeholder + "\r\n</tbody>"));
    // Windows-1251 with CR LF: no UTF-8 mark, no byte the code page leaves unassigned, no bare LF.
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(text.contains('\x98'));
    EXPECT_EQ(text.count("\r\n"), text.count('\n'));
    EXPECT_EQ(text.count("\r\n"), text.count('\r'));
    // Filled, it is the same page with the rows in the table body.
    const std::optional<QByteArray> page = exports::fillTemplate(text, "<tr id=\"tr0\">\r\n</td>\r\n");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains("<tbody>\r\n<tr id=\"tr0\">\r\n</td>\r\n\r\n</tbody>"));
}

INSTANTIATE_TEST_SUITE_P(Templates, ShippedTemplate, ::testing::Values("mp3blank.htm", "videoblank.htm"));
