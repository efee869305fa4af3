// quelmoro-cli: the headless companion of Quelmoro, running the same code as the window.

#include "cli/Commands.h"
#include "cli/Output.h"
#include "core/Application.h"
#include "scan/FolderListers.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>

int main(int argc, char *argv[])
{
    // Past a file size limit a write then fails with EFBIG and the tool ends with status 1, as for
    // any failed write, instead of the system ending it in the middle of a file.
    std::signal(SIGXFSZ, SIG_IGN);
    // The arguments' own bytes: QCoreApplication::arguments() would turn a name that is not
    // UTF-8 into question marks, and the file could not be opened.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << scan::argumentText(argv[i]);
    QCoreApplication app(argc, argv);
    core::setUpApplication();
    cli::StandardOutput out;
    return cli::runTool(arguments, out);
}
