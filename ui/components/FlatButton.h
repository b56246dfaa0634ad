#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace mk {

// A text button drawn without a frame, as the sheets' form and bar buttons
// are, with the pointing hand. It never becomes the dialog's default button,
// so Return in a sheet's fields does not press it. An empty `identifier`
// gives it no accessibility identifier.
QPushButton* newFlatButton(const QString& text, const QString& identifier, QWidget* parent);

} // namespace mk
