/*
 * Turns stored settings into what the studio page draws, and the page's taps into stored settings.
 * Theme and mode are read from Settings on each query, while the selected icon option and the
 * light flag are held here. Writes to theme or mode come back through the Settings signal, which
 * is passed on as changed; the icon actions also emit it themselves.
 */
#include "ui/shell/IconFirstStudioModel.h"

#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "ui/shell/AlternateIconName.h"
#include "ui/theme/HexColor.h"

namespace mk {
namespace {

QColor whiteAt(qreal opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

QColor hexAt(QAnyStringView hex, qreal opacity)
{
    QColor c = colorFromHex(hex);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

StudioColours studioColours(AppearanceMode mode, AppTheme theme)
{
    const QColor accent = colorFromHex(palette(theme).accent);
    switch (mode) {
    case AppearanceMode::medium:
        // Medium uses white for accent text, so the theme has no effect on this set.
        return {Qt::white, whiteAt(0.80), whiteAt(0.64), whiteAt(0.12), whiteAt(0.18), Qt::white};
    case AppearanceMode::light:
        return {colorFromHex(u"111827"), hexAt(u"111827", 0.72),
                hexAt(u"111827", 0.50),  Qt::white,
                colorFromHex(u"E5E7EB"), accent};
    case AppearanceMode::dark: break;
    }
    return {Qt::white, whiteAt(0.70), whiteAt(0.50), whiteAt(0.06), whiteAt(0.10), accent};
}

// The icon style is read from the end of the alternate icon name; with no name set the empty
// string fails the test and the style is dark.
IconFirstStudioModel::IconFirstStudioModel(Settings& settings, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_selectedIconOption(AppIconOption::current(settings)),
      m_useLightIcon(alternateIconName(settings).value_or(QString()).endsWith(QStringLiteral("Light")))
{
    // Only these two keys are forwarded, which is why toggling the icon style has to emit for
    // itself.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == settingsKeys::appTheme || key == settingsKeys::appearanceMode)
            emit changed();
    });
}

QString IconFirstStudioModel::storedTheme() const
{
    return m_settings.get(settingsKeys::appTheme);
}

QString IconFirstStudioModel::storedMode() const
{
    return m_settings.get(settingsKeys::appearanceMode);
}

AppTheme IconFirstStudioModel::currentTheme() const
{
    return themeOrStellar(storedTheme());
}

AppearanceMode IconFirstStudioModel::modeBranch() const
{
    const QString mode = storedMode();
    if (mode == u"medium")
        return AppearanceMode::medium;
    if (mode == u"light")
        return AppearanceMode::light;
    return AppearanceMode::dark;
}

StudioColours IconFirstStudioModel::colours() const
{
    return studioColours(modeBranch(), currentTheme());
}

QColor IconFirstStudioModel::accent() const
{
    return colorFromHex(palette(currentTheme()).accent);
}

std::pair<QColor, QColor> IconFirstStudioModel::backgroundColours() const
{
    const auto [top, bottom] = backgroundHexes(currentTheme(), modeBranch());
    return {colorFromHex(top), colorFromHex(bottom)};
}

bool IconFirstStudioModel::isModeMarked(AppearanceMode mode) const
{
    // Compares the raw string, not the resolved mode: an unknown value draws as dark, yet the dark
    // chip stays unmarked.
    return storedMode() == rawValue(mode);
}

bool IconFirstStudioModel::isSwatchMarked(AppTheme theme) const
{
    return storedTheme() == rawValue(theme);
}

QString IconFirstStudioModel::themeAndModeLine() const
{
    return QString(palette(currentTheme()).displayName) + QStringLiteral(" \u2022 ") + modeWord(modeBranch());
}

QString IconFirstStudioModel::iconStyleText() const
{
    return m_useLightIcon ? QStringLiteral("Light") : QStringLiteral("Dark");
}

QColor IconFirstStudioModel::chipForeground(AppearanceMode mode) const
{
    // A marked chip is filled with the accent, so its text colour is chosen to suit that accent
    // and not the page.
    if (isModeMarked(mode))
        return colorFromHex(preferredForegroundHex(palette(currentTheme()).accent));
    return colours().secondaryText;
}

void IconFirstStudioModel::appeared()
{
    // The light flag is not read again here, only the option.
    m_selectedIconOption = AppIconOption::current(m_settings);
    emit changed();
}

void IconFirstStudioModel::tapTile(const AppIconOption& option)
{
    // Set before the settings are written, so that a listener called during the write already sees
    // the new tile.
    m_selectedIconOption = option;
    m_settings.set(settingsKeys::appTheme, rawValue(option.theme));
    setAlternateIconName(m_settings, appIconName(option.theme, m_useLightIcon));
    emit changed();
}

void IconFirstStudioModel::toggleIconStyle()
{
    m_useLightIcon = !m_useLightIcon;
    // Uses the selected icon's theme, not the window theme, so a palette picked separately does
    // not recolour the icon.
    setAlternateIconName(m_settings, appIconName(m_selectedIconOption.theme, m_useLightIcon));
    emit changed();
}

void IconFirstStudioModel::tapMode(AppearanceMode mode)
{
    // No emit is needed: the page hears of the change through the Settings signal connected in the
    // constructor.
    m_settings.set(settingsKeys::appearanceMode, rawValue(mode));
}

void IconFirstStudioModel::tapSwatch(AppTheme theme)
{
    m_settings.set(settingsKeys::appTheme, rawValue(theme));
}

} // namespace mk
