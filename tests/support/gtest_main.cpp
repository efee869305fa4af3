// One main for every GoogleTest target: the locale of the run, a Qt application object set up as
// the program sets up its own (the window's setup for window tests), the tests.
//
// --locale=NAME runs the tests in that locale, as a user whose environment names it: LC_ALL and
// LANG are set before Qt reads them (child processes inherit them). The C library's locales
// always come from the build's own folder, so a run needs nothing generated on the machine. A locale
// that cannot be set fails the run: tests that quietly ran in the C locale would prove nothing.

#include "core/Application.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <clocale>
#include <cstdio>
#include <cstring>

#ifdef QUELMORO_TEST_PRIVATE_MOUNTS
#include "tests/support/PrivateMounts.h"
#endif

#ifdef QUELMORO_TEST_GUI
#include "app/Application.h"
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// Takes --locale=NAME out of the arguments; empty when there is none.
QByteArray takeLocaleArgument(int &argc, char **argv)
{
    static const char kOption[] = "--locale=";
    QByteArray name;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kOption, sizeof kOption - 1) == 0)
            name = argv[i] + sizeof kOption - 1;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return name;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef QUELMORO_TEST_PRIVATE_MOUNTS
    const std::string failure = testsupport::enterPrivateMounts();
    if (!failure.empty()) {
        std::fprintf(stderr, "cannot have mounts of its own: %s\n", failure.c_str());
        return 1;
    }
#endif
#ifdef QUELMORO_TEST_GUI
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    const QByteArray localeName = takeLocaleArgument(argc, argv);
    qputenv("LOCPATH", QUELMORO_TEST_LOCPATH);
    if (!localeName.isEmpty()) {
        qputenv("LC_ALL", localeName);
        qputenv("LANG", localeName);
    }
    TestApplication app(argc, argv); // sets the C library's locale from the environment
    if (!localeName.isEmpty()) {
        const char *set = std::setlocale(LC_ALL, nullptr);
        if (!set || localeName != set) {
            std::fprintf(stderr, "The locale %s is not available (LOCPATH=%s): the tests were not run.\n",
                         localeName.constData(), QUELMORO_TEST_LOCPATH);
            return 1;
        }
    }
    // The program's own setup, not a copy of it: a setting the program lacks fails its tests.
#ifdef QUELMORO_TEST_GUI
    app::setUpWindowApplication();
#else
    core::setUpApplication();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
