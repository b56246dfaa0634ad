/*
 * Turns symbol names into marks drawn with an icon font, or into circles when the font did not
 * load. paint() does the drawing; pixmap() runs it when QPixmapCache has no image for the key, and
 * paintCached(), icon() and menuIcon() take their images from pixmap(). The font family found by
 * the constructor chooses between glyph and circle, and is part of the cache key, so providers
 * with different fonts do not share images.
 */
#include "ui/components/IconProvider.h"

#include "ui/components/SymbolGlyphTable.h"
#include "ui/theme/PopupsFollowMode.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace mk {

QString IconProvider::defaultFontPath()
{
    return QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

const IconProvider& IconProvider::shared()
{
    // Built at the first call, so that call must come after the QGuiApplication exists.
    static const IconProvider provider(defaultFontPath());
    return provider;
}

IconProvider::IconProvider(const QString& fontPath)
{
    const int id = QFontDatabase::addApplicationFont(fontPath);
    // A negative id means the file did not load. The empty list sends that case and a font without
    // families through the same exit, with m_family left empty for hasFont() to report.
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        qWarning("icon font not loaded from %s; symbols draw as circles", qPrintable(fontPath));
        return;
    }
    m_family = families.first();
}

QFont IconProvider::font(qreal pixelSize) const
{
    QFont font(m_family);
    // setPixelSize() needs a value above 0, so a size that rounds to 0 becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    // Keeps Qt from fetching a glyph this font lacks from some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

char16_t IconProvider::glyph(QAnyStringView symbolName)
{
    return glyphForSymbol(symbolName).value_or(fallbackGlyph);
}

void IconProvider::paint(QPainter& painter, const QRectF& rect, QAnyStringView symbolName, const QColor& color) const
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (hasFont()) {
        painter.setFont(font(side));
        painter.setPen(color);
        const QString mark(QChar(glyph(symbolName)));
        // A row of marks overlaps the glyph's empty sides so the row stays
        // inside the square.
        const int repeat = glyphRepeat(symbolName);
        // Marks stand 0.26 of the side apart, centred on the square. Three marks at side 20 get
        // the offsets -5.2, 0 and 5.2; a single mark gets 0.
        const qreal step = side * 0.26;
        for (int i = 0; i < repeat; ++i)
            painter.drawText(square.translated((i - (repeat - 1) / 2.0) * step, 0), Qt::AlignCenter, mark);
    } else {
        // The line is a twelfth of the side, 2 px at side 24, but at least 1 px so that small
        // circles stay visible.
        painter.setPen(QPen(color, qMax<qreal>(1.0, side / 12)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(square.adjusted(side / 6, side / 6, -side / 6, -side / 6));
    }
    painter.restore();
}

void IconProvider::paintCached(QPainter& painter, const QRectF& rect, QAnyStringView symbolName,
                               const QColor& color) const
{
    const int side = qRound(qMin(rect.width(), rect.height()));
    if (side <= 0)
        return;
    // Asking for the image at the target's own pixel ratio keeps it sharp on dense screens;
    // without a device the ratio is 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF square(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    painter.drawPixmap(square.topLeft(), pixmap(symbolName, color, side, dpr));
}

QPixmap IconProvider::pixmap(QAnyStringView symbolName, const QColor& color, int side, qreal devicePixelRatio) const
{
    // Bars and menus ask for the same few symbols on every refresh; each is
    // drawn once per font, colour, size and pixel ratio, which is all that
    // goes into it.
    const SymbolGlyph* entry = findSymbolGlyph(symbolName);
    // A name missing from the table gets the fallback's key, so unknown names share one image per
    // colour and size. rgba() includes alpha, which keeps translucent colours apart from opaque
    // ones.
    const QString key = QStringLiteral("mk-symbol:%1x%2:%3:%4:%5:%6")
                            .arg(QString::number(entry ? entry->glyph : fallbackGlyph),
                                 QString::number(entry ? entry->repeat : 1), QString::number(color.rgba(), 16),
                                 QString::number(side), QString::number(devicePixelRatio), m_family);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // The side is in logical pixels: 16 at ratio 2 allocates 32 x 32, and once the ratio is set
    // the painter still works in 0 to 16.
    pixmap = QPixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, side, side), symbolName, color);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

namespace {

// Relative luminance as WCAG defines it: each channel is made linear before the weights apply.
// Alpha is left out.
double luminance(const QColor& c)
{
    const auto channel = [](float v) { return v <= 0.03928f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of arguments does not matter. Equal colours give 1,
// black and white 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// A tint must be opaque to be used, because contrast() ignores alpha and would measure a
// see-through tint as a colour that never appears. A refused tint gives way to the menu's text
// colour.
QIcon IconProvider::menuIcon(const QWidget* menu, QAnyStringView symbolName, std::optional<QColor> tint, int side) const
{
    // The colours the menu will show in: built before it shows, its entries
    // would otherwise take the system's.
    const QPalette palette = modePalette(menu);
    const QColor background = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    // Large-text contrast (3:1) is what a symbol needs to be made out.
    const QColor normal = tint && tint->alpha() == 255 && contrast(*tint, background) >= 3.0 ? *tint : text;
    const QColor highlighted = palette.color(QPalette::Active, QPalette::HighlightedText);
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(pixmap(symbolName, normal, side, ratio), QIcon::Normal);
        // Active and Selected get their own images, as Qt would otherwise derive them from the
        // normal one, in the wrong colour for a highlighted entry.
        icon.addPixmap(pixmap(symbolName, highlighted, side, ratio), QIcon::Active);
        icon.addPixmap(pixmap(symbolName, highlighted, side, ratio), QIcon::Selected);
    }
    return icon;
}

QIcon IconProvider::icon(QAnyStringView symbolName, const QColor& color, int side) const
{
    QIcon icon;
    icon.addPixmap(pixmap(symbolName, color, side, 1.0));
    icon.addPixmap(pixmap(symbolName, color, side, 2.0));
    return icon;
}

} // namespace mk
