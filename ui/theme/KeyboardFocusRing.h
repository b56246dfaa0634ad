#pragma once

namespace mk {

// Draws a ring around the control the keyboard moved to (Tab, Shift+Tab or
// a shortcut), in a colour that reads on the mode its screen is in, so a
// person using the keyboard alone always sees where they are. A click hides
// it again, as desktop apps do, and the next key move brings it back.
// Controls outside any tree that wrote a mode are left alone. Installs
// itself once per application; later calls do nothing.
void makeKeyboardFocusVisible();

} // namespace mk
