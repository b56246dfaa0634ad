#include "ui/components/FormListEditing.h"

#include "ui/components/Identifier.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace mk {

QListWidget* newReorderableFormList(const QString& objectName, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->viewport()->setAutoFillBackground(false);
    return list;
}

FormAddRow makeFormAddRow(const QString& placeholder, const QString& fieldIdentifier, const QString& addIdentifier,
                          QWidget* parent)
{
    FormAddRow made;
    made.row = new QWidget(parent);
    auto* h = new QHBoxLayout(made.row);
    h->setContentsMargins(0, 0, 0, 0);
    made.field = identified(new QLineEdit(made.row), fieldIdentifier);
    made.field->setPlaceholderText(placeholder);
    made.field->setFrame(false);
    made.add = identified(new QToolButton(made.row), addIdentifier);
    made.add->setAutoRaise(true);
    made.add->setCursor(Qt::PointingHandCursor);
    h->addWidget(made.field, 1);
    h->addWidget(made.add);
    return made;
}

} // namespace mk
