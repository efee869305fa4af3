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

// A copy of the window program in a folder of its own (its set.ini and bases go there, not into
// the build), started in a Russian locale; the workbook button is pressed in it and the desktop's
// opener stand-in copies the workbook it is handed to `opened`.
struct WorkbookRun {
    QTemporaryDir place;
    QString opened = place.filePath(QStringLiteral("opened.xlsx"));
    QString errors;
};

void pressWorkbookButton(WorkbookRun &run, bool withModule)
{
    const QTemporaryDir &place = run.place;
    const QString program = place.filePath(QStringLiteral("quelmoro"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUELMORO_APP_DIR "/quelmoro"), program));
    QStringList besides{QStringLiteral("mp3blank.htm"), QStringLiteral("videoblank.htm")};
    if (withModule)
        besides << QStringLiteral("libquelmoro-xlsx.so"); // where the program looks for it
    for (const QString &name : besides)
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUELMORO_APP_DIR "/") + name, place.filePath(name)));
    const QString tools = place.filePath(QStringLiteral("tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    writeTool(tools + QStringLiteral("/xdg-mime"), "echo standin-office.desktop\n");
    writeTool(tools + QStringLiteral("/xdg-open"), "cp \"$1\" '" + QFile::encodeName(run.opened) + "'\n");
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
    run.errors = QString::fromLocal8Bit(window.readAllStandardError());
    ASSERT_EQ(window.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(window.exitCode(), 0) << run.errors.toStdString();
}

} // namespace

// The workbook's XML holds numbers the C way however the user's language writes them: the
// program's main sets the C library's numbers back to C, and libxlsxwriter writes the XML with
// printf. Column widths are fractions in the file ("60.7109375"), so even an empty list shows it.
TEST(WindowProgram, WritesTheWorkbooksNumbersTheCWayInARussianLocale)
{
    WorkbookRun run;
    ASSERT_NO_FATAL_FAILURE(pressWorkbookButton(run, true));
    const QString &opened = run.opened;
    ASSERT_TRUE(QFileInfo::exists(opened)) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("message box:"))) << run.errors.toStdString();

    const QString sheet = zipPart(opened, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_TRUE(sheet.contains(QStringLiteral("<cols>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("width=\"\\d+\\.\\d+\"")))) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("=\"\\d+,\\d+\"")))) << sheet.toStdString();
    const QString styles = zipPart(opened, QStringLiteral("xl/styles.xml"));
    EXPECT_FALSE(styles.contains(QRegularExpression(QStringLiteral("=\"\\d+,\\d+\"")))) << styles.toStdString();
}

// Without the module beside it the press shows the write's failure in a message box, naming the
// file looked for, and hands no workbook to the opener.
TEST(WindowProgram, WithoutTheWorkbookModuleTheWriteFailsInAMessageBox)
{
    WorkbookRun run;
    ASSERT_NO_FATAL_FAILURE(pressWorkbookButton(run, false));
    EXPECT_FALSE(QFileInfo::exists(run.opened));
    const QString module = run.place.filePath(QStringLiteral("libquelmoro-xlsx.so"));
    EXPECT_TRUE(run.errors.contains(QStringLiteral("message box: Не удаётся загрузить модуль записи книг Excel \"") +
                                    module + QStringLiteral("\": файл не найден")))
        << run.errors.toStdString();
}
