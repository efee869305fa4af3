#pragma once
// The commands of quelmoro-cli. Each takes the arguments after its name and returns the exit status.

#include <QStringList>

struct CliCommand {
    const char *name;
    const char *usage;
    int (*run)(const QStringList &arguments);
};

int runScanCommand(const QStringList &arguments);
int runVideoCommand(const QStringList &arguments);
extern const CliCommand tagsCommand;
