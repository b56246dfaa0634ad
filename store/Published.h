#pragma once

#include <QObject>
#include <utility>

namespace mk {

// Sets a published field and emits its change signal, but only when the new
// value differs from the held one: observers redraw on every emission, and a
// snapshot that brings nothing new must not make every screen do so.
// Returns whether the field changed.
template <typename Owner, typename T, typename V>
bool publish(Owner* owner, T& field, V&& value, void (Owner::*changed)())
{
    if (field == value)
        return false;
    field = std::forward<V>(value);
    emit(owner->*changed)();
    return true;
}

} // namespace mk
