/*
 * Presents the painted day cells to a screen reader as child items, though none of them is a
 * widget. The factory wraps a MonthGridView in a GridInterface, which works out the day cells anew
 * for each query and hands out DayInterface items through cachedChild. Two numberings meet here: a
 * child index counts days only, while the cache key and DayInterface use the cell position with
 * blanks included. An item keeps just its grid and cell, so its text, place and state are read
 * from the grid when asked.
 */
#include "ui/calendar/MonthGridAccessible.h"

#include "ui/calendar/CalendarModel.h"
#include "ui/calendar/MonthGridView.h"
#include "ui/components/CachedChildrenAccessible.h"

#include <QPointer>

namespace mk {

namespace {

// One day of the grid: no widget of its own, it reads the grid's cell.
class DayInterface : public AccessibleDrawnItem {
public:
    DayInterface(MonthGridView* grid, int cell) : m_grid(grid), m_cell(cell) {}

    // An item may outlast what it describes: the QPointer turns null when the grid is destroyed,
    // and cell 36 stops being valid once the month shown has only 35 cells.
    bool isValid() const override { return m_grid && m_cell < m_grid->cellCount(); }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_grid->spokenDay(m_cell);
        if (t == QAccessible::Description)
            return m_grid->spokenDayDetails(m_cell);
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_grid->cellRect(m_cell);
        // Accessible rectangles are in screen coordinates, while cellRect is relative to the grid.
        return QRect(m_grid->mapToGlobal(cell.topLeft()), cell.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || !m_grid->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_grid->cellIsSelected(m_cell);
        s.focused = m_grid->hasFocus() && m_grid->focusCell() == m_cell;
        return s;
    }

private:
    void press() override
    {
        if (isValid())
            m_grid->chooseCell(m_cell);
    }

    QPointer<MonthGridView> m_grid;
    int m_cell;
};

class GridInterface : public CachedChildrenAccessible {
public:
    explicit GridInterface(MonthGridView* grid) : CachedChildrenAccessible(grid, QAccessible::List) {}

    int childCount() const override { return int(days().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<int> shown = days();
        if (index < 0 || index >= shown.size())
            return nullptr;
        // Turns a child index into a cell: with blanks at cells 0 and 1, child 0 is cell 2.
        const int cell = shown[index];
        return cachedChild(cell, [this, cell] { return new DayInterface(grid(), cell); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The reverse of child(): a negative key, or a cell that is not a day now, gives -1.
        const int cell = keyOf(child);
        return cell >= 0 ? int(days().indexOf(cell)) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const int cell = grid()->cellAt(grid()->mapFromGlobal(QPoint(x, y)));
        // A point outside the cells gives -1 and a blank gives its position; neither is in the
        // list, so both end as null.
        const int index = days().indexOf(cell);
        return index >= 0 ? child(index) : nullptr;
    }

private:
    MonthGridView* grid() const { return static_cast<MonthGridView*>(widget()); }
    QList<int> days() const
    {
        QList<int> out;
        for (int i = 0; i < grid()->cellCount(); ++i)
            if (grid()->cellIsDay(i))
                out.append(i);
        return out;
    }
};

QAccessibleInterface* gridFactory(const QString& key, QObject* object)
{
    // Qt offers the factory other classes as well; null leaves those to other factories.
    if (key == QLatin1StringView(MonthGridView::staticMetaObject.className()))
        if (auto* grid = qobject_cast<MonthGridView*>(object))
            return new GridInterface(grid);
    return nullptr;
}

} // namespace

void installMonthGridAccessible()
{
    // A static local is initialised once, so the factory is registered a single time however many
    // grids are built.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    (void)installed;
}

} // namespace mk
