#pragma once

#include <QString>

class QDialog;
class QVBoxLayout;

namespace mk {

class SheetBar;

// Lays out a sharing overview sheet: its title and size (480 to 640 wide,
// 440 to 640 high, ideally 540 by 620), the full-bleed background, the bar
// with "Done", which closes the sheet, and under it a vertical scroll list
// inset 16 at the sides and 12 at the top with 12 between its items.
// Returns the list's layout; `*bar` gets the bar.
QVBoxLayout* buildSharingSheet(QDialog* sheet, const QString& title, const QString& doneIdentifier, SheetBar** bar);

} // namespace mk
