#pragma once
// A main window on a set.ini in a fresh temporary folder, shown and activated headless, and how a
// test finds the window's controls and reads what its lists show.

#include "app/MainWindow.h"
#include "core/Codepage.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Files.h"
#include "tests/support/QtPrint.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHelpEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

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

// The named control of a window or dialog; a test failure when it has none.
template <class T>
T *control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The tooltip the widget shows for a hover at `at`, or an empty text.
inline QString tooltipAt(QWidget *widget, QPoint at)
{
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Makes the window's dialogs and brings it up as the program does.
inline void bringUp(app::MainWindow &form)
{
    form.createDialogs();
    form.show();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
}

class WindowTest : public ::testing::Test {
protected:
    QString iniPath() const { return dir_.filePath(QStringLiteral("set.ini")); }
    QByteArray iniContent() const { return testsupport::readBytes(iniPath()); }
    void writeIni(const QByteArray &content) { testsupport::writeBytes(iniPath(), content); }
    // A folder where set.ini should be: it reads as missing and every write is refused.
    void makeIniUnwritable() { QDir(dir_.path()).mkdir(QStringLiteral("set.ini")); }

    // Creates the window and its dialogs and brings it up as the program does.
    app::MainWindow &open()
    {
        form_ = std::make_unique<app::MainWindow>(iniPath());
        bringUp(*form_);
        return *form_;
    }
    app::MainWindow &form() { return *form_; }

    template <class T>
    T *control(const char *name)
    {
        return ::control<T>(*form_, name);
    }

    // The rows as the named list shows them: the cells of each row joined by "|".
    QStringList shownRows(const char *list)
    {
        QStringList rows;
        const QTableView *view = control<QTableView>(list);
        if (!view)
            return rows;
        const QAbstractItemModel *model = view->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }

    ScriptedUi ui;

private:
    QTemporaryDir dir_;
    std::unique_ptr<app::MainWindow> form_;
};
