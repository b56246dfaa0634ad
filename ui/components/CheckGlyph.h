#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace mk {

// The app's glyph (a bar with a pointer, a check stroke and a small
// triangle) from its fixed outline on a 2048-unit square grid, scaled into
// rect: x by width/2048, y by height/2048, then moved to the rect's origin.
// A non-square rect stretches it; an empty one gives a flat outline.
QPainterPath checkShapePath(const QRectF& rect);

// Fills the outline (even-odd, antialiased) into the square of side `size`
// centred on `center`. A size of 0 draws nothing.
void paintCheckIcon(QPainter& painter, const QPointF& center, qreal size, const QColor& color);

// The glyph as a widget: exactly size × size, filled with one colour.
class CheckIcon : public QWidget {
    Q_OBJECT
public:
    CheckIcon(const QColor& color, int size, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    int glyphSize() const { return m_size; }
    void setGlyphSize(int size);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_size;
};

} // namespace mk
