/*
 * Fills an empty dialog with the sharing sheet's frame: the bar on top and a scroll area below,
 * whose list layout goes back to the caller to fill. The dialog must not have a layout yet, and
 * `bar` must point to a real variable, as it is written without a check.
 */
#include "ui/sharing/SharingSheet.h"

#include "ui/components/SheetBar.h"

#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

QVBoxLayout* buildSharingSheet(QDialog* sheet, const QString& title, const QString& doneIdentifier, SheetBar** bar)
{
    sheet->setWindowTitle(title);
    sheet->setMinimumSize(480, 440);
    sheet->setMaximumSize(640, 640);
    sheet->resize(540, 620);
    applySheetPalette(sheet);

    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    *bar = new SheetBar(title, QString(), QString(), QStringLiteral("Done"), doneIdentifier, sheet);
    QObject::connect((*bar)->primaryButton(), &QPushButton::clicked, sheet, &QDialog::accept);
    column->addWidget(*bar);

    auto* scroll = new QScrollArea(sheet);
    // Tab goes to the cards' controls; the sheet only scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width and there is no horizontal bar, so items have to
    // fit: at the minimum width of 480 the side margins leave at most 448.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 12, 16, 0);
    list->setSpacing(12);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    // The layout belongs to the content widget inside the scroll area and goes away with the
    // sheet.
    return list;
}

} // namespace mk
