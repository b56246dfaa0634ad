#pragma once

#include <utility>

namespace mk {

// Gives `field` the new value and says whether that changed it, so that a
// model's setter announces only a real change (a view that writes back what
// it shows then causes no second round of updates).
template <typename T, typename U>
bool assignIfChanged(T& field, U&& value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}

} // namespace mk
