/*
 * Lists one icon option per theme and finds the one in use by comparing names. Light and dark
 * variants lead to the same option.
 */
#include "ui/shell/AppIconOption.h"

#include "ui/shell/AlternateIconName.h"

namespace mk {

const QList<AppIconOption>& AppIconOption::allOptions()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QList<AppIconOption> options = [] {
        QList<AppIconOption> list;
        for (AppTheme theme : allThemes())
            list.append({palette(theme).displayName, theme});
        return list;
    }();
    return options;
}

AppIconOption AppIconOption::current(const Settings& settings)
{
    const std::optional<QString> name = alternateIconName(settings);
    for (const AppIconOption& option : allOptions()) {
        const QString base = QStringLiteral("AppIcon") + QString(option.displayName).remove(u' ');
        // The stellar dark icon is the app's own and has no name.
        if (option.theme == AppTheme::stellar && !name)
            return option;
        // An absent name equals no string, so it can match only the stellar check above.
        if (option.theme != AppTheme::stellar && name == base)
            return option;
        if (name == base + QStringLiteral("Light"))
            return option;
    }
    return allOptions().first();
}

} // namespace mk
