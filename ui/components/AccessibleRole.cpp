/*
 * Keeps a widget's role or hidden mark in dynamic properties and answers Qt's requests for an
 * accessible interface from them. Each setter first installs the factories, then writes the
 * property, then drops an interface of the wrong kind; the factory reads the property when Qt next
 * asks. The button and tab bar classes at the end call these setters as they are built.
 */
#include "ui/components/AccessibleRole.h"

#include "ui/components/ComboListAccessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace mk {
namespace {

constexpr char kRoleProperty[] = "mk_accessibleRole";
constexpr char kHiddenProperty[] = "mk_accessibleHidden";

class RoleInterface : public QAccessibleWidget {
public:
    RoleInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // QAccessibleWidget's state knows nothing of checking, so it is added here. A checked button
    // with the PageTab role reports checked and selected; with RadioButton, only checked.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isCheckable()) {
            s.checkable = true;
            s.checked = button->isChecked();
            if (role() == QAccessible::PageTab) {
                s.selectable = true;
                s.selected = button->isChecked();
            }
        }
        return s;
    }

    // An enabled button offers toggle as a CheckBox and press in any other role; a disabled one
    // offers just what the base class lists.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton*>(widget()) && widget()->isEnabled())
            names.prepend(role() == QAccessible::CheckBox ? toggleAction() : pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        // Either name clicks, whichever one actionNames() listed, and click() emits the signals a
        // mouse click would. Other names go to the base class.
        if (button && button->isEnabled() && (name == pressAction() || name == toggleAction())) {
            button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

class HiddenInterface : public QAccessibleWidget {
public:
    explicit HiddenInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    // This and the next two answers must agree, so that a walk down the tree ends here even when
    // the widget has child widgets.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Asked before the role, so a widget carrying both marks stays hidden.
    if (widget->property(kHiddenProperty).toBool())
        return new HiddenInterface(widget);
    const QVariant role = widget->property(kRoleProperty);
    // Null passes the question on to Qt's other factories, so unmarked widgets keep their usual
    // interface.
    if (!role.isValid())
        return nullptr;
    return new RoleInterface(widget, QAccessible::Role(role.toInt()));
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        QAccessible::installFactory(comboListAccessible);
        return true;
    }();
    (void)installed;
}

// A reader may have asked about the widget already (a change of its text
// while readers listen makes its interface): that one is dropped, and the
// next question makes the one the property asks for.
template <typename Wanted>
void dropEarlierInterface(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    // The query makes an interface if none exists yet, which is why callers set the property
    // first: the new one is then of the wanted kind and stays.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface && !dynamic_cast<Wanted*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace

void installAccessibleRoles()
{
    installFactory();
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    installFactory();
    widget->setProperty(kRoleProperty, int(role));
    dropEarlierInterface<RoleInterface>(widget);
}

void hideFromAccessibility(QWidget* widget)
{
    installFactory();
    widget->setProperty(kHiddenProperty, true);
    dropEarlierInterface<HiddenInterface>(widget);
}

PageTabButton::PageTabButton(QWidget* parent) : QToolButton(parent)
{
    setAccessibleRole(this, QAccessible::PageTab);
}

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAccessibleRole(this, QAccessible::RadioButton);
}

namespace {

class SilentTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit SilentTabBar(QWidget* parent) : QTabBar(parent) { hideFromAccessibility(this); }
};

} // namespace

BarlessTabWidget::BarlessTabWidget(QWidget* parent) : QTabWidget(parent)
{
    // QTabWidget needs its bar replaced before any page is added, hence in the constructor.
    setTabBar(new SilentTabBar(this));
    tabBar()->hide();
}

} // namespace mk

#include "AccessibleRole.moc"
