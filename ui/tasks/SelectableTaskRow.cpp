/*
 * Draws a clickable card with a selection mark and leaves the title to a child widget that the row
 * places and colours. setTask() stores the task, hands title and colours to that child and lays it
 * out again when the text differs; paintEvent() draws the card and mark behind it. Height and
 * title placement both go through textRect(), so the two agree on where lines wrap.
 */
#include "ui/tasks/SelectableTaskRow.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/TaskTitleText.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace mk {

namespace {

constexpr int kOuterH = 16;
constexpr int kOuterV = 2;
constexpr int kInnerH = 16;
constexpr int kInnerV = 12;
constexpr int kMark = 22;
constexpr int kSpacing = 12;
constexpr int kMaxLines = 2;

} // namespace

SelectableTaskRow::SelectableTaskRow(QWidget* parent)
    : QAbstractButton(parent), m_title(new TaskTitleText(nullptr, this))
{
    setObjectName(QStringLiteral("allTasks_button_selectableRow"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The whole row is the button: the title only draws.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setMaximumLines(kMaxLines);
    applyTitle();
}

void SelectableTaskRow::applyTitle()
{
    const AppearanceColors c = AppearanceColors::of(this);
    const QColor text = m_task.isCompleted ? c.mutedText : c.primaryText;
    const QColor link = m_task.isCompleted ? c.mutedText : c.accent;
    m_title->setContent(m_task.title, titleFont(), text, link, m_task.isCompleted, false);
}

void SelectableTaskRow::setTask(const MKTask& task, bool selected)
{
    // Compared before m_task is overwritten. Completion leaves the font alone, so the title text
    // decides whether the height can differ.
    const bool resize = task.title != m_task.title;
    m_task = task;
    m_selected = selected;
    // Plain text: the title is the user's own words, never markup.
    setAccessibleName(task.title);
    applyTitle();
    if (resize) {
        updateGeometry();
        // updateGeometry() brings no resize event when the row keeps its size, so the title is
        // placed by hand; the handler ignores its argument, which makes null fine here.
        resizeEvent(nullptr);
    }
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
    return f;
}

// At width 400 the text starts at 16 + 16 + 22 + 12 = 66 and gets 400 - 66 - 32 = 302 pixels. The
// height stays 0 because callers measure the title themselves.
QRect SelectableTaskRow::textRect(int width) const
{
    const int left = kOuterH + kInnerH + kMark + kSpacing;
    return QRect(left, kOuterV + kInnerV, std::max(10, width - left - kOuterH - kInnerH), 0);
}

int SelectableTaskRow::heightForWidth(int width) const
{
    const int text = m_title->heightForWidth(textRect(width).width());
    return kOuterV * 2 + kInnerV * 2 + std::max(kMark, text);
}

void SelectableTaskRow::resizeEvent(QResizeEvent*)
{
    const QRect text = textRect(width());
    const int height = m_title->heightForWidth(text.width());
    m_title->setGeometry(text.left(), (this->height() - height) / 2, text.width(), height);
}

bool SelectableTaskRow::event(QEvent* event)
{
    // The title holds the colours it was given, while paintEvent() looks its own up on each paint.
    if (event->type() == environmentChangeEventType())
        applyTitle();
    return QAbstractButton::event(event);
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
    // A press that is dragged off the row and released outside reports no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clickedWith(m_task, m_pressModifiers);
}

void SelectableTaskRow::paintEvent(QPaintEvent*)
{
    const AppearanceColors c = AppearanceColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The extra half pixel lines the 1 pixel outline up with whole pixels: a 400 by 50 row gets a
    // card from 16.5 to 383.5 across.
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
}

} // namespace mk
