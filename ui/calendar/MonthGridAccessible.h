#pragma once

namespace mk {

// Makes a screen reader hear the month grid as a list of its days, each one
// reachable: named by its date ("5 January 2026"), described by whether it
// is today and how many tasks it holds, selected while it is the chosen
// day, with a press action that chooses it as a click does. Blank cells are
// left out. Installs itself once; the grid calls it as it is built.
//
// Invariant: the reader's children of the grid are exactly the month's days
// as the grid currently shows them, in order, each at its cell's place.
void installMonthGridAccessible();

} // namespace mk
