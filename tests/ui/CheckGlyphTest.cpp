/*
 * Checks the tick glyph at three levels: the path that checkShapePath fits into a rectangle, the
 * widget that paints it in a colour, and the free painting function at size zero. The path tests
 * compare outline points with coordinates in a 2048-unit design square. The painting tests render
 * into images cleared to transparent, so whatever alpha they find was put there by the glyph.
 */
#include "ui/components/CheckGlyph.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QList<QPointF> points(const QPainterPath& path)
{
    QList<QPointF> list;
    for (int i = 0; i < path.elementCount(); ++i)
        list << QPointF(path.elementAt(i));
    return list;
}

TEST(CheckGlyph, OutlineKeepsDesignUnitsAndScalesIntoTheRect)
{
    const QPainterPath design = mk::checkShapePath(QRectF(0, 0, 2048, 2048));
    EXPECT_EQ(QPointF(design.elementAt(0)), QPointF(192, 444));
    // The tip's half circle runs from (1942, 323) round its lower-left side
    // to (1971, 351), where the stroke continues: it notches the tip inwards.
    const QList<QPointF> full = points(design);
    const auto has = [&](QPointF want) {
        return std::any_of(full.begin(), full.end(), [&](QPointF p) { return QLineF(p, want).length() < 1e-3; });
    };
    EXPECT_TRUE(has(QPointF(1971, 351)));
    EXPECT_TRUE(has(QPointF(1679, 752)));
    EXPECT_TRUE(design.contains(QPointF(1900, 400)));
    // The half circle's ends have their midpoint at (1956.5, 337) and its radius is about 20.2.
    // This point is about 18.4 away on the lower-left side, so it falls in the notch.
    EXPECT_FALSE(design.contains(QPointF(1942.5, 349)));
    EXPECT_TRUE(full.contains(QPointF(569, 1656)));

    const QList<QPointF> half = points(mk::checkShapePath(QRectF(0, 0, 1024, 1024)));
    const QList<QPointF> moved = points(mk::checkShapePath(QRectF(10, 20, 2048, 2048)));
    // The loop indexes half with full's positions, so a shorter list must stop the test here.
    ASSERT_EQ(half.size(), full.size());
    for (qsizetype i = 0; i < full.size(); ++i) {
        // The start point (192, 444) becomes (96, 222) at half size and (202, 464) when moved.
        EXPECT_NEAR(half[i].x(), full[i].x() / 2, 1e-9);
        EXPECT_NEAR(half[i].y(), full[i].y() / 2, 1e-9);
        EXPECT_NEAR(moved[i].x(), full[i].x() + 10, 1e-9);
        EXPECT_NEAR(moved[i].y(), full[i].y() + 20, 1e-9);
    }
    EXPECT_EQ(design.fillRule(), Qt::OddEvenFill);
}

TEST(CheckGlyph, EmptyRectGivesFlatOutline)
{
    const QPainterPath flat = mk::checkShapePath(QRectF(0, 0, 0, 100));
    // Each axis scales by its own side: zero width folds the outline onto a vertical line that
    // keeps its height.
    EXPECT_EQ(flat.boundingRect().width(), 0);
    EXPECT_GT(flat.boundingRect().height(), 0);
}

TEST(CheckGlyph, IconWidgetIsSquareAndPaintsItsColour)
{
    mk::CheckIcon icon(QColor(0x1D, 0x4E, 0xD8), 64);
    EXPECT_EQ(icon.size(), QSize(64, 64));
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so without this the alpha check below would read
    // chance values.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's background out of the image, so
    // the corner can stay transparent.
    icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Inside the bar, outside every subpath.
    EXPECT_EQ(image.pixelColor(20, 18), QColor(0x1D, 0x4E, 0xD8));
    EXPECT_EQ(image.pixelColor(2, 60).alpha(), 0);
}

TEST(CheckGlyph, SizeZeroDrawsNothing)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    mk::paintCheckIcon(painter, QPointF(4, 4), 0, Qt::red);
    painter.end();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
}

} // namespace
