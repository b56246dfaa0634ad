#pragma once

#include <QAccessible>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

class QWidget;

namespace mk {

// What a screen reader is told a painted widget is, where the widget's class
// would tell it wrong: a painted check box is a check box, not a push
// button; a row of tab buttons holds page tabs, not check boxes; a painted
// title is text, not a filler. Set in the widget's constructor; an
// interface a reader was given before is dropped for the new one. Qt's own
// widget classes keep Qt's interfaces: give a subclass of one (with its own
// Q_OBJECT) the role, as the classes below do.
//
// Invariant: a widget given a role reports that role, its checked state
// where it is a checkable button (selected too, as a page tab), and takes
// the press action as a click; a widget hidden from readers reports no
// children and is invisible to them.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Puts these roles, and the drop-down lists' (ComboListAccessible), in
// place for the whole application; a window calls it as it is built. Later
// calls do nothing.
void installAccessibleRoles();

// Keeps a widget that is never shown (a tab widget's hidden bar) and all it
// holds out of what a reader walks.
void hideFromAccessibility(QWidget* widget);

// A push button heard as one radio button of a segmented choice, ticked
// while checked.
class SegmentButton : public QPushButton {
    Q_OBJECT
public:
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);
};

// A tool button heard as a page tab, selected while checked.
class PageTabButton : public QToolButton {
    Q_OBJECT
public:
    explicit PageTabButton(QWidget* parent = nullptr);
};

// A tab widget whose own bar stays hidden behind another way between its
// pages (a row of PageTabButtons): the bar is kept from readers, or they
// would hear the tabs twice.
class BarlessTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit BarlessTabWidget(QWidget* parent = nullptr);
};

} // namespace mk
