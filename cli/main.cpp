// quelmoro-cli: the headless companion of Quelmoro, running the same code as the window.

#include "cli/Commands.h"
#include "cli/Output.h"
#include "core/Application.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    core::setUpApplication();
    cli::StandardOutput out;
    return cli::runTool(QCoreApplication::arguments().mid(1), out);
}
