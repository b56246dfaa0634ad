/*
 * Supplies the pieces of a form sheet, from the outside in: the dialog's frame, a scroll area, the
 * form inside it, the form's column and its text fields. The caller joins them: newSheetScroll
 * only parents the scroll area to the sheet, so it still has to be added to the column that
 * frameSheet returns.
 */
#include "ui/components/SheetFrame.h"

#include "ui/components/FormSection.h"
#include "ui/components/Identifier.h"
#include "ui/components/SheetBar.h"

#include <QDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

QVBoxLayout* frameSheet(QDialog* sheet, const QString& objectName, SheetBar* bar, QSize minimum, QSize ideal,
                        QSize maximum)
{
    sheet->setObjectName(objectName);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(minimum);
    sheet->setMaximumSize(maximum);
    // Qt bounds this to the limits just set, so an `ideal` beyond `maximum` opens at `maximum`.
    sheet->resize(ideal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    return layout;
}

QScrollArea* newSheetScroll(QDialog* sheet)
{
    auto* scroll = new QScrollArea(sheet);
    // Tab goes to the form's controls; the sheet only scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The form follows the viewport's width; with no sideways scroll bar, a form of fixed greater
    // width would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

void setSheetForm(QScrollArea* scroll, QWidget* form)
{
    scroll->setWidget(form);
    // These two lines must follow setWidget, which turns the form's background filling on; before
    // it, the form's setting would be undone.
    scroll->viewport()->setAutoFillBackground(false);
    form->setAutoFillBackground(false);
}

QVBoxLayout* newSheetFormColumn(QWidget* form)
{
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(18);
    return column;
}

QLineEdit* addSheetTextField(QVBoxLayout* column, QWidget* form, const QString& title, const QString& identifier,
                             const QString& placeholder, const QString& text)
{
    auto* section = new FormSection(title, form);
    // Heard by its section's title, or else by its placeholder.
    auto* field = identified(new QLineEdit(form), identifier, title.isEmpty() ? placeholder : title);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setText(text);
    section->addRow(field);
    column->addWidget(section);
    return field;
}

} // namespace mk
