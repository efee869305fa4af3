#pragma once
// What every program of Quelmoro sets up once its Qt application object exists: the window, the
// command-line tool and the test programs call the same function, so a test never passes on a
// setting the program it stands for lacks.

namespace core {

// The C library's numbers in the C form (core::locale::useCNumbersInTheCLibrary), the
// application's name and version, and Qt's own texts in Russian (standard dialogs and buttons),
// as the rest of the interface is. Call it right after creating the application object.
void setUpApplication();

} // namespace core
