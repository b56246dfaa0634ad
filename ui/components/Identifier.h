#pragma once

#include <QString>
#include <QWidget>

namespace mk {

// A control's accessibility identifier is both its object name (what tests
// find it by) and its accessible name (what assistive tools read).
template <typename W>
W* identified(W* widget, const QString& identifier)
{
    widget->setObjectName(identifier);
    widget->setAccessibleName(identifier);
    return widget;
}

// An identifier built from a shown name carries the name without its spaces
// ("Deep Sea" -> "DeepSea").
inline QString withoutSpaces(QString name)
{
    return name.remove(QLatin1Char(' '));
}

} // namespace mk
