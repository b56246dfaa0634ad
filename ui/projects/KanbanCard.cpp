/*
 * Turns a task into a card that measures, places and paints itself. setTask stores the task and
 * its callbacks and works out the date label and overdue state; applyLook then derives the
 * colours, which paintEvent reads later. titleWidthFor is the common base for heightForWidth,
 * placeChildren and the date line in paintEvent, so a change to the insets has to go through it to
 * keep the three in step. The checkbox and title are child widgets, while the shape, shadow and
 * date are painted directly.
 */
#include "ui/projects/KanbanCard.h"

#include "ui/components/TaskRowStore.h"

#include "models/DateFormatting.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PaintCache.h"
#include "ui/components/PixelFont.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskTitleText.h"
#include "ui/projects/KanbanColumn.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/theme/ThemePalette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace mk {

namespace {

constexpr int kRadius = 12;
constexpr int kDateSpacing = 3;
constexpr int kDateSymbol = 10;

QFont titleFont()
{
    return pixelFont(14, QFont::Medium);
}

// Sixteen bits per channel, alpha included, so two looks that differ just in opacity get different
// cache keys.
QString colorKey(const QColor& c)
{
    return QString::number(c.rgba64(), 16);
}

QFont dateFont()
{
    QFont font;
    font.setPixelSize(11);
    return font;
}

} // namespace

KanbanCard::KanbanCard(const TaskRowServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_checkbox(new TaskCheckbox(services.scheduler, this)),
      m_title(new TaskTitleText(services.desktop, this))
{
    identified(this, kIdentifier);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, false);
    m_title->setMaximumLines(kTitleLines);
    // m_onToggle is looked up at the moment of the toggle, so setTask can replace the callback
    // without wiring the checkbox again.
    m_checkbox->setOnToggle([this] {
        if (m_onToggle)
            m_onToggle();
    });
}

void KanbanCard::setTask(const MKTask& task, std::function<void()> onToggle, std::function<void()> onTap)
{
    m_task = task;
    m_onToggle = std::move(onToggle);
    m_onTap = std::move(onTap);
    // Ticked only where the user's rights allow it.
    m_checkbox->setRefusal(taskRightsOf(task, m_services.store).complete ? QString() : TaskRights::completeRefused);
    // Reset first, so a card reused for a task without a due date does not keep the previous date
    // or its red colour.
    m_dateText.clear();
    m_overdue = false;
    if (task.dueDate) {
        const Clock& clock = Clock::orSystem(m_services.clock);
        const Calendar calendar = m_services.calendar ? *m_services.calendar : Calendar();
        m_dateText = DateFormatting::relativeLabel(*task.dueDate, clock.now(), calendar);
        m_overdue = task.isOverdue(clock.now(), calendar);
    }
    // A card is heard as its task: the title, then its date.
    setAccessibleName(task.title);
    setAccessibleDescription(m_dateText);
    // Runs after the date is settled, because the date colour depends on m_overdue, and before
    // placeChildren, which measures the title content set in here.
    applyLook();
    // A card not sized yet places its parts once it is, at its real width.
    if (testAttribute(Qt::WA_Resized))
        placeChildren();
    // The title's line count or the date line may have changed, and with it the height the parent
    // layout has to give.
    updateGeometry();
    update();
}

// Recomputes each colour from the stored task and overdue flag, so it can run again on a theme
// change without a new setTask. The date text is left as setTask made it.
void KanbanCard::applyLook()
{
    const ColorRoles roles = ColorRoles::of(this);
    const bool light = roles.mode() == AppearanceMode::light;
    const QColor accent = roles.accent();
    const QColor check = colorFromHex(preferredForegroundHex(mk::palette(roles.theme()).accent));
    m_checkbox->setCompleted(m_task.isCompleted);
    // The open ring stands out against what it lies on: the card over the
    // column over the screen.
    const QColor behind = ColorRoles::over(
        roles.cardFill(), ColorRoles::over(KanbanColumn::background(roles.mode()), roles.flatBackground()));
    m_checkbox->setColors(accent, check, behind);
    const QColor text = m_task.isCompleted ? roles.secondaryText() : roles.primaryText();
    const QColor link = m_task.isCompleted ? roles.secondaryText() : accent;
    m_title->setContent(m_task.title, titleFont(), text, link, m_task.isCompleted, true);
    m_dateColor = m_overdue ? ColorRoles::systemRed() : roles.secondaryText();
    m_fill = roles.cardFill();
    m_border = roles.cardBorder();
    m_shadow = ColorRoles::withOpacity(Qt::black, light ? 0.05 : 0.2);
    m_focus = accent;
}

// For a 260 wide widget the card is 252 wide, 4 in from each side, and ends 8 above the widget's
// bottom. The clamps keep the size from going negative while the widget is still tiny.
QRect KanbanCard::cardRect() const
{
    return QRect(kStackInset, 0, std::max(0, width() - 2 * kStackInset), std::max(0, height() - kStackSpacing));
}

// Takes off both insets, both paddings, the checkbox and the gap beside it: 260 leaves 220 less
// the checkbox's side. At least 1 is returned, so the title is not measured at zero or negative
// width.
int KanbanCard::titleWidthFor(int width) const
{
    return std::max(1, width - 2 * kStackInset - 2 * kPadding - TaskCheckbox::kSide - kSpacing);
}

int KanbanCard::firstRowHeight(int titleWidth) const
{
    return std::max(TaskCheckbox::kSide, m_title->heightForWidth(titleWidth));
}

// Adds up from top to bottom: padding, first row, padding, then the gap and date line if there is
// a date, then the gap below the card. paintEvent puts the date at the matching offset, so both
// must change together.
int KanbanCard::heightForWidth(int width) const
{
    int h = kPadding + firstRowHeight(titleWidthFor(width)) + kPadding;
    if (!m_dateText.isEmpty())
        h += kSpacing + QFontMetrics(dateFont()).height();
    return h + kStackSpacing;
}

// The width is a nominal one for layouts that ask before giving a size; the real height comes from
// heightForWidth at the width received.
QSize KanbanCard::sizeHint() const
{
    const int w = 260;
    return {w, heightForWidth(w)};
}

void KanbanCard::placeChildren()
{
    const int left = kStackInset + kPadding;
    m_checkbox->setGeometry(left, kPadding, TaskCheckbox::kSide, TaskCheckbox::kSide);
    const int titleWidth = titleWidthFor(width());
    // The title's first line sits level with the checkbox's ring.
    const int titleHeight = m_title->heightForWidth(titleWidth);
    const int titleTop = kPadding + std::max(0, (TaskCheckbox::kSide - QFontMetrics(titleFont()).height()) / 2);
    // A title at least as tall as the checkbox starts at the padding. A shorter one is moved down
    // by half the difference between the checkbox and the font height.
    m_title->setGeometry(left + TaskCheckbox::kSide + kSpacing,
                         titleHeight >= TaskCheckbox::kSide ? kPadding : titleTop, titleWidth, titleHeight);
}

void KanbanCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void KanbanCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Cards of one height and look share one rendering of their shape: the
    // antialiased shadow rings cost more than the rest of the card.
    const bool focused = hasFocus();
    const QColor edge = focused ? m_focus : m_border;
    // The key has to name everything the lambda draws with apart from the size, which is passed
    // separately. A new colour or state used in there but left out of the key would show a stale
    // picture.
    const QString key = QStringLiteral("kanban-card:%1:%2:%3:%4")
                            .arg(colorKey(m_fill), colorKey(m_shadow), colorKey(edge), focused ? u"2" : u"1");
    // Moved in by half a pixel so that the one pixel border falls on whole pixels instead of
    // blurring across two.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintThroughCache(p, QPoint(0, 0), size(), key, [&](QPainter& into) {
        into.setRenderHint(QPainter::Antialiasing);
        // A soft shadow two pixels down, fading out over four.
        for (int i = 4; i >= 1; --i) {
            // Each of the four rings has a quarter of the shadow's opacity, and they overlap: at
            // 0.05 each adds 0.0125, so the shadow is densest where all four lie on each other and
            // fades outwards.
            QColor c = m_shadow;
            c.setAlphaF(float(m_shadow.alphaF() / 4.0));
            into.setPen(Qt::NoPen);
            into.setBrush(c);
            into.drawRoundedRect(card.translated(0, 2).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5),
                                 kRadius + i * 0.5, kRadius + i * 0.5);
        }
        into.setBrush(m_fill);
        into.setPen(QPen(edge, focused ? 2 : 1));
        into.drawRoundedRect(card, kRadius, kRadius);
    });

    if (m_dateText.isEmpty())
        return;
    const QFont font = dateFont();
    const QFontMetrics metrics(font);
    const int top = kPadding + firstRowHeight(titleWidthFor(width())) + kSpacing;
    const int left = kStackInset + kPadding;
    const QRectF symbol(left, top + (metrics.height() - kDateSymbol) / 2.0, kDateSymbol, kDateSymbol);
    IconProvider::shared().paintCached(p, symbol, u"calendar", m_dateColor);
    p.setFont(font);
    p.setPen(m_dateColor);
    // One line, never shortened: the date is short and must stay whole.
    p.drawText(QPointF(left + kDateSymbol + kDateSpacing, top + metrics.ascent()), m_dateText);
}

// Theme changes arrive as an event; the colours are cached in members, so they must be refreshed
// before the repaint.
bool KanbanCard::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType()) {
        applyLook();
        update();
    }
    return QWidget::event(event);
}

void KanbanCard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (m_onTap)
            m_onTap();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void KanbanCard::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button clears the flag, so a click needs a left press followed by a left
    // release.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void KanbanCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the card cancels the click. The flag is cleared before the callback runs,
    // and the callback comes last because it may change the board.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click && m_onTap)
        m_onTap();
}

void KanbanCard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The edge's colour and thickness depend on the focus, so gaining or losing it needs a
    // repaint.
    update();
}

void KanbanCard::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace mk
