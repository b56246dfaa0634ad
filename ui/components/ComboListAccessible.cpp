/*
 * Tells Qt's accessibility layer about a combo box's drop-down list and its items. The factory at
 * the end accepts a list only when it has a combo box above it, and wraps it in a list interface
 * that creates one item interface per model row on demand and caches it. Items hold just the list
 * and a row number and read text, place and state from the live model at each call. The combo box,
 * found by climbing the widget parents, decides which item is selected and receives the press.
 */
#include "ui/components/ComboListAccessible.h"

#include "ui/components/CachedChildrenAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListView>
#include <QPointer>

namespace mk {
namespace {

// Climbs all ancestors, since the list sits in a popup container and not directly in the combo
// box. Null when no combo box is found.
QComboBox* comboOf(const QWidget* list)
{
    for (QWidget* w = list ? list->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo;
    return nullptr;
}

class ItemInterface : public AccessibleDrawnItem {
public:
    ItemInterface(QListView* list, int row) : m_list(list), m_row(row) {}

    // The interface can outlive both the list and its row: with 3 rows left, rows 0 to 2 are valid
    // and row 3 is not.
    bool isValid() const override { return m_list && m_list->model() && m_row < m_list->model()->rowCount(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list); }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return index().data(Qt::AccessibleTextRole).toString().isEmpty()
                   ? index().data(Qt::DisplayRole).toString()
                   : index().data(Qt::AccessibleTextRole).toString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect is in viewport coordinates, so the viewport, not the list, maps it to the
        // screen.
        const QRect r = m_list->visualRect(index());
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || !m_list->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        const QComboBox* combo = comboOf(m_list);
        // The highlight moves while the user browses, the choice does not: with choice 2 and
        // highlight 4, row 2 is selected and row 4 focused.
        s.selected = combo ? combo->currentIndex() == m_row : m_list->currentIndex().row() == m_row;
        s.focused = m_list->hasFocus() && m_list->currentIndex().row() == m_row;
        if (!(index().flags() & Qt::ItemIsEnabled))
            s.disabled = true;
        return s;
    }

private:
    void press() override
    {
        QComboBox* combo = comboOf(m_list);
        if (!isValid() || !combo || !(index().flags() & Qt::ItemIsEnabled))
            return;
        combo->setCurrentIndex(m_row);
        // setCurrentIndex does not emit activated, which Qt keeps for user choices, so it is
        // emitted here for listeners that wait for a click.
        emit combo->activated(m_row);
        combo->hidePopup();
    }

    // Call only after isValid(): it dereferences the list and its model.
    QModelIndex index() const { return m_list->model()->index(m_row, m_list->modelColumn()); }

    QPointer<QListView> m_list;
    int m_row;
};

class ListInterface : public CachedChildrenAccessible {
public:
    explicit ListInterface(QListView* list) : CachedChildrenAccessible(list, QAccessible::List) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (!widget()->isVisible())
            s.invisible = true;
        return s;
    }
    int childCount() const override { return list()->model() ? list()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return cachedChild(index, [this, index] { return new ItemInterface(list(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return keyOf(child); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }

private:
    // The cast holds because the constructor accepts nothing but a QListView.
    QListView* list() const { return static_cast<QListView*>(widget()); }
};

} // namespace

QAccessibleInterface* comboListAccessible(const QString& key, QObject* object)
{
    // The list a QComboBox makes for itself; Qt's own factory knows only
    // the public list classes, so this one is asked about it.
    if (key != QLatin1StringView("QComboBoxListView"))
        return nullptr;
    auto* list = qobject_cast<QListView*>(object);
    return list && comboOf(list) ? new ListInterface(list) : nullptr;
}

} // namespace mk
