#pragma once
// Parts of the program that pull in large libraries (FFmpeg, libxlsxwriter) live in modules of
// their own, loaded on first use so that every other run starts without them. This finds a module
// and hands out its table; each module has its own table type and checks it itself.

#include <QString>

namespace core {

struct LoadedModule {
    const void *table = nullptr; // the entry point's table; null when the module cannot be used
    QString tried;               // the file looked for first, for the message
    QString reason;              // what the loader said about it
};

// Loads `fileName` from the program's folder, else from the modules' folder of an installed
// program, and calls its `entryPoint`. `usable` says whether the table it returned fits this
// build of the program. The module stays loaded for the rest of the run.
LoadedModule loadModule(const char *fileName, const char *entryPoint, bool (*usable)(const void *table));

} // namespace core
