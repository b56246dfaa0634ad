#pragma once

// Pictures of a widget as a test left it, in each appearance mode, for
// people to look at. Written only when MARROWICK_SHOTS names a folder (run
// under a real display for real fonts); otherwise nothing happens.
#include "support/UiDriver.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDir>
#include <QWidget>

namespace mk::test {

// The mode is written on `carrier` when given (the window a sheet is shown
// over, so the picture is the sheet following its window), else on `widget`.
inline void shootInEachMode(QWidget* widget, const QString& name, QWidget* carrier = nullptr)
{
    const QString folder = qEnvironmentVariable("MARROWICK_SHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    QWidget* written = carrier ? carrier : widget;
    const AppearanceMode before = environmentAppearanceMode(written);
    for (const auto& [mode, suffix] :
         {std::pair{AppearanceMode::medium, "medium"}, std::pair{AppearanceMode::dark, "dark"},
          std::pair{AppearanceMode::light, "light"}}) {
        setEnvironmentAppearanceMode(written, mode);
        UiDriver::settle(8);
        widget->grab().save(QDir(folder).filePath(name + QLatin1Char('-') + QLatin1String(suffix) + ".png"));
    }
    setEnvironmentAppearanceMode(written, before);
    UiDriver::settle(3);
}

} // namespace mk::test
