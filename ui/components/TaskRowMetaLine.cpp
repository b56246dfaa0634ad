/*
 * Lays out a task's meta elements in one row, from left to right, and paints them. Icons, dots and
 * text are drawn directly, while assignees appear through a child widget that has to be positioned
 * to match. Both placeBadges and paintEvent walk the same list and take widths from elementWidth,
 * so a change to an element's drawn size has to be made there too.
 */
#include "ui/components/TaskRowMetaLine.h"

#include "ui/components/AssigneeBadges.h"
#include "ui/components/IconProvider.h"

#include <QPainter>

namespace mk {

namespace {

constexpr int kGap = 8;
constexpr int kInnerGap = 4;
constexpr int kImage = 11;
constexpr int kRecurrenceImage = 10;
constexpr int kDot = 6;
constexpr int kHeight = 16;

using Kind = TaskRowMetaElement::Kind;

} // namespace

TaskRowMetaLine::TaskRowMetaLine(QWidget* parent) : QWidget(parent), m_badges(new AssigneeBadges(this))
{
    // Ignoring the width hint keeps a long project name from forcing the layout wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_badges->hide();
}

void TaskRowMetaLine::setElements(const QList<TaskRowMetaElement>& elements,
                                  const std::optional<QMap<QString, QString>>& assigneeNames)
{
    // Names are passed on before the equality check because they can change while the elements
    // stay the same.
    m_badges->setAssigneeNames(assigneeNames);
    if (elements == m_elements)
        return;
    m_elements = elements;
    QStringList spoken;
    for (const TaskRowMetaElement& e : m_elements)
        if (!e.text.isEmpty())
            spoken.append(e.text);
    setAccessibleName(spoken.join(QStringLiteral(", ")));
    setVisible(!m_elements.isEmpty());
    placeBadges();
    updateGeometry();
    update();
}

QFont TaskRowMetaLine::textFont(const TaskRowMetaElement& element) const
{
    QFont f = font();
    f.setPixelSize(element.kind == Kind::project ? 11 : 12);
    return f;
}

int TaskRowMetaLine::elementWidth(const TaskRowMetaElement& element) const
{
    switch (element.kind) {
    case Kind::recurrence: return kRecurrenceImage + 2;
    case Kind::assignees: return m_badges->sizeHint().width();
    case Kind::project: return kDot + kInnerGap + QFontMetrics(textFont(element)).horizontalAdvance(element.text);
    default: return kImage + kInnerGap + QFontMetrics(textFont(element)).horizontalAdvance(element.text);
    }
}

QSize TaskRowMetaLine::sizeHint() const
{
    int w = 0;
    for (const TaskRowMetaElement& e : m_elements)
        w += elementWidth(e) + kGap;
    // The loop adds a gap after each element, so the last one is taken off: a lone recurrence icon
    // gives 12 + 8 - 8 = 12. With no elements the result would be -8, hence the clamp to 0.
    return {qMax(0, w - kGap), m_elements.isEmpty() ? 0 : qMax(kHeight, m_badges->sizeHint().height())};
}

QSize TaskRowMetaLine::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void TaskRowMetaLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBadges();
}

void TaskRowMetaLine::placeBadges()
{
    int x = 0;
    for (const TaskRowMetaElement& e : m_elements) {
        if (e.kind == Kind::assignees) {
            const QSize s = m_badges->sizeHint();
            m_badges->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
            m_badges->show();
            // Stops at the first assignees element, as there is a single badges widget to place.
            return;
        }
        x += elementWidth(e) + kGap;
    }
    m_badges->hide();
}

void TaskRowMetaLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const IconProvider& icons = IconProvider::shared();
    const qreal mid = height() / 2.0;
    int x = 0;
    // Everything but the project name keeps its width; the project name gives
    // way when the line is too narrow.
    int fixed = 0;
    // Each fixed element is counted with its gap. With a recurrence icon beside the project, fixed
    // is 12 + 8 = 20, so a 200-pixel line leaves 200 - 20 - 6 - 4 = 170 for the name.
    for (const TaskRowMetaElement& e : m_elements)
        if (e.kind != Kind::project)
            fixed += elementWidth(e) + kGap;
    for (const TaskRowMetaElement& e : m_elements) {
        const QFont f = textFont(e);
        const QFontMetrics metrics(f);
        p.setFont(f);
        switch (e.kind) {
        case Kind::recurrence:
            icons.paintCached(p, QRectF(x, mid - kRecurrenceImage / 2.0, kRecurrenceImage, kRecurrenceImage), e.symbol,
                              e.color);
            break;
        // The child widget paints itself; x still advances below to keep its space free.
        case Kind::assignees: break;
        case Kind::project: {
            p.setPen(Qt::NoPen);
            p.setBrush(e.dotColor);
            p.drawEllipse(QRectF(x, mid - kDot / 2.0, kDot, kDot));
            const int room = qMax(0, width() - fixed - kDot - kInnerGap);
            const QString text = metrics.elidedText(e.text, Qt::ElideRight, room);
            p.setPen(e.color);
            // drawText takes a baseline, so half of ascent minus descent centres the text: 12 and
            // 4 put it 4 pixels below mid.
            p.drawText(QPointF(x + kDot + kInnerGap, mid + (metrics.ascent() - metrics.descent()) / 2.0), text);
            x += kDot + kInnerGap + metrics.horizontalAdvance(text) + kGap;
            // Skips the shared advance below, which would add the width of the unshortened name.
            continue;
        }
        default:
            icons.paintCached(p, QRectF(x, mid - kImage / 2.0, kImage, kImage), e.symbol, e.color);
            p.setPen(e.color);
            p.drawText(QPointF(x + kImage + kInnerGap, mid + (metrics.ascent() - metrics.descent()) / 2.0), e.text);
            break;
        }
        x += elementWidth(e) + kGap;
    }
}

} // namespace mk
