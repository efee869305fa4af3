// quelmoro-cli: the headless companion of Quelmoro, running the same code as the window.

#include "cli/Commands.h"
#include "cli/Output.h"
#include "core/Application.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // Past a file size limit a write then fails with EFBIG and the tool ends with status 1, as for
    // any failed write, instead of the system ending it in the middle of a file.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    core::setUpApplication();
    cli::StandardOutput out;
    return cli::runTool(QCoreApplication::arguments().mid(1), out);
}
