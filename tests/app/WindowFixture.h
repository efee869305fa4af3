#pragma once
// A main window on a set.ini in a fresh temporary folder, shown and activated headless.

#include "app/Unit1.h"
#include "core/Codepage.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Files.h"
#include "tests/support/QtPrint.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// set.ini content from lines, as the program writes it: Windows-1251, CR LF after every line.
inline QByteArray iniLines(std::initializer_list<QString> lines)
{
    QByteArray content;
    for (const QString &line : lines)
        content += core::toCp1251(line) + "\r\n";
    return content;
}

class WindowTest : public ::testing::Test {
protected:
    QString iniPath() const { return dir_.filePath(QStringLiteral("set.ini")); }
    QByteArray iniContent() const { return testsupport::readBytes(iniPath()); }
    void writeIni(const QByteArray &content) { testsupport::writeBytes(iniPath(), content); }
    // A folder where set.ini should be: it reads as missing and every write is refused.
    void makeIniUnwritable() { QDir(dir_.path()).mkdir(QStringLiteral("set.ini")); }

    // Creates the window and its dialogs and brings it up as the program does.
    app::TForm1 &open()
    {
        form_ = std::make_unique<app::TForm1>(iniPath());
        form_->createDialogs();
        form_->show();
        form_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        return *form_;
    }
    app::TForm1 &form() { return *form_; }

    template <class T>
    T *control(const char *name)
    {
        T *found = form_->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    ScriptedUi ui;

private:
    QTemporaryDir dir_;
    std::unique_ptr<app::TForm1> form_;
};
