#pragma once

#include <QPalette>
#include <QString>

class QAbstractButton;
class QLabel;

namespace mk {

// Shows a symbol on a button (its icon) or a label (its pixmap) in one of
// the widget's own palette colours, and draws it again whenever that palette
// changes (a new appearance mode or theme), so the symbol keeps matching the
// text beside it instead of the colours of the moment it was built.
void showPaletteSymbol(QAbstractButton* button, const QString& symbol, QPalette::ColorRole role, int side);
void showPaletteSymbol(QLabel* label, const QString& symbol, QPalette::ColorRole role, int side);

} // namespace mk
