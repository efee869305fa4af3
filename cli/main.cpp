// quelmoro-cli: the headless companion of Quelmoro, running the same code as the window.

#include "cli/Commands.h"
#include "core/Locale.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iterator>

namespace {

// Every command of the tool, in the order the usage lists them.
const CliCommand kCommands[] = {
    {"scan",
     "scan [--json] [--min-limit N] [--year] [--upper] [--artist-album] [--separator TEXT] [--settings FILE]\n"
     "       [--txt FILE] [--html FILE] [--xlsx FILE]\n"
     "       [--fill-genre unfilled|all] [--genre-base FILE] [--fill-country unfilled|all] [--country-base FILE]\n"
     "       [--save-genre-base FILE] [--save-country-base FILE] ROOT\n"
     "       list the albums below ROOT, fill genres and countries from the bases, save the bases, write the lists",
     runScanCommand},
    {"video", "video [--json] [--settings FILE] [--txt FILE] [--html FILE] [--xlsx FILE] DIR   list the clips below DIR",
     runVideoCommand},
    tagsCommand,
};

void printUsage(FILE *stream)
{
    QTextStream out(stream);
    out << "Usage: quelmoro-cli COMMAND [OPTIONS]...\n"
           "       quelmoro-cli --version\n"
           "       quelmoro-cli --help\n";
    bool header = false;
    for (const CliCommand &command : kCommands) {
        if (!command.name)
            continue;
        if (!header) {
            out << "\nCommands:\n";
            header = true;
        }
        out << "  " << command.usage << "\n";
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    locale::useCNumbersInTheCLibrary();
    QCoreApplication::setApplicationName(QStringLiteral("Quelmoro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUELMORO_VERSION));

    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    const QString first = arguments.takeFirst();
    if (first == QLatin1String("--version")) {
        QTextStream(stdout) << "quelmoro-cli " << QUELMORO_VERSION << "\n";
        return 0;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printUsage(stdout);
        return 0;
    }
    for (const CliCommand &command : kCommands)
        if (command.name && first == QLatin1String(command.name))
            return command.run(arguments);

    QTextStream(stderr) << "quelmoro-cli: unknown command '" << first << "'\n";
    printUsage(stderr);
    return 2;
}
