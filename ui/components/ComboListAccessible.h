#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace mk {

// What a screen reader is told of a drop-down's list: Qt reports the items of
// a closed list as showing, so a reader reads every choice of every closed
// drop-down. Here the list and its items are invisible while the list is
// closed, and while open each item is named by its text, selected when it is
// the drop-down's choice, and chosen by its press action as by a click.
//
// Invariant: no item of a closed drop-down's list reports itself visible.
QAccessibleInterface* comboListAccessible(const QString& key, QObject* object);

} // namespace mk
