// A workbook module as another build of the program would leave it: the entry point is there,
// but its table is of another interface version. It renders nothing.

#include "export/SpreadsheetModule.h"

namespace {

void render(exports::WorkbookRender &) noexcept {}

} // namespace

extern "C" __attribute__((visibility("default"))) const exports::WorkbookModule *quelmoro_xlsx_module()
{
    static const exports::WorkbookModule table{exports::WorkbookModule::kInterfaceVersion + 1, &render};
    return &table;
}
