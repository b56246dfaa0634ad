/*
 * Wraps text with QTextLayout and draws the resulting lines centred vertically. shownLines does
 * the wrapping for both the height calculation and the painting, so the two agree on the line
 * count at a given width. No lines are cached: a new text or font just asks for a new layout pass
 * and a repaint.
 */
#include "ui/components/LineLimitedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace mk {

LineLimitedLabel::LineLimitedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(qMax(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList LineLimitedLabel::shownLines(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Stops at the line limit. With a limit of 2, lines holds one entry when the second line
        // comes up, so the text from there to the end becomes the last entry; elidedText leaves it
        // unchanged if it fits.
        if (lines.size() == m_maxLines - 1) {
            // The last line we may draw takes the rest of the text, elided.
            const QString rest = m_text.mid(line.textStart()).trimmed();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    // Empty text yields no lines but still counts as one, so the label keeps the height of a line.
    const qsizetype count = qMax<qsizetype>(1, shownLines(width).size());
    return int(count - 1) * metrics.lineSpacing() + metrics.height();
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int oneLine = metrics.horizontalAdvance(m_text);
    return {oneLine, heightForWidth(oneLine)};
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("Wwww\u2026")), metrics.height()};
}

void LineLimitedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const QStringList lines = shownLines();
    const int block = int(lines.size() - 1) * metrics.lineSpacing() + metrics.height();
    // A label shorter than its text block starts at the top instead of above it, so the first line
    // stays visible.
    int y = qMax(0, (height() - block) / 2);
    for (const QString& line : lines) {
        p.drawText(QRect(0, y, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // Line breaks and line height both depend on the font.
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace mk
