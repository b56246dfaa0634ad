/*
 * Gives the parser the emoji strings for its chips, written as Unicode escapes so that they do not
 * depend on the encoding of the source.
 */
#pragma once

#include <QString>

namespace mk::chipEmoji {

// One emoji per kind of chip.
inline QString day()
{
    return QStringLiteral("\U0001F4C5");
}
inline QString time()
{
    return QStringLiteral("\u23F0");
}
inline QString recurrence()
{
    return QStringLiteral("\U0001F504");
}
inline QString high()
{
    return QStringLiteral("\U0001F534");
}
inline QString medium()
{
    return QStringLiteral("\U0001F7E1");
}
inline QString project()
{
    return QStringLiteral("\U0001F4C1");
}

} // namespace mk::chipEmoji
