/*
 * Builds the whole palette for a popup from a theme's hex colours and a mode. The mode first
 * settles the surface, text and highlight; the fainter text and outline are then derived from the
 * text colour, and the loop spreads them all over the palette's roles. Nothing is cached, so each
 * call reads the hex colours again.
 */
#include "ui/theme/PopupPalette.h"

#include "ui/theme/HexColor.h"
#include "ui/theme/ThemePalette.h"

namespace mk {

QPalette popupPalette(AppTheme theme, AppearanceMode mode)
{
    const ThemePalette& colours = palette(theme);
    const bool light = mode == AppearanceMode::light;
    // This is the bottom colour of the mode's background gradient, the same one backgroundHexes
    // returns second.
    const QColor surface = colorFromHex(mode == AppearanceMode::medium ? colours.mediumBottom
                                        : light                        ? colours.lightBottom
                                                                       : colours.darkBottom);
    const QColor text = light ? colorFromHex(QLatin1StringView("111827")) : QColor(Qt::white);
    // In medium the marked row is white with dark text, as medium controls
    // are tinted; elsewhere it takes the theme's accent.
    const QColor highlight = mode == AppearanceMode::medium ? QColor(Qt::white) : colorFromHex(colours.accent);
    const QColor highlightedText = mode == AppearanceMode::medium ? colorFromHex(QLatin1StringView("111827"))
                                                                  : QColor(Qt::white);
    // The faded variants start from the text colour, so they are translucent white in dark and
    // medium and translucent near black in light. The text is opaque, so setting the alpha gives
    // the exact opacity.
    QColor disabledText = text;
    disabledText.setAlphaF(0.35f);
    QColor secondaryText = text;
    secondaryText.setAlphaF(0.6f);
    QColor outline = text;
    outline.setAlphaF(0.18f);

    QPalette p;
    // A QPalette keeps each group's colours separately, so all three are written; a skipped group
    // would keep the default palette's colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Sharing one surface leaves alternate rows unstriped and buttons level with the window.
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button})
            p.setColor(group, role, surface);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, disabled ? disabledText : text);
        p.setColor(group, QPalette::PlaceholderText, disabled ? disabledText : secondaryText);
        // The highlight pair stays the same in the disabled group, unlike the text roles above.
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, highlightedText);
        // Styles draw frames and bevels from these shades: the darker roles become a faint line at
        // 18 % of the text colour, and the lighter ones below merge into the surface.
        p.setColor(group, QPalette::Mid, outline);
        p.setColor(group, QPalette::Dark, outline);
        p.setColor(group, QPalette::Shadow, outline);
        p.setColor(group, QPalette::Light, surface);
        p.setColor(group, QPalette::Midlight, surface);
        p.setColor(group, QPalette::BrightText, text);
        // Links keep the accent in medium too, where the highlight turns white.
        p.setColor(group, QPalette::Link, colorFromHex(colours.accent));
    }
    return p;
}

} // namespace mk
