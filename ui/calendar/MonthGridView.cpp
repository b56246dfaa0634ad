/*
 * Draws a month of day cells and turns clicks and keys into a chosen date. The cells belong to
 * CalendarModel: input ends in selectCell, which asks the model to select a date, and the model's
 * changed signal leads to modelChanged, where the selected cell, the fade and the focus cell are
 * brought into line. Painting and hit testing both go through cellRect, so a day is hit where it
 * is drawn. Cell positions count blanks, so code that acts on a day first checks that the cell has
 * a date.
 */
#include "ui/calendar/MonthGridView.h"

#include "ui/calendar/CalendarModel.h"
#include "ui/calendar/MonthGridAccessible.h"
#include "ui/components/ColorRoles.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace mk {

MonthGridView::MonthGridView(CalendarModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_selectionFade(new QVariantAnimation(this))
{
    m_selectionFade->setDuration(150);
    m_selectionFade->setEasingCurve(QEasingCurve::InOutQuad);
    m_selectionFade->setStartValue(0.0);
    m_selectionFade->setEndValue(1.0);
    connect(m_selectionFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_selectionProgress = value.toReal();
        update();
    });
    installMonthGridAccessible();
    setObjectName(QStringLiteral("calendar_grid"));
    setAccessibleName(tr("Calendar"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&m_model, &CalendarModel::changed, this, &MonthGridView::modelChanged);
    // Takes over what the model already holds. No cell was selected before, so the first selection
    // appears without a fade.
    modelChanged();
}

int MonthGridView::cellCount() const
{
    return int(m_model.cells().size());
}

bool MonthGridView::cellIsDay(int index) const
{
    // The range is tested before the cell is read, so -1 or a position past the end gives false
    // instead of a bad access.
    return index >= 0 && index < cellCount() && m_model.cells()[index].date.has_value();
}

bool MonthGridView::cellIsSelected(int index) const
{
    return cellIsDay(index) && m_model.cells()[index].summary.isSelected;
}

QString MonthGridView::spokenDay(int index) const
{
    if (!cellIsDay(index))
        return {};
    return QStringLiteral("%1 %2").arg(m_model.cells()[index].dayNumber).arg(m_model.monthTitle());
}

QString MonthGridView::spokenDayDetails(int index) const
{
    if (!cellIsDay(index))
        return {};
    const DaySummary& day = m_model.cells()[index].summary;
    const QString count = day.taskCount == 0   ? tr("No tasks")
                          : day.taskCount == 1 ? tr("1 task")
                                               : tr("%1 tasks").arg(day.taskCount);
    return day.isToday ? tr("Today, %1").arg(count) : count;
}

int MonthGridView::rowCount() const
{
    // Rounds up to whole weeks: 35 cells give 5 rows, 36 would give 6, and none gives 0.
    return int((m_model.cells().size() + 6) / 7);
}

QSize MonthGridView::sizeHint() const
{
    const int rows = rowCount();
    // Five rows need 5 * 44 + 4 * 4 = 236 pixels. The max keeps an empty month from counting -1
    // gaps. The vertical policy is Fixed, so layouts take this as the height.
    return {7 * 48, rows * kCellHeight + std::max(0, rows - 1) * kRowSpacing};
}

QSize MonthGridView::minimumSizeHint() const
{
    return {7 * 10, sizeHint().height()};
}

QRect MonthGridView::cellRect(int index) const
{
    if (index < 0 || index >= m_model.cells().size())
        return {};
    const int row = index / 7;
    const int column = index % 7;
    // Columns share the width; rounding goes to the cells from the left.
    const int left = column * width() / 7;
    // The right edge uses the formula of the next cell's left edge, so columns neither overlap nor
    // leave gaps and the last one ends at the full width. At width 100 the edges are 0, 14, 28,
    // 42, 57, 71, 85 and 100.
    const int right = (column + 1) * width() / 7;
    return {left, row * (kCellHeight + kRowSpacing), right - left, kCellHeight};
}

int MonthGridView::cellAt(const QPoint& point) const
{
    // The 4 pixels between rows belong to no cell: the first row covers y 0 to 43 and the second
    // starts at 48, so y = 45 gives -1.
    for (int i = 0; i < m_model.cells().size(); ++i)
        if (cellRect(i).contains(point))
            return i;
    return -1;
}

void MonthGridView::modelChanged()
{
    // The grid's height follows the month's row count.
    updateGeometry();
    const auto& cells = m_model.cells();
    int selected = -1;
    for (int i = 0; i < cells.size(); ++i)
        if (cells[i].summary.isSelected)
            selected = i;
    if (selected != m_selectedCell) {
        // Only a click within the shown month fades; a new month or a first
        // selection shows at once.
        const bool fade = m_selectedCell >= 0 && selected >= 0 && isVisible() && m_pressedCell == selected;
        // The old cell is remembered because paintEvent fades its square out while the new one
        // fades in.
        m_previousSelectedCell = m_selectedCell;
        m_selectedCell = selected;
        // A fade still running is ended first. Progress 1 shows the new square in full and the old
        // one not at all, which is the final state when no fade follows.
        m_selectionFade->stop();
        m_selectionProgress = 1;
        if (fade) {
            m_selectionProgress = 0;
            m_selectionFade->start();
        }
    }
    // The focus keeps its grid position as long as a day is there. Otherwise the selected day is
    // preferred, then today, then the first day: the loop takes the first day, lets today or the
    // selection replace it, and stops at the selection so that a later today cannot win. A month
    // without days leaves -1.
    if (m_focusCell < 0 || m_focusCell >= cells.size() || !cells[m_focusCell].date) {
        m_focusCell = -1;
        for (int i = 0; i < cells.size(); ++i) {
            if (!cells[i].date)
                continue;
            if (m_focusCell < 0 || cells[i].summary.isSelected || cells[i].summary.isToday)
                m_focusCell = i;
            if (cells[i].summary.isSelected)
                break;
        }
    }
    update();
}

void MonthGridView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorRoles roles = ColorRoles::of(this);
    const QColor accent = roles.accent();

    QFont regular = font();
    regular.setPixelSize(15);
    regular.setBold(false);
    QFont bold = regular;
    bold.setBold(true);
    // Today's bold number is placed with the regular font's height too, so all numbers and dot
    // rows line up.
    const QFontMetrics metrics(regular);
    // The number and the dot row, 2 pixels apart, centred in the cell.
    const int stackHeight = metrics.height() + 2 + kDotSide;

    const auto& cells = m_model.cells();
    for (int i = 0; i < cells.size(); ++i) {
        const CalendarCell& cell = cells[i];
        if (!cell.date)
            continue;
        const QRect rect = cellRect(i);
        const DaySummary& s = cell.summary;
        // The two squares share one progress value: at 0.25 the new day has a quarter of the
        // accent's strength and the old day three quarters.
        if (s.isSelected)
            painter.fillRect(rect, ColorRoles::withOpacity(accent, m_selectionProgress));
        else if (i == m_previousSelectedCell && m_selectionProgress < 1)
            painter.fillRect(rect, ColorRoles::withOpacity(accent, 1 - m_selectionProgress));

        const int top = rect.top() + (rect.height() - stackHeight) / 2;
        painter.setFont(s.isToday ? bold : regular);
        // Selection outranks today for the colour, so a selected today is white, yet still bold.
        painter.setPen(s.isSelected ? QColor(Qt::white) : s.isToday ? accent : roles.primaryText());
        painter.drawText(QRect(rect.left(), top, rect.width(), metrics.height()), Qt::AlignCenter,
                         QString::number(cell.dayNumber));

        QList<QColor> dots;
        switch (s.dots()) {
        case DayDots::overdue: dots = {ColorRoles::systemRed()}; break;
        case DayDots::open: dots = {accent}; break;
        case DayDots::openMany: dots = {accent, ColorRoles::withOpacity(accent, 0.5)}; break;
        case DayDots::allDone: dots = {roles.secondaryText()}; break;
        case DayDots::none: break;
        }
        // Counting at least one dot keeps the row width from going negative on a day without dots.
        // Two dots take 2 * 5 + 2 = 12 pixels and start 18 pixels into a 48-pixel cell.
        const int dotCount = std::max<int>(1, int(dots.size()));
        const int rowWidth = dotCount * kDotSide + (dotCount - 1) * 2;
        int x = rect.left() + (rect.width() - rowWidth) / 2;
        const int y = top + metrics.height() + 2;
        painter.setPen(Qt::NoPen);
        for (const QColor& color : dots) {
            painter.setBrush(color);
            painter.drawEllipse(QRectF(x, y, kDotSide, kDotSide));
            x += kDotSide + 2;
        }

        // Drawn last, so the ring lies over the square; on the selected day it is white, as the
        // accent would vanish there.
        if (m_showFocus && hasFocus() && i == m_focusCell) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(s.isSelected ? QColor(Qt::white) : accent, 1.5));
            painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
        }
    }
}

void MonthGridView::mousePressEvent(QMouseEvent* event)
{
    // A press with another button stores -1, which no cell matches at release.
    m_pressedCell = event->button() == Qt::LeftButton ? cellAt(event->position().toPoint()) : -1;
    m_showFocus = false;
    QWidget::mousePressEvent(event);
}

void MonthGridView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a press and release on the same day, as with a button.
    const int cell = cellAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && cell >= 0 && cell == m_pressedCell)
        selectCell(cell);
    // Cleared only after selectCell, because modelChanged compares the pressed cell with the new
    // selection to decide on the fade. Keys and the screen reader leave it at -1, so their choice
    // shows at once.
    m_pressedCell = -1;
    QWidget::mouseReleaseEvent(event);
}

void MonthGridView::selectCell(int index)
{
    const auto& cells = m_model.cells();
    if (index < 0 || index >= cells.size() || !cells[index].date)
        return;
    // Set before the model is told, so a modelChanged run by selectDate finds the focus on a valid
    // day and leaves it there.
    m_focusCell = index;
    m_model.selectDate(*cells[index].date);
}

// Steps by position, so Left from a Monday lands on the Sunday a row above. A step onto a blank or
// off the grid is refused: Up from cell 3 would be -4. The test for no focus matters as well,
// since -1 + 7 would pass as cell 6.
void MonthGridView::moveFocus(int step)
{
    const auto& cells = m_model.cells();
    int next = m_focusCell + step;
    if (m_focusCell < 0 || next < 0 || next >= cells.size() || !cells[next].date)
        return;
    m_focusCell = next;
    update();
}

void MonthGridView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: moveFocus(-1); break;
    case Qt::Key_Right: moveFocus(1); break;
    case Qt::Key_Up: moveFocus(-7); break;
    case Qt::Key_Down: moveFocus(7); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: selectCell(m_focusCell); break;
    // Unhandled keys go to the base class and return here, so they do not bring up the focus ring.
    default: QWidget::keyPressEvent(event); return;
    }
    // A handled key shows the ring even if the focus could not move, which brings it back after a
    // click hid it.
    m_showFocus = true;
    update();
}

void MonthGridView::focusInEvent(QFocusEvent* event)
{
    // Focus gained by a click or by the window becoming active hides the ring until a handled key
    // is pressed.
    m_showFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
    update();
}

bool MonthGridView::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        update();
    return QWidget::event(event);
}

} // namespace mk
