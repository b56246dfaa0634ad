#include "ui/tasks/SelectableTaskRow.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace mk {

namespace {

constexpr int kOuterH = 16;
constexpr int kOuterV = 2;
constexpr int kInnerH = 16;
constexpr int kInnerV = 12;
constexpr int kMark = 22;
constexpr int kSpacing = 12;
constexpr int kMaxLines = 2;

// The title laid out in at most two lines, the last one elided.
QStringList titleLines(const QString& title, const QFont& font, int width)
{
    QStringList lines;
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics fm(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == kMaxLines - 1) {
            lines.append(fm.elidedText(title.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(title.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

} // namespace

SelectableTaskRow::SelectableTaskRow(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("allTasks_button_selectableRow"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SelectableTaskRow::setTask(const MKTask& task, bool selected)
{
    const bool resize = task.title != m_task.title;
    m_task = task;
    m_selected = selected;
    // Plain text: the title is the user's own words, never markup.
    setAccessibleName(task.title);
    if (resize)
        updateGeometry();
    update();
}

void SelectableTaskRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QFont SelectableTaskRow::titleFont() const
{
    QFont f = font();
    f.setPixelSize(16);
    f.setStrikeOut(m_task.isCompleted);
    return f;
}

QRect SelectableTaskRow::textRect(int width) const
{
    const int left = kOuterH + kInnerH + kMark + kSpacing;
    return QRect(left, kOuterV + kInnerV, std::max(10, width - left - kOuterH - kInnerH), 0);
}

int SelectableTaskRow::heightForWidth(int width) const
{
    const int lines = int(titleLines(m_task.title, titleFont(), textRect(width).width()).size());
    const int text = lines * QFontMetrics(titleFont()).lineSpacing();
    return kOuterV * 2 + kInnerV * 2 + std::max(kMark, text);
}

QSize SelectableTaskRow::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

void SelectableTaskRow::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressModifiers = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clickedWith(m_task, m_pressModifiers);
}

void SelectableTaskRow::paintEvent(QPaintEvent*)
{
    const AppearanceColors c = AppearanceColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kOuterH + 0.5, kOuterV + 0.5, -kOuterH - 0.5, -kOuterV - 0.5);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    QColor fill = c.cardFill;
    QColor outline = c.cardOutline;
    if (m_selected) {
        fill = c.accent;
        fill.setAlphaF(0.08f);
        outline = c.accent;
        outline.setAlphaF(0.30f);
    }
    p.fillPath(path, fill);
    p.setPen(QPen(outline, 1));
    p.drawPath(path);
    if (isDown())
        p.fillPath(path, QColor(0, 0, 0, 20));

    const QRectF mark(kOuterH + kInnerH, (height() - kMark) / 2.0, kMark, kMark);
    IconProvider::shared().paint(p, mark, m_selected ? "checkmark.circle.fill" : "circle",
                                 m_selected ? c.emphasis : c.mutedText);

    const QFont f = titleFont();
    p.setFont(f);
    p.setPen(m_task.isCompleted ? c.mutedText : c.primaryText);
    const QRect text = textRect(width());
    const QStringList lines = titleLines(m_task.title, f, text.width());
    const int lineHeight = QFontMetrics(f).lineSpacing();
    int y = (height() - int(lines.size()) * lineHeight) / 2;
    for (const QString& line : lines) {
        p.drawText(QRect(text.left(), y, text.width(), lineHeight), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += lineHeight;
    }
}

} // namespace mk
