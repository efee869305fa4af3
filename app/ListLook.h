#pragma once
// How a list shows texts too long for their column: a header caption is cut at its end with an
// ellipsis (a centred one otherwise loses letters on both sides), and a cut cell or caption shows
// its whole text as a tooltip.

class QTableView;

namespace app {

// Room a text needs in a cell or a header section beside its own width: the padding the style
// draws around it.
inline constexpr int kTextPadding = 8;

void showCutTextsWhole(QTableView &view);

} // namespace app
