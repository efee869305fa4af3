#pragma once
// The commands of quelmoro-cli, each a table of its options and the function that runs it.

#include "cli/CommandLine.h"

#include <span>

namespace cli {

extern const Command scanCommand;
extern const Command videoCommand;
extern const Command tagsCommand;

// In the order the tool's help lists them.
std::span<const Command *const> allCommands();

// The whole tool: the command named first, its arguments after it. Returns the exit status;
// a failure is printed before it returns.
int runTool(const QStringList &arguments, StandardOutput &out);

} // namespace cli
