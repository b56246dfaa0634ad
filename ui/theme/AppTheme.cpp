/*
 * Holds the fifteen themes' stored names and colours in tables indexed by the enum value, and
 * picks a readable text colour for a background. For the latter, hex text is parsed to a number,
 * split into channels, linearised and weighted into a luminance; two luminances give a contrast
 * ratio. Unreadable input never fails: unknown theme names become stellar and bad hex counts as
 * black.
 */
#include "ui/theme/AppTheme.h"

#include "ui/theme/HexColor.h"

#include <cmath>

namespace mk {
namespace {

using L = QLatin1StringView;

// The order must match the AppTheme values and the rows of kPalettes, as all are joined by index
// alone. A missing entry would still compile and leave an empty one at the end.
constexpr std::array<L, 15> kRawValues{
    L("stellar"), L("nebula"), L("nova"),    L("solar"), L("aurora"), L("eclipse"), L("comet"),  L("quasar"),
    L("mars"),    L("vega"),   L("neptune"), L("void_"), L("ember"),  L("mercury"), L("pulsar"),
};

// Several themes share a colour on purpose (aurora and vega's medium bottom,
// mercury's medium top and icon background).
constexpr std::array<ThemePalette, 15> kPalettes{{
    {L("Stellar"), L("2563EB"), L("0A0F1E"), L("101830"), L("1E3A6B"), L("1A325E"), L("EEF2FC"), L("1D4ED8")},
    {L("Nebula"), L("7C3AED"), L("0F0720"), L("1A1035"), L("553C9A"), L("44337A"), L("F5F3FF"), L("6D28D9")},
    {L("Nova"), L("F43F5E"), L("190A0E"), L("2D1219"), L("9F1239"), L("881337"), L("FFF1F2"), L("E11D48")},
    {L("Solar"), L("F59E0B"), L("1A130A"), L("27200F"), L("78530D"), L("6B4A0C"), L("FFFBEB"), L("D97706")},
    {L("Aurora"), L("10B981"), L("0A1510"), L("0F1F17"), L("1B4332"), L("14532D"), L("ECFDF5"), L("059669")},
    {L("Eclipse"), L("94A3B8"), L("060810"), L("0C1018"), L("2D3B50"), L("1E293B"), L("F0F2F5"), L("111827")},
    {L("Comet"), L("0891B2"), L("0A1518"), L("0F2027"), L("1B5E75"), L("155E75"), L("ECFEFF"), L("0E7490")},
    {L("Quasar"), L("D946EF"), L("150A18"), L("2A1230"), L("86198F"), L("701A75"), L("FDF4FF"), L("C026D3")},
    {L("Mars"), L("DC2626"), L("180A0A"), L("2D1212"), L("991B1B"), L("7F1D1D"), L("FEF2F2"), L("B91C1C")},
    {L("Vega"), L("22C55E"), L("0A1A0F"), L("0F2518"), L("166534"), L("14532D"), L("F0FDF4"), L("16A34A")},
    {L("Neptune"), L("0369A1"), L("0A1218"), L("0E1A25"), L("0E5A85"), L("075985"), L("EFF6FF"), L("0C4A6E")},
    {L("Void"), L("A1A1AA"), L("050505"), L("0A0A0C"), L("3F3F46"), L("27272A"), L("F4F4F5"), L("09090B")},
    {L("Ember"), L("FF6600"), L("1A0F05"), L("271A0A"), L("9A3D00"), L("7C3100"), L("FFF5EB"), L("CC5200")},
    {L("Mercury"), L("64748B"), L("0F1218"), L("1E293B"), L("475569"), L("334155"), L("F1F5F9"), L("475569")},
    {L("Pulsar"), L("6366F1"), L("0B0B20"), L("141435"), L("3730A3"), L("312E81"), L("EEF0FF"), L("4F46E5")},
}};

// The whole text as a base-16 number; a non-digit or a value past the
// signed 64-bit range gives 0, as does empty text.
qint64 parseWholeHex(const QString& text)
{
    qint64 n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int d;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        else
            return 0;
        // Checked before multiplying, since signed overflow is undefined. 7FFFFFFFFFFFFFFF still
        // passes; 8000000000000000 gives 0.
        if (n > (std::numeric_limits<qint64>::max() - d) / 16)
            return 0;
        n = n * 16 + d;
    }
    return n;
}

// Undoes the sRGB transfer curve for one channel, given as 0 to 1; near black the curve is a
// straight line.
double linearised(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

const std::array<AppTheme, 15>& allThemes()
{
    static constexpr std::array<AppTheme, 15> themes{
        AppTheme::stellar, AppTheme::nebula, AppTheme::nova,   AppTheme::solar,   AppTheme::aurora,
        AppTheme::eclipse, AppTheme::comet,  AppTheme::quasar, AppTheme::mars,    AppTheme::vega,
        AppTheme::neptune, AppTheme::void_,  AppTheme::ember,  AppTheme::mercury, AppTheme::pulsar,
    };
    return themes;
}

QString rawValue(AppTheme theme)
{
    return kRawValues[std::size_t(theme)];
}

std::optional<AppTheme> themeFromRawValue(QAnyStringView raw)
{
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        // The comparison is case-sensitive, so "Void" does not match "void_".
        if (QAnyStringView::compare(raw, kRawValues[i]) == 0)
            return AppTheme(i);
    }
    return std::nullopt;
}

AppTheme themeOrStellar(QAnyStringView raw)
{
    return themeFromRawValue(raw).value_or(AppTheme::stellar);
}

// The index is not checked; the value must be one of the fifteen themes.
const ThemePalette& palette(AppTheme theme)
{
    return kPalettes[std::size_t(theme)];
}

double relativeLuminance(QAnyStringView hex)
{
    // The masks below read the low 24 bits, so anything above them in the number is ignored.
    const qint64 n = parseWholeHex(trimmedHexText(hex));
    const double r = linearised(double((n >> 16) & 0xFF) / 255.0);
    const double g = linearised(double((n >> 8) & 0xFF) / 255.0);
    const double b = linearised(double(n & 0xFF) / 255.0);
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

QString preferredForegroundHex(QAnyStringView backgroundHex)
{
    static const QString white = QStringLiteral("FFFFFF");
    static const QString dark = QStringLiteral("111827");
    const double background = relativeLuminance(backgroundHex);
    const double onWhite = contrast(background, relativeLuminance(white));
    const double onDark = contrast(background, relativeLuminance(dark));
    // 4.5 is the WCAG AA minimum for normal text. F59E0B gives about 2.1 with white and 8.3 with
    // dark, so dark is chosen.
    if (onWhite >= 4.5 && onDark < 4.5)
        return white;
    if (onDark >= 4.5 && onWhite < 4.5)
        return dark;
    // Reached when neither colour makes 4.5; the better one wins and a tie goes to white. 7C7C7C
    // gives about 4.17 with white and 4.25 with dark, so dark.
    return onWhite < onDark ? dark : white;
}

} // namespace mk
