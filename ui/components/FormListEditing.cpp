#include "ui/components/FormListEditing.h"

#include "ui/components/Identifier.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace mk {

namespace {

// A list whose row widgets follow its width. The view places them only when
// its items are laid out, so after the list narrows a row kept its old width
// and the list clipped the row's trailing buttons.
class FormList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QListWidget::resizeEvent(event);
        updateEditorGeometries();
    }
};

} // namespace

QListWidget* newReorderableFormList(const QString& objectName, QWidget* parent)
{
    auto* list = new FormList(parent);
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
                          const QString& addName, QWidget* parent)
{
    FormAddRow made;
    made.row = new QWidget(parent);
    auto* h = new QHBoxLayout(made.row);
    h->setContentsMargins(0, 0, 0, 0);
    made.field = identified(new QLineEdit(made.row), fieldIdentifier, placeholder);
    made.field->setPlaceholderText(placeholder);
    made.field->setFrame(false);
    // An icon alone: heard by the name given.
    made.add = identified(new QToolButton(made.row), addIdentifier, addName);
    made.add->setAutoRaise(true);
    made.add->setCursor(Qt::PointingHandCursor);
    h->addWidget(made.field, 1);
    h->addWidget(made.add);
    return made;
}

} // namespace mk
