// Loaded into the real window program (LD_PRELOAD) by WindowProgramTest: once the program's event
// loop runs, it presses the button named in QUELMORO_TEST_PRESS, as a user would (a button the
// empty list leaves disabled is enabled first), and ends the program. So a test sees what the
// program's own main sets up, not what the test main does. A message box the press brings up is
// written to standard error ("message box: " and its text) and closed, as a user would close it.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void pressThenQuit()
{
    const QString name = QString::fromLocal8Bit(qgetenv("QUELMORO_TEST_PRESS"));
    QPushButton *found = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!found)
            found = window->findChild<QPushButton *>(name);
    // The box runs an event loop of its own, inside the press: looked for from there.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
            box->done(0);
        }
    });
    closer.start(20);
    if (found) {
        found->setEnabled(true);
        found->click();
    } else {
        std::fprintf(stderr, "no button %s in the program's windows\n", qPrintable(name));
    }
    QCoreApplication::exit(found ? 0 : 3);
}

// Runs when the program makes its application object, before its main goes on.
void afterTheApplicationIsMade()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), pressThenQuit, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(afterTheApplicationIsMade)
