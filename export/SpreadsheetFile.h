#pragma once
// Rendering a recorded workbook as an .xlsx file, and the two things "visible" can mean:
// open it in the desktop's spreadsheet program, or save it where the caller asks.

#include "export/Spreadsheet.h"
#include "export/SpreadsheetNumber.h"

#include <QString>

#include <functional>

namespace exports {

// The xlsx type the desktop's default application is looked up for.
inline constexpr char kXlsxMimeType[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Writes the workbook to `path` completely or not at all. Plain numbers (with the locale's
// decimal separator) become numbers, every other non-empty text a string; a text holding a
// line feed is wrapped and its row made tall enough for its lines.
// Throws CommandError naming the file when it cannot be written. First removes the folders an
// earlier export left in the temporary folder over a day ago, when they hold only its workbook.
void saveWorkbook(const Workbook &book, const QString &path);

// "Visible" for the command-line tool: the workbook is saved to `path`.
Spreadsheet::Presenter saveWorkbookTo(const QString &path);

// "Visible" for the window: the workbook is saved to a new file in a fresh temporary folder,
// marked read-only so that the spreadsheet program's "Save" asks for a place as for a new book,
// and handed to `open` (the desktop's default application). When `open` fails, the file stays
// where it is and CommandError names it, so the user can still open it by hand.
using FileOpener = std::function<bool(const QString &path)>;
Spreadsheet::Presenter openWorkbookWith(FileOpener open);

// The desktop's default applications as the freedesktop tools (xdg-utils) know them.
// Whether there is one for the MIME type: `xdg-mime query default` names its desktop entry.
bool desktopHasDefaultApplication(const QString &mimeType);
// Opens the file with it through `xdg-open`: false when the opener cannot be started, crashes or
// reports failure. An opener still running after a few seconds runs the program itself (desktops
// without a launcher service) and has got that far, so it counts as opened and is left to run.
bool openWithDesktop(const QString &path);

// ProgIdRegistered of the Excel export: the desktop has a default application for the type a
// ProgID stands for ("Excel.Application": xlsx). `hasDefaultApplication` answers for a MIME type.
bool ProgIdRegistered(const QString &progId, const std::function<bool(const QString &mimeType)> &hasDefaultApplication);

} // namespace exports
