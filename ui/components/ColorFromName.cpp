#include "ui/components/ColorFromName.h"

#include "ui/components/ProjectAppearance.h"
#include "ui/theme/HexColor.h"

namespace mk {

std::optional<QColor> colorFromName(const QString& name)
{
    if (name.startsWith(QLatin1Char('#')))
        return colorFromHex(name);
    // The catalogue's thirteen names are the only names a project stores.
    const QString lowered = name.toLower();
    for (const ProjectAppearance::NamedColor& named : ProjectAppearance::colors())
        if (lowered == named.name)
            return named.color;
    return std::nullopt;
}

} // namespace mk
