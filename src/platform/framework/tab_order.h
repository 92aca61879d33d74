// SPDX-License-Identifier: GPL-3.0-or-later
// The Tab round of a dialog in the order its face is read, whatever the order of its template.
//
// A template's order is the order its controls were drawn in the editor, which a reader of the
// dialog never sees. OrderTabsByLayout puts the controls that Tab reaches into reading order:
//
//   - group box by group box from left to right (one above the other: the upper first);
//   - inside a group box column by column from left to right, each column top to bottom (a
//     column is the controls whose left-to-right extents overlap);
//   - then the controls outside every group box, the same way.
//
// A control belongs to the group box that holds its centre (the smallest, where one lies in
// another). Controls that Tab does not reach (group boxes, pictures, texts, the progress bar,
// and in a template with tab stops those without one) keep out of it; disabled controls keep
// their place and are skipped while they are disabled. The first Tab from the dialog itself
// goes to the first control of the round, Shift+Tab from there to the last.
#pragma once

#include <vector>

namespace win {

class CDialog;

// Orders the Tab round of `dialog`'s window as above. Nothing happens without a window.
void OrderTabsByLayout(CDialog& dialog);

// The control numbers of `dialog`'s Tab round in its present order, disabled controls included
// (for tests).
std::vector<int> TabRound(const CDialog& dialog);

}  // namespace win
