#include "ui/components/ColorFromName.h"

#include "ui/components/SystemColors.h"
#include "ui/theme/HexColor.h"

#include <array>

namespace mk {

namespace {

struct NamedColor {
    QLatin1StringView name;
    QColor (*color)();
};

const std::array<NamedColor, 13> kNamedColors{{
    {QLatin1StringView("red"), systemColors::red},
    {QLatin1StringView("orange"), systemColors::orange},
    {QLatin1StringView("yellow"), systemColors::yellow},
    {QLatin1StringView("green"), systemColors::green},
    {QLatin1StringView("mint"), systemColors::mint},
    {QLatin1StringView("teal"), systemColors::teal},
    {QLatin1StringView("cyan"), systemColors::cyan},
    {QLatin1StringView("blue"), systemColors::blue},
    {QLatin1StringView("indigo"), systemColors::indigo},
    {QLatin1StringView("purple"), systemColors::purple},
    {QLatin1StringView("pink"), systemColors::pink},
    {QLatin1StringView("brown"), systemColors::brown},
    {QLatin1StringView("gray"), systemColors::gray},
}};

} // namespace

std::optional<QColor> colorFromName(const QString& name)
{
    if (name.startsWith(QLatin1Char('#')))
        return colorFromHex(name);
    const QString lowered = name.toLower();
    for (const NamedColor& named : kNamedColors)
        if (lowered == named.name)
            return named.color();
    return std::nullopt;
}

} // namespace mk
