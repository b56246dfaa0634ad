/*
 * Measures and paints one project line. Widths are worked out from the trailing edge inwards: the
 * counts, chevron and badge are subtracted from the row, the name wraps in what is left, and its
 * lines decide the row's height. Height calculation and painting share the same wrapping helper
 * and name width, so at a given width the painted lines are the ones the height was computed for.
 * A change of look must go through setLook, which asks for a new layout or just a repaint.
 */
#include "ui/projects/ProjectRowButton.h"

#include "ui/components/ColorFromName.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"

#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace mk {

namespace {

constexpr int kIconColumn = 32;
constexpr int kSpacing = 14;

// No number while the count is not known yet (below zero).
QString number(int n)
{
    return n < 0 ? QString() : QString::number(n);
}

// Lays the name out within `width`; returns the widest line's width and the
// height of all lines.
QSizeF layOutName(QTextLayout& layout, int width)
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(pixelFont(16, QFont::Medium));
    // Some fonts report a negative leading; it is clamped below so that lines are never pulled
    // into each other.
    const qreal leading = QFontMetricsF(layout.font()).leading();
    qreal y = 0;
    qreal widest = 0;
    layout.beginLayout();
    // createLine returns an invalid line once the text is used up. A line needs its width set
    // before its height and natural width mean anything.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + std::max<qreal>(0, leading);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, y};
}

} // namespace

ProjectRowButton::ProjectRowButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask heightForWidth only of widgets whose size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ProjectRowButton::setLook(const ProjectRowLook& look)
{
    const bool reflow = look.name != m_look.name || look.noteCount != m_look.noteCount || look.count != m_look.count ||
                        look.isShared != m_look.isShared;
    m_look = look;
    setToolTip(QString());
    // Painted: heard by the project's name, then what the row shows beside it.
    setAccessibleName(look.name);
    QStringList details;
    if (look.isShared)
        details << tr("Shared");
    // Counts of zero or below are left out of the spoken description.
    if (look.count > 0)
        details << (look.count == 1 ? tr("1 task") : tr("%1 tasks").arg(look.count));
    if (look.noteCount > 0)
        details << (look.noteCount == 1 ? tr("1 note") : tr("%1 notes").arg(look.noteCount));
    setAccessibleDescription(details.join(QStringLiteral(", ")));
    // A name that may wrap differently can change the row's height, so the parent layout has to
    // ask again; a new icon or colour needs only the repaint.
    if (reflow)
        updateGeometry();
    update();
}

int ProjectRowButton::badgeWidth() const
{
    return m_look.isShared ? 12 + 6 : 0;
}

int ProjectRowButton::trailingWidth() const
{
    // The font sizes must match those in paintEvent, or the name would wrap against a width the
    // numbers do not really take.
    int w = 0;
    if (m_look.noteCount >= 1)
        w += 11 + 3 + QFontMetrics(pixelFont(13)).horizontalAdvance(number(m_look.noteCount)) + kSpacing;
    w += QFontMetrics(pixelFont(14)).horizontalAdvance(number(m_look.count));
    if (m_look.showsChevron)
        w += kSpacing + 12;
    return w;
}

int ProjectRowButton::nameWidth(int width) const
{
    const int left = kIconColumn + kSpacing;
    // At width 320 with 20 for the trailing part and no badge: 320 - 46 - 14 - 20 - 0 - 14 = 226.
    // The floor of 40 keeps the wrap width positive in a very narrow row.
    return std::max(40, width - left - kSpacing - trailingWidth() - badgeWidth() - kSpacing);
}

QRect ProjectRowButton::nameRect(int width) const
{
    const int available = nameWidth(width);
    QTextLayout layout(m_look.name);
    const QSizeF bounds = layOutName(layout, available);
    const QFontMetrics fm(pixelFont(16, QFont::Medium));
    // The width shrinks to the widest line, rounded up, so the badge sits right behind a short
    // name. The top is 0 here; paintEvent centres the rectangle.
    return QRect(kIconColumn + kSpacing, 0, std::min(available, int(std::ceil(bounds.width()))),
                 std::max(int(std::ceil(bounds.height())), fm.height()));
}

QStringList ProjectRowButton::nameLines(int width) const
{
    QTextLayout layout(m_look.name);
    layOutName(layout, nameWidth(width));
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.append(m_look.name.mid(line.textStart(), line.textLength()));
    }
    return lines;
}

int ProjectRowButton::heightForWidth(int width) const
{
    // A one-line name still gets a row of at least 24, which leaves room for the icon's height of
    // 22.
    return std::max(24, nameRect(width).height());
}

QSize ProjectRowButton::sizeHint() const
{
    const int w = 320;
    // 320 is just a sample width; the real height follows from heightForWidth once the layout has
    // settled the width.
    return {w, heightForWidth(w)};
}

QSize ProjectRowButton::minimumSizeHint() const
{
    return {kIconColumn + 120, 24};
}

void ProjectRowButton::paintEvent(QPaintEvent*)
{
    const ColorRoles roles = ColorRoles::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    const QColor muted = roles.secondaryText();
    // A project without a colour, or with one that colorFromName finds nothing for, takes the
    // accent colour.
    const auto own = m_look.color ? colorFromName(*m_look.color) : std::nullopt;
    const QColor iconColor = own.value_or(roles.accentMark());
    const IconProvider& icons = IconProvider::shared();
    icons.paint(p, QRectF(0, (h - 22) / 2.0, kIconColumn, 22), m_look.icon, iconColor);

    const QRect name = nameRect(width()).translated(0, (h - nameRect(width()).height()) / 2);
    p.setFont(pixelFont(16, QFont::Medium));
    p.setPen(roles.primaryText());
    // Laid out again because nameRect hands back only the rectangle; the same width gives the same
    // lines.
    QTextLayout layout(m_look.name);
    layOutName(layout, nameWidth(width()));
    layout.draw(&p, name.topLeft());
    if (m_look.isShared)
        icons.paint(p, QRectF(name.right() + 6, (h - 14) / 2.0, 14, 14), u"person.2.fill", muted);

    // x is the right edge of the space still free and moves left as each item is drawn.
    int x = width();
    if (m_look.showsChevron) {
        icons.paint(p, QRectF(x - 14, (h - 14) / 2.0, 14, 14), u"chevron.right", muted);
        x -= 12 + kSpacing;
    }
    p.setPen(muted);
    p.setFont(pixelFont(14));
    const QString count = number(m_look.count);
    const int countWidth = QFontMetrics(p.font()).horizontalAdvance(count);
    p.drawText(QRect(x - countWidth, 0, countWidth, h), Qt::AlignVCenter | Qt::AlignRight, count);
    x -= countWidth + kSpacing;
    if (m_look.noteCount >= 1) {
        p.setFont(pixelFont(13));
        const QString notes = number(m_look.noteCount);
        const int noteWidth = QFontMetrics(p.font()).horizontalAdvance(notes);
        p.drawText(QRect(x - noteWidth, 0, noteWidth, h), Qt::AlignVCenter | Qt::AlignRight, notes);
        icons.paint(p, QRectF(x - noteWidth - 3 - 13, (h - 13) / 2.0, 13, 13), u"doc.text", muted);
    }
}

} // namespace mk
