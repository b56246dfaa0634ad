#pragma once

#include <QAnyStringView>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;
class QWidget;

namespace mk {

// Draws the app's symbols by name. Screens keep the symbol names as data; this
// maps each to a glyph of the Material Icons font, tinted when drawn. A name
// the table does not know draws a neutral fallback glyph; without the font
// (not installed) every symbol draws as a plain outlined circle.
class IconProvider {
public:
    static QString defaultFontPath();
    // Loads the font shared by the whole process from defaultFontPath().
    static const IconProvider& shared();

    // Needs a QGuiApplication. A path that cannot be loaded leaves the
    // provider without a font (logged once).
    explicit IconProvider(const QString& fontPath);

    bool hasFont() const { return !m_family.isEmpty(); }
    QString fontFamily() const { return m_family; }
    QFont font(qreal pixelSize) const;

    // The glyph drawn for a name: its table entry, else the fallback.
    static char16_t glyph(QAnyStringView symbolName);
    static constexpr char16_t fallbackGlyph = 0xe836; // an empty circle

    // Fills rect's centred square with the symbol in `color`.
    void paint(QPainter& painter, const QRectF& rect, QAnyStringView symbolName, const QColor& color) const;
    // The same from a process-wide pixmap cache (whole-pixel sides): for
    // widgets that repaint many symbols while lists scroll, where shaping a
    // glyph on every paint would cost more than the rest of the row.
    void paintCached(QPainter& painter, const QRectF& rect, QAnyStringView symbolName, const QColor& color) const;
    QPixmap pixmap(QAnyStringView symbolName, const QColor& color, int side, qreal devicePixelRatio = 1.0) const;
    QIcon icon(QAnyStringView symbolName, const QColor& color, int side = 16) const;
    // An icon for an entry of `menu`. Menus are drawn in the colours of the
    // mode they open over (modePalette): the symbol takes that text colour,
    // or `tint` (a warning red, say) where that reads on the menu's
    // background, and the highlighted-text colour on a highlighted entry.
    QIcon menuIcon(const QWidget* menu, QAnyStringView symbolName, std::optional<QColor> tint = std::nullopt,
                   int side = 16) const;

private:
    QString m_family;
};

} // namespace mk
