#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QColor>

namespace mk {

// The colours of a statistics card. The background is the theme's medium
// gradient in every mode; only the highlight follows the mode.
struct ShareCardLook {
    QColor top;
    QColor bottom;
    QColor accent;
    // White on the medium gradient, the accent in dark and light.
    QColor highlight;

    static ShareCardLook of(AppTheme theme, AppearanceMode mode);
};

} // namespace mk
