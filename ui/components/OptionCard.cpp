/*
 * Paints a clickable card: a symbol on the left, a name with an optional detail line beneath it,
 * and a plus icon on the right. sizeHint sets the card's height, and paintEvent centres icons and
 * text within the padded area, cutting text that is too wide. Colours come from ColorRoles at each
 * paint, so an environment change calls for just a repaint.
 */
#include "ui/components/OptionCard.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace mk {

namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 14;
constexpr int kSpacing = 14;
constexpr int kIconFrame = 32;
constexpr int kTrailing = 20;

} // namespace

OptionCard::OptionCard(const QString& symbol, const QString& name, const QString& detail, const QString& identifier,
                       QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_name(name), m_detail(detail)
{
    // Painted: heard by its name, then its detail.
    setObjectName(identifier);
    setAccessibleName(name);
    setAccessibleDescription(detail);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OptionCard::sizeHint() const
{
    const QFontMetrics name(pixelFont(font(), 16, QFont::Medium));
    int text = name.height();
    if (!m_detail.isEmpty())
        text += 2 + QFontMetrics(pixelFont(font(), 13)).height();
    // The icon frame sets the least height: a name 19 high alone gives 32 + 28 = 60, while a
    // detail line of 16 makes the text 37 and the card 65.
    return {320, std::max(text, kIconFrame) + 2 * kPadV};
}

void OptionCard::paintEvent(QPaintEvent*)
{
    const ColorRoles c = ColorRoles::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    p.fillPath(path, c.cardFill());
    p.setPen(QPen(c.cardBorder(), 1));
    p.drawPath(path);

    const QColor mark = c.accentMark();
    const QRect inner = rect().adjusted(kPadH, kPadV, -kPadH, -kPadV);
    const qreal dpr = devicePixelRatioF();
    const QPixmap icon = IconProvider::shared().pixmap(m_symbol, mark, 18, dpr);
    // The 18-pixel symbol sits in the middle of its 32-pixel frame, 7 in from the left; the text
    // position depends on the frame, not on the symbol.
    p.drawPixmap(inner.left() + (kIconFrame - 18) / 2, inner.center().y() - 9, icon);
    const QPixmap plus = IconProvider::shared().pixmap(u"plus.circle", mark, kTrailing, dpr);
    // QRect::right() is the last pixel inside, one less than left plus width, so the added 1
    // brings the icon flush with the padding.
    p.drawPixmap(inner.right() - kTrailing + 1, inner.center().y() - kTrailing / 2, plus);

    const int textLeft = inner.left() + kIconFrame + kSpacing;
    const int textWidth = std::max(0, inner.right() - kTrailing - kSpacing - textLeft);
    const QFont nameFont = pixelFont(font(), 16, QFont::Medium);
    const QFont detailFont = pixelFont(font(), 13);
    const QFontMetrics nm(nameFont);
    const QFontMetrics dm(detailFont);
    const int block = nm.height() + (m_detail.isEmpty() ? 0 : 2 + dm.height());
    // The block uses the same 2-pixel gap as sizeHint; a change to one needs the other.
    int y = inner.center().y() - block / 2;
    p.setFont(nameFont);
    p.setPen(c.primaryText());
    p.drawText(QRect(textLeft, y, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(m_name, Qt::ElideRight, textWidth));
    if (!m_detail.isEmpty()) {
        y += nm.height() + 2;
        p.setFont(detailFont);
        p.setPen(c.secondaryText());
        p.drawText(QRect(textLeft, y, textWidth, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   dm.elidedText(m_detail, Qt::ElideRight, textWidth));
    }
}

bool OptionCard::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        update();
    return QAbstractButton::event(event);
}

} // namespace mk
