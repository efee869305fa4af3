#pragma once

// The windows ask for Tahoma, MS Sans Serif and Verdana. Where a desktop lacks them, Qt would
// fall back to a wider face and captions would no longer fit their buttons and labels; these
// substitutes keep about the same widths.
void installFontSubstitutes();
