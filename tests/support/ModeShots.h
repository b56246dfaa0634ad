#pragma once

// Pictures of a widget as a test left it, in each appearance mode, for
// people to look at. Written only when MARROWICK_SHOTS names a folder (run
// under a real display for real fonts); otherwise nothing happens.
#include "support/UiDriver.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDir>
#include <QWidget>

namespace mk::test {

inline void shootInEachMode(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("MARROWICK_SHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    const AppearanceMode before = environmentAppearanceMode(widget);
    for (const auto& [mode, suffix] : {std::pair{AppearanceMode::medium, "medium"},
                                       std::pair{AppearanceMode::dark, "dark"},
                                       std::pair{AppearanceMode::light, "light"}}) {
        setEnvironmentAppearanceMode(widget, mode);
        UiDriver::settle(8);
        widget->grab().save(QDir(folder).filePath(name + QLatin1Char('-') + QLatin1String(suffix) + ".png"));
    }
    setEnvironmentAppearanceMode(widget, before);
    UiDriver::settle(3);
}

} // namespace mk::test
