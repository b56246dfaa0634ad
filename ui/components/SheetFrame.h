#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace mk {

class SheetBar;

// The frame the sheets share: window-modal, sized within their range, the
// bar across the top. Returns the column the bar heads; the sheet's body
// goes below it.
QVBoxLayout* frameSheet(QDialog* sheet, const QString& objectName, SheetBar* bar, QSize minimum, QSize ideal,
                        QSize maximum);

// The scroll area of a sheet's form: frameless, never sideways, growing
// with the sheet.
QScrollArea* newSheetScroll(QDialog* sheet);
// Shows `form` in the scroll area with the sheet's colours through both.
void setSheetForm(QScrollArea* scroll, QWidget* form);
// The column of a sheet's form: sections 18 px apart inside the sheet's
// margins.
QVBoxLayout* newSheetFormColumn(QWidget* form);
// A section headed `title` holding one frameless text field, showing `text`,
// added to the form's `column`.
QLineEdit* addSheetTextField(QVBoxLayout* column, QWidget* form, const QString& title, const QString& identifier,
                             const QString& placeholder, const QString& text);

} // namespace mk
