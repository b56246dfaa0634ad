#pragma once

#include <QRect>

class QWidget;

namespace mk {

// Moves `wanted` (in `host`'s coordinates) up, keeping its left and right,
// until it covers none of the host's controls (buttons, fields, pickers)
// with `gap` pixels of room above the highest one it would have covered.
// Controls inside a list that scrolls up and down do not count: the user can
// scroll them out from under an overlay. `overlay` itself and its children
// are left out. It never moves above the host's top.
QRect liftClearOfControls(const QWidget* host, QRect wanted, int gap, const QWidget* overlay);

} // namespace mk
