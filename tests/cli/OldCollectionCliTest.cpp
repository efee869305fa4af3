// A collection as old disks and old taggers leave it (tests/support/OldCollection.h) through
// quelmoro-cli scan: its rows, the three lists and the bases.

#include "core/Codepage.h"
#include "tests/export/SpreadsheetReadBack.h"
#include "tests/support/CliRun.h"
#include "tests/support/Files.h"
#include "tests/support/OldCollection.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;
using testsupport::runCli;

QStringList fileLines(const QString &path)
{
    return core::fromCp1251(testsupport::readBytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

// The list's rows without the name of a cell, as the tool prints them.
QStringList names(const QStringList &rows)
{
    QStringList result;
    for (const QString &row : rows)
        result << row.section(u'\t', 0, 0);
    return result;
}

} // namespace

TEST(OldCollection, RowsListsAndBasesReadTheNamesAsTheCodePageAndTheOldTags)
{
    testsupport::Tree tree;
    ASSERT_TRUE(testsupport::makeOldCollection(tree));
    const QString root = QString::fromStdString(tree.root().native());
    QTemporaryDir work;
    for (const QString &locale : {QStringLiteral("ru_RU.UTF-8"), QStringLiteral("C.UTF-8")}) {
        SCOPED_TRACE(locale.toStdString());
        const QString size = locale.startsWith("ru") ? "12,0" : "12.0";
        const QString out = work.filePath(locale);
        QDir().mkpath(out);
        const CliRun run = runCli({"scan", "--year", "--settings", testsupport::settingsFile(out + "/set.ini"), "--txt", out + "/list.txt",
                                   "--html", out + "/list.htm", "--xlsx", out + "/list.xlsx", "--save-genre-base",
                                   out + "/genres", "--save-country-base", out + "/countries", root},
                                  locale);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList rows = run.text().split('\n', Qt::SkipEmptyParts);
        const QStringList expected = testsupport::oldCollectionRows(size);
        EXPECT_EQ(rows, expected);

        // Bases: the groups in Windows-1251 bytes are keys like any other.
        EXPECT_EQ(sorted(fileLines(out + "/genres.txt")), sorted({"aria=Rock", "ддт=Rock", "кино=Rock"}));
        EXPECT_EQ(sorted(fileLines(out + "/countries.txt")), sorted({"aria=Russia", "ддт=Russia", "кино=Russia"}));

        // The text list and the page: the letters, no "?".
        const QStringList text = fileLines(out + "/list.txt");
        for (const char *start : {"Кино  \\  Группа крови (1988)", "ДДТ  \\  Актриса весна (1988)", "Кино  \\  Без тегов"})
            EXPECT_TRUE(std::any_of(text.begin(), text.end(), [&](const QString &l) { return l.startsWith(QString::fromUtf8(start)); }))
                << start << "\n" << text.join('\n').toStdString();
        EXPECT_FALSE(text.join('\n').contains('?'));
        const QByteArray page = testsupport::readBytes(out + "/list.htm");
        for (const char *cell : {"<b>Кино</b>  \\  Группа крови (1988)</td>", "<b>ДДТ</b>  \\  Актриса весна (1988)</td>",
                                 "<b>Кино</b>  \\  Звезда по имени Солнце (1988)</td>"})
            EXPECT_TRUE(page.contains(core::toCp1251(QString::fromUtf8(cell)))) << cell;
        EXPECT_FALSE(page.contains("&#65533;") || page.contains("?  \\"));

        // The workbook: name (with the year), bitrate, size, style, country from row 3 on.
        const SheetReadBack sheet = readOnlySheet(out + "/list.xlsx");
        const QStringList listed = names(expected);
        for (int i = 0; i < listed.size(); ++i) {
            const QString row = QString::number(i + 3);
            const bool tagged = !listed[i].endsWith(QStringLiteral("Без тегов"));
            EXPECT_EQ(sheet.text("A" + row), listed[i] + (tagged ? QStringLiteral(" (1988)") : QString())) << i;
            EXPECT_EQ(sheet.text("D" + row), tagged ? QStringLiteral("Rock") : QStringLiteral("-")) << i;
            EXPECT_EQ(sheet.text("E" + row), tagged ? QStringLiteral("Russia") : QStringLiteral("-")) << i;
        }

        // Filling from the bases finds the group of Windows-1251 bytes: the album without tags
        // gets the style and country of the others.
        const CliRun filled = runCli({"scan", "--settings", testsupport::settingsFile(out + "/set.ini"), "--fill-genre", "unfilled", "--genre-base",
                                      out + "/genres.txt", "--fill-country", "unfilled", "--country-base",
                                      out + "/countries.txt", root},
                                     locale);
        ASSERT_EQ(filled.exitCode, 0) << filled.err.toStdString();
        EXPECT_TRUE(filled.text().split('\n').contains("Кино  \\  Без тегов\t12\t-\tRock\tRussia\t-"))
            << filled.text().toStdString();
    }
}

TEST(OldCollection, JsonNamesAreUtf8)
{
    testsupport::Tree tree;
    tree.file(testsupport::oldcollection::kKino + "/" + testsupport::oldcollection::kGruppaKrovi + "/pad.bin",
              12 * testsupport::kMB);
    const CliRun run = runCli({"scan", "--json", "--settings",
                               testsupport::settingsFile(QString::fromStdString(tree.path("set.ini").native())),
                               QString::fromStdString(tree.root().native())});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("{\"name\": \"Кино  \\\\  Группа крови\"").toUtf8())) << run.out.toStdString();
}

// A root or a file named in the code page, given on the command line as its bytes (as a shell
// completes it): it is opened, and shown as the list shows such names.
TEST(OldCollection, ArgumentsNamedInTheCodePageAreOpened)
{
    using testsupport::oldcollection::kKino;
    testsupport::Tree tree;
    tree.file(kKino + "/Group/Album/pad.bin", 12 * testsupport::kMB);
    // Made under a name the encoder can take, then moved.
    ASSERT_TRUE(testsupport::makeMp3(tree.path("01.mp3"), {.genre = QStringLiteral("Rock")}));
    std::filesystem::rename(tree.path("01.mp3"), tree.path(kKino + "/Group/Album/01.mp3"));
    tree.file("set.ini", 0);
    const QString root = QString::fromStdString(tree.root().native());
    // QProcess passes arguments as UTF-8; the shell puts the name's own bytes (CA E8 ED EE) in.
    const auto withRawName = [&](const QString &command) {
        return [&, command](QProcess &process) {
            process.setProgram(QStringLiteral("/bin/sh"));
            process.setArguments({QStringLiteral("-c"),
                                  QStringLiteral("kino=$(printf '\\312\\350\\355\\356'); exec \"$0\" ") + command,
                                  testsupport::cliProgram(), root});
        };
    };

    const CliRun scan = runCli({}, QStringLiteral("ru_RU.UTF-8"),
                               withRawName(QStringLiteral("scan --settings \"$1/set.ini\" \"$1/$kino\"")));
    ASSERT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_TRUE(scan.text().startsWith(QStringLiteral("Group  \\  Album\t")));
    EXPECT_TRUE(scan.text().contains(QStringLiteral("\tRock\t"))) << scan.text().toStdString();

    const CliRun tags = runCli({}, QStringLiteral("ru_RU.UTF-8"),
                               withRawName(QStringLiteral("tags --json \"$1/$kino/Group/Album/01.mp3\"")));
    ASSERT_EQ(tags.exitCode, 0) << tags.err.toStdString();
    EXPECT_TRUE(tags.out.startsWith(("{\"file\": \"" + root + "/Кино/Group/Album/01.mp3\"").toUtf8()))
        << tags.out.toStdString();

    // A name that is not there is reported as the list would show it, not as question marks.
    const CliRun missing = runCli({}, QStringLiteral("ru_RU.UTF-8"), withRawName(QStringLiteral("scan \"$1/$kino/gone\"")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(root + QStringLiteral("/Кино/gone"))) << missing.err.toStdString();
}
