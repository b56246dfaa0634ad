#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QWidget>

namespace mk {

// The provider's four-colour "G", drawn from a 24-unit design grid scaled by
// the frame's width (both axes: a square frame is expected).
class GoogleGGlyph : public QWidget {
    Q_OBJECT
public:
    struct Shape {
        QPainterPath path;
        QColor color;
    };

    explicit GoogleGGlyph(QWidget* parent = nullptr);

    // Blue, green, yellow, red, in drawing order, for a canvas `width` wide.
    static QList<Shape> shapes(qreal width);
    static void paint(QPainter& painter, const QRectF& frame);

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mk
