/*
 * Builds the sheets' frameless text button, owned by `parent`.
 */
#include "ui/components/FlatButton.h"

#include "ui/components/Identifier.h"

#include <QPushButton>

namespace mk {

QPushButton* newFlatButton(const QString& text, const QString& identifier, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    if (!identifier.isEmpty())
        identified(b, identifier);
    b->setFlat(true);
    // Qt makes push buttons inside a dialog auto-default unless told otherwise.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace mk
