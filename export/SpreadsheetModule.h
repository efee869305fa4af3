#pragma once
// What the workbook module (libquelmoro-xlsx.so) and the library that loads it share: the table
// of the module's functions, the module's file name and the name of its one entry point. The
// module is the only part of the program that links libxlsxwriter, whose own libraries (libcrypto
// among them) would otherwise be loaded and relocated at every start.

#include "export/Spreadsheet.h"

#include <QByteArray>
#include <QChar>
#include <QString>

namespace exports {

// One rendering of a recorded workbook to an xlsx file: what it is given and what it gives back.
struct WorkbookRender {
    const Workbook *book = nullptr;
    QByteArray file;        // the file to write, a path of our own nobody reads until it is complete
    QByteArray tempFolder;  // where libxlsxwriter keeps its own temporary files
    QChar decimalSeparator; // of the plain numbers in the cells' texts

    // Set when the file or the library's temporary files could not be written: `systemError`
    // then is the errno.
    bool temporaryFolderFailed = false;
    // Any other failure: the reason in words, or the errno in `systemError` when there is none.
    bool failed = false;
    int systemError = 0;
    QString reason;
};

// What the module hands out: its one entry point returns this table. `interfaceVersion` guards
// against a module left over from another build of the program.
struct WorkbookModule {
    static constexpr int kInterfaceVersion = 1;
    int interfaceVersion = kInterfaceVersion;
    void (*render)(WorkbookRender &call) noexcept = nullptr;
};

inline constexpr char kWorkbookModuleFileName[] = "libquelmoro-xlsx.so";
inline constexpr char kWorkbookEntryPoint[] = "quelmoro_xlsx_module";

} // namespace exports
