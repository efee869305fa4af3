// One main for every GoogleTest target: a Qt application object first, then the tests.

#include <gtest/gtest.h>

#ifdef QUELMORO_TEST_PRIVATE_MOUNTS
#include "tests/support/PrivateMounts.h"

#include <cstdio>
#endif

#ifdef QUELMORO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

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
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
