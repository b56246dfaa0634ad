#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace mk {

// A label that shows its text as plain text (never rich text: names and
// other people's words go through it) in the system font at a pixel size.
QLabel* makePlainLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent);

// Text for a menu entry, button or tab label that a user wrote: an "&" is
// shown as itself rather than taken as a mnemonic mark (which would eat the
// character and give the entry a keyboard shortcut).
QString literalMnemonicText(const QString& text);

// Text for a tooltip that may hold words a user wrote. Tooltips are drawn as
// rich text whenever their text looks like markup, so such text is escaped
// into markup that reads back exactly as written; other text passes as is.
QString plainToolTip(const QString& text);

} // namespace mk
