#pragma once

#include <QBoxLayout>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

namespace mk {

// Widgets kept in step with a list of items, one per item key, in the
// items' order at the start of a box layout.
template <typename W>
using KeyedWidgets = QList<std::pair<QString, W*>>;

template <typename W>
W* widgetWithKey(const KeyedWidgets<W>& widgets, const QString& key)
{
    for (const auto& [k, w] : widgets)
        if (k == key)
            return w;
    return nullptr;
}

// A widget whose key stays is kept and handed its item; a new key gets a new
// widget; the widgets of keys gone are hidden and deleted later, since one of
// them may be the sender of the change. Nothing moves unless the order did.
template <typename W, typename Item>
void syncKeyedWidgets(KeyedWidgets<W>& widgets, QBoxLayout* layout, const QList<Item>& items,
                      const std::function<QString(const Item&)>& keyOf, const std::function<W*(const Item&)>& make,
                      const std::function<void(W*, const Item&)>& update)
{
    KeyedWidgets<W> kept;
    for (const Item& item : items) {
        const QString key = keyOf(item);
        W* w = nullptr;
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            if (widgets.at(i).first == key) {
                w = widgets.takeAt(i).second;
                break;
            }
        }
        if (w)
            update(w, item);
        else
            w = make(item);
        kept.append({key, w});
    }
    for (const auto& gone : widgets) {
        gone.second->hide();
        gone.second->deleteLater();
    }
    for (int i = 0; i < kept.size(); ++i) {
        W* w = kept.at(i).second;
        if (layout->indexOf(w) != i) {
            layout->removeWidget(w);
            layout->insertWidget(i, w);
        }
        w->show();
    }
    widgets = kept;
}

} // namespace mk
