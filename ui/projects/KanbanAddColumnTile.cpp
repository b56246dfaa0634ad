/*
 * Paints a fixed-size button by hand: a rounded outline with a plus symbol and the button's text
 * centred inside. Colours are looked up at each paint, so nothing has to be refreshed here but the
 * painting itself. Keyboard focus replaces the dashed outline with a solid accent one.
 */
#include "ui/projects/KanbanAddColumnTile.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"

#include <QPainter>

namespace mk {

KanbanAddColumnTile::KanbanAddColumnTile(QWidget* parent) : QAbstractButton(parent)
{
    identified(this, kIdentifier);
    setText(tr("Add Column"));
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::TabFocus);
}

QColor KanbanAddColumnTile::tileColor() const
{
    return ColorRoles::of(this).secondaryText();
}

void KanbanAddColumnTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = tileColor();
    const qreal line = 1.5;
    QPen dashed(ColorRoles::withOpacity(color, 0.3), line);
    // Dash lengths are in pen widths: 6 on, 4 off.
    dashed.setDashPattern({6 / line, 4 / line});
    p.setPen(hasFocus() ? QPen(ColorRoles::of(this).accent(), 2) : dashed);
    p.setBrush(Qt::NoBrush);
    // A stroke lies half on each side of its path, so the rectangle is drawn in by 0.75 to keep
    // the 1.5 wide line inside the tile.
    const qreal half = line / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 16, 16);

    const QFont font = pixelFont(12, QFont::Medium);
    const QFontMetrics metrics(font);
    const int symbol = 20;
    const int spacing = 8;
    // Symbol, gap and text are centred as one block: with a text height of 15 the stack is 43, top
    // is 28 and the text starts at 56.
    const int stack = symbol + spacing + metrics.height();
    const int top = (height() - stack) / 2;
    IconProvider::shared().paint(p, QRectF((width() - symbol) / 2.0, top, symbol, symbol), u"plus", color);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRect(0, top + symbol + spacing, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, text());
}

} // namespace mk
