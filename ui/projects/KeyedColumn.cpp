/*
 * Keeps a vertical layout in step with a keyed list of widgets and gaps. A round runs begin(),
 * then place() and addSpacing() from top to bottom, then finish(). New widgets are built during
 * place() but join the layout in finish().
 */
#include "ui/projects/KeyedColumn.h"

#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

namespace mk {

KeyedColumn::KeyedColumn(QVBoxLayout* layout) : m_layout(layout) {}

void KeyedColumn::begin()
{
    m_next.clear();
}

void KeyedColumn::addSpacing(int height)
{
    // The empty key is what marks a gap, so place() must be given a non-empty one.
    m_next.append({QString(), height});
}

QWidget* KeyedColumn::place(const QString& key, const std::function<QWidget*()>& make, bool* built)
{
    m_next.append({key, 0});
    // The reference points into the hash, so `make` must not call place() on this column: an
    // insertion could move the entry.
    QWidget*& w = m_widgets[key];
    if (built)
        *built = !w;
    if (!w)
        w = make();
    return w;
}

bool KeyedColumn::finish()
{
    if (m_next == m_shown)
        return false;
    QSet<QString> kept;
    for (const Item& item : m_next)
        if (!item.key.isEmpty())
            kept.insert(item.key);
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleted at once, so finish() must not run inside a signal of a widget being dropped.
        delete it.value();
        it = m_widgets.erase(it);
    }
    // Kept widgets stay where they are on screen while the layout's items
    // are put back in the new order, so nothing is rebuilt or reparented.
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    for (const Item& item : m_next) {
        if (item.key.isEmpty())
            m_layout->addSpacing(item.spacing);
        else
            m_layout->addWidget(m_widgets.value(item.key));
    }
    m_shown = m_next;
    return true;
}

QVBoxLayout* newTabColumnLayout(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

QWidget* insetRow(QWidget* child, int left, int top, int right, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(left, top, right, 0);
    l->setSpacing(0);
    child->setParent(box);
    l->addWidget(child);
    return box;
}

} // namespace mk
