#pragma once

#include "ui/theme/AppTheme.h"

#include <QList>
#include <QString>

namespace mk {

class Settings;

// One choice of app icon: a theme's colours, named after the theme.
struct AppIconOption {
    QString displayName;
    AppTheme theme;

    friend bool operator==(const AppIconOption&, const AppIconOption&) = default;

    // One option per theme in theme order, built once.
    static const QList<AppIconOption>& allOptions();
    // The option whose icon shows now, found from the alternate icon name;
    // stellar when there is none or it matches nothing. Names the theme only.
    static AppIconOption current(const Settings& settings);
};

} // namespace mk
