#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <functional>

namespace mk {

// What a screen reader is told of a widget that draws its own items (a
// grid's days, a list's rows) with no widget per item: the widget's
// interface makes each item's interface when the reader first asks for it
// and keeps it, so the reader sees one object per item however often it
// asks.
//
// Invariant: for as long as the widget's interface lives, each key has
// exactly one registered child interface, and every one of them is
// unregistered with it.
class CachedChildrenAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    ~CachedChildrenAccessible() override;

protected:
    // The child kept under `key`; made by `make` (and registered) the first
    // time it is asked for.
    QAccessibleInterface* cachedChild(int key, const std::function<QAccessibleInterface*()>& make) const;
    // The key a child was kept under; -1 for an interface not made here.
    int keyOf(const QAccessibleInterface* child) const;

private:
    mutable QHash<int, QAccessible::Id> m_children;
};

// One drawn item of such a widget: a list item with no children and no
// widget, pressed as a click chooses it.
class AccessibleDrawnItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    // Chooses the item as a click does; nothing when the item is gone.
    virtual void press() = 0;
};

} // namespace mk
