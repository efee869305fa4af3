// The window program itself (build/quelmoro/quelmoro), started as a user starts it, in the user's
// Russian locale: a button is pressed in it from inside (ClickInWindowProgram.cpp), so what is
// checked is what the program's own main set up.

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

void writeTool(const QString &path, const QByteArray &body)
{
    testsupport::writeBytes(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// One part of a zip file (a workbook), read with Python's zipfile.
QString zipPart(const QString &zip, const QString &part)
{
    QProcess python;
    python.start(QStringLiteral(QUELMORO_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())"),
                  zip, part});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput());
}

} // namespace

// The workbook's XML holds numbers the C way however the user's language writes them: the
// program's main sets the C library's numbers back to C, and libxlsxwriter writes the XML with
// printf. Column widths are fractions in the file ("60.7109375"), so even an empty list shows it.
TEST(WindowProgram, WritesTheWorkbooksNumbersTheCWayInARussianLocale)
{
    QTemporaryDir place;
    const QString program = place.filePath(QStringLiteral("quelmoro"));
    // A copy of the program in a folder of its own: its set.ini and bases go there, not into the build;
    // the workbook module beside it, where the program looks for it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUELMORO_APP_DIR "/quelmoro"), program));
    for (const char *name : {"mp3blank.htm", "videoblank.htm", "libquelmoro-xlsx.so"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUELMORO_APP_DIR "/") + QLatin1String(name),
                                place.filePath(QLatin1String(name))));
    const QString tools = place.filePath(QStringLiteral("tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    const QString opened = place.filePath(QStringLiteral("opened.xlsx"));
    writeTool(tools + QStringLiteral("/xdg-mime"), "echo standin-office.desktop\n");
    writeTool(tools + QStringLiteral("/xdg-open"), "cp \"$1\" '" + QFile::encodeName(opened) + "'\n");
    const QString temporary = place.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), tools + u':' + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUELMORO_CLICK_MODULE));
    environment.insert(QStringLiteral("QUELMORO_TEST_PRESS"), QStringLiteral("musicWorkbookButton"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LOCPATH"), QStringLiteral(QUELMORO_TEST_LOCPATH));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("HOME"), place.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), place.filePath(QStringLiteral("config")));
    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(program, {});
    ASSERT_TRUE(window.waitForFinished(60000));
    ASSERT_EQ(window.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(window.exitCode(), 0) << window.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(opened)) << window.readAllStandardError().toStdString();

    const QString sheet = zipPart(opened, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_TRUE(sheet.contains(QStringLiteral("<cols>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("width=\"\\d+\\.\\d+\"")))) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("=\"\\d+,\\d+\"")))) << sheet.toStdString();
    const QString styles = zipPart(opened, QStringLiteral("xl/styles.xml"));
    EXPECT_FALSE(styles.contains(QRegularExpression(QStringLiteral("=\"\\d+,\\d+\"")))) << styles.toStdString();
}
