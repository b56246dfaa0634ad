#pragma once

#include <QtGlobal>

namespace mk {

// A window of the app the sign-in returns to, as an opaque handle: the
// account client never touches widgets; the shell turns it back into one.
struct WindowAnchor {
    quintptr handle = 0;

    friend bool operator==(const WindowAnchor&, const WindowAnchor&) = default;
};

} // namespace mk
