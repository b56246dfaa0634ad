#pragma once

#include <QString>
#include <QWidget>

namespace mk {

// A control's accessibility identifier is its object name: what tests and
// tools find it by. It is never what a screen reader says: that is the
// control's accessible name, a person's words. Qt reads a button's, a check
// box's or a label's own text aloud when no accessible name is set, so
// those need nothing more; and a dialog is named by its window title.
template <typename W>
W* identified(W* widget, const QString& identifier)
{
    widget->setObjectName(identifier);
    return widget;
}

// For a control whose own text says nothing Qt can read (an icon-only
// button, a text field, a painted widget): its identifier, and the words a
// person hears for it (the label or placeholder of a field, the tooltip or
// a short description of an icon).
template <typename W>
W* identified(W* widget, const QString& identifier, const QString& spokenName)
{
    widget->setObjectName(identifier);
    widget->setAccessibleName(spokenName);
    return widget;
}

// Qt's calendar draws its month arrows as icons alone: names them for a
// screen reader. `calendar` is a QCalendarWidget (a date field's popup one
// too).
inline void nameCalendarArrows(QWidget* calendar)
{
    if (!calendar)
        return;
    if (auto* previous = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_prevmonth")))
        previous->setAccessibleName(QStringLiteral("Previous Month"));
    if (auto* next = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setAccessibleName(QStringLiteral("Next Month"));
}

// An identifier built from a shown name carries the name without its spaces
// ("Deep Sea" -> "DeepSea").
inline QString withoutSpaces(QString name)
{
    return name.remove(QLatin1Char(' '));
}

} // namespace mk
