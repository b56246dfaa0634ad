#pragma once

// What a screen reader hears of a screen: its QAccessible interfaces walked
// from the window down, as the AT-SPI bridge walks them. Tests find
// controls by their identifier (objectName); a person must hear words.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace mk::test {

// An identifier read aloud: words joined by underscores
// ("signIn_button_copyBrowserAddress"), one camelCase word
// ("freshLaunchToast") or a dotted symbol name ("xmark.circle.fill").
inline bool looksLikeIdentifier(const QString& text)
{
    static const QRegularExpression joined(QStringLiteral("^[A-Za-z0-9]+(_[A-Za-z0-9]+)+_?$"));
    static const QRegularExpression camel(QStringLiteral("^[a-z][a-z0-9]*([A-Z][a-z0-9]+)+$"));
    static const QRegularExpression dotted(QStringLiteral("^[a-z][a-z0-9]*(\\.[a-z0-9]+)+$"));
    const QString t = text.trimmed();
    return joined.match(t).hasMatch() || camel.match(t).hasMatch() || dotted.match(t).hasMatch();
}

// The roles a person acts on: each needs a name to be told apart.
inline bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Link:
    case QAccessible::PageTab: return true;
    default: return false;
    }
}

struct Announced {
    QWidget* widget = nullptr;
    QString name;
    QString description;
    QAccessible::Role role = QAccessible::NoRole;
    QString objectName;
    QString className;
};

inline QString describe(const Announced& a)
{
    return QStringLiteral("%1 \"%2\" (role %3, objectName \"%4\")")
        .arg(a.className, a.name)
        .arg(int(a.role))
        .arg(a.objectName);
}

namespace detail {

inline void walk(QAccessibleInterface* iface, int depth, QList<Announced>& heard, QStringList& faults)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    QObject* object = iface->object();
    auto* widget = qobject_cast<QWidget*>(object);
    Announced a;
    a.widget = widget;
    a.name = iface->text(QAccessible::Name);
    a.description = iface->text(QAccessible::Description);
    a.role = iface->role();
    a.objectName = object ? object->objectName() : QString();
    a.className = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("(element)");
    const bool invisible = iface->state().invisible;
    // A widget out of sight is never heard: the reader skips what says it is
    // invisible, and all below it.
    if (widget && !widget->isVisible() && !invisible)
        faults << QStringLiteral("hidden but announced: ") + describe(a);
    if (!a.objectName.isEmpty() && a.name == a.objectName)
        faults << QStringLiteral("announces its identifier: ") + describe(a);
    if (invisible)
        return;
    if (a.role == QAccessible::NoRole)
        faults << QStringLiteral("no role: ") + describe(a);
    if (looksLikeIdentifier(a.name))
        faults << QStringLiteral("name looks like an identifier: ") + describe(a);
    if (looksLikeIdentifier(a.description))
        faults << QStringLiteral("description looks like an identifier: ") + describe(a) + QStringLiteral(" \"") +
                      a.description + QLatin1Char('"');
    // A control, or a painted widget that takes the focus itself (not a
    // container passing it on to a control inside), needs words.
    const auto passesFocusOn = [](QWidget* w) {
        const QList<QWidget*> kids = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return std::any_of(kids.cbegin(), kids.cend(), [](QWidget* k) { return k->focusPolicy() != Qt::NoFocus; });
    };
    const bool focusable = widget && widget->focusPolicy() != Qt::NoFocus && widget->isEnabled() &&
                           a.role == QAccessible::Client && !qobject_cast<QAbstractScrollArea*>(widget) &&
                           !widget->isWindow() && !passesFocusOn(widget);
    if ((isControlRole(a.role) || focusable) && a.name.trimmed().isEmpty())
        faults << QStringLiteral("control without a name: ") + describe(a);
    heard << a;
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), depth + 1, heard, faults);
}

} // namespace detail

// What the window's visible interfaces announce, in tree order; `faults`
// collects each one a person could not use: a control without words, words
// that are an identifier, a hidden widget still announced, no role.
inline QList<Announced> announced(QWidget* root, QStringList* faults = nullptr)
{
    QList<Announced> heard;
    QStringList found;
    detail::walk(QAccessible::queryAccessibleInterface(root), 0, heard, found);
    // However deep, a widget out of sight says it is invisible.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isWindow() || w->isVisible())
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (iface && !iface->state().invisible)
            found << QStringLiteral("hidden but not invisible: %1 \"%2\"")
                         .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    }
    if (faults)
        *faults << found;
    return heard;
}

inline QStringList accessibilityFaults(QWidget* root)
{
    QStringList faults;
    announced(root, &faults);
    return faults;
}

// For EXPECT_TRUE: passes when `root` has no accessibility fault, and lists
// them all otherwise.
inline ::testing::AssertionResult heardInWords(QWidget* root)
{
    if (!root)
        return ::testing::AssertionFailure() << "no widget";
    const QStringList faults = accessibilityFaults(root);
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << root->metaObject()->className() << " \"" << root->objectName().toStdString()
                                         << "\":\n"
                                         << faults.join(QLatin1Char('\n')).toStdString();
}

// The name a screen reader says for one widget.
inline QString spokenName(QWidget* widget)
{
    QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The names of what labels the widget (a label whose buddy it is): what a
// reader says before a combo box, whose own name is its choice.
inline QStringList labelledBy(QWidget* widget)
{
    QStringList out;
    if (QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr)
        for (const auto& [other, relation] : iface->relations(QAccessible::Label))
            out << other->text(QAccessible::Name);
    return out;
}

// True when the widget is announced by words a person reads, not its
// identifier.
inline bool hasSpokenName(QWidget* widget)
{
    const QString name = spokenName(widget);
    return !name.trimmed().isEmpty() && name != widget->objectName() && !looksLikeIdentifier(name);
}

} // namespace mk::test
