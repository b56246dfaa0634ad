#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QPalette>

namespace mk {

// The colours of a drop-down list, menu or calendar a control opens: it
// lies on the theme's colour for the mode, as the screen that opened it
// does, with text that reads on it and the row under the pointer marked.
QPalette popupPalette(AppTheme theme, AppearanceMode mode);

} // namespace mk
