/*
 * Draws a task's check box, describes it to screen readers and passes clicks to a callback. The
 * setters return early on an unchanged value, then refresh what depends on it: spoken text,
 * enabled state or picture. A click starts a short pop and runs m_onToggle; handleClick leaves
 * m_completed alone, so the drawn tick waits for setCompleted.
 */
#include "ui/components/TaskCheckbox.h"

#include "ui/components/AccessibleRole.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/DelayScheduler.h"
#include "ui/components/DisabledLook.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PaintCache.h"
#include "ui/theme/AppTheme.h"

#include <QPainter>
#include <algorithm>

namespace mk {

TaskCheckbox::TaskCheckbox(DelayScheduler* scheduler, QWidget* parent)
    : QAbstractButton(parent), m_scheduler(DelayScheduler::orEventLoop(scheduler))
{
    setObjectName(kIdentifier);
    // Painted: a reader hears a check box, ticked while the task is done,
    // named by its task and described by what a click does.
    setCheckable(true);
    setAccessibleRole(this, QAccessible::CheckBox);
    updateSpokenText();
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Uses clicked, not toggled: the setChecked call in setCompleted emits toggled but not
    // clicked, so a state set from code does not run the callback.
    connect(this, &QAbstractButton::clicked, this, &TaskCheckbox::handleClick);
}

void TaskCheckbox::setCompleted(bool completed)
{
    if (m_completed == completed)
        return;
    m_completed = completed;
    setChecked(completed);
    updateSpokenText();
    update();
}

void TaskCheckbox::setTaskTitle(const QString& title)
{
    if (m_taskTitle == title)
        return;
    m_taskTitle = title;
    updateSpokenText();
}

// The text is also the switch: empty enables the box, anything else disables it and becomes its
// tooltip and spoken description.
void TaskCheckbox::setRefusal(const QString& refusal)
{
    if (m_refusal == refusal)
        return;
    m_refusal = refusal;
    setEnabled(refusal.isEmpty());
    setToolTip(refusal);
    updateSpokenText();
}

// A blank title makes the action the name; the description then stays empty so nothing is said
// twice, unless there is a refusal to tell. An open task titled "Buy milk" has that name and the
// description "Complete".
void TaskCheckbox::updateSpokenText()
{
    const QString action = m_refusal.isEmpty() ? spokenName(m_completed) : m_refusal;
    setAccessibleName(m_taskTitle.trimmed().isEmpty() ? spokenName(m_completed) : m_taskTitle);
    setAccessibleDescription(m_taskTitle.trimmed().isEmpty() && m_refusal.isEmpty() ? QString() : action);
}

QString TaskCheckbox::spokenName(bool completed)
{
    return completed ? QStringLiteral("Mark Incomplete") : QStringLiteral("Complete");
}

void TaskCheckbox::setColors(const QColor& accent, const QColor& checkmark, const QColor& behind)
{
    if (m_accent == accent && m_checkmark == checkmark && m_behind == behind)
        return;
    m_accent = accent;
    m_checkmark = checkmark;
    m_behind = behind;
    update();
}

namespace {

// WCAG contrast ratio, from 1 to 21. The ink is laid over the ground first because name() drops
// alpha, and a faint ink would otherwise be measured as opaque.
double contrastOn(const QColor& ink, const QColor& under)
{
    const double a = relativeLuminance(ColorRoles::over(ink, under).name().mid(1));
    const double b = relativeLuminance(under.name().mid(1));
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

QColor TaskCheckbox::openRingColor() const
{
    QColor faint = m_accent;
    faint.setAlphaF(faint.alphaF() * 0.4f);
    if (!m_behind.isValid())
        return faint;
    // At the 0.18 split white reaches 1.05 / 0.23, about 4.6, and the dark tone about 3.9, so this
    // last candidate meets 3.0 on either side.
    const QColor text = relativeLuminance(m_behind.name().mid(1)) < 0.18 ? QColor(Qt::white) : QColor(0x11, 0x18, 0x27);
    for (const QColor& candidate : {faint, m_accent, text})
        if (contrastOn(candidate, m_behind) >= 3.0)
            return candidate;
    return text;
}

qreal TaskCheckbox::discScale() const
{
    return m_animating ? 1.2 : 1.0;
}
qreal TaskCheckbox::checkmarkScale() const
{
    return m_animating ? 1.3 : 1.0;
}

void TaskCheckbox::handleClick()
{
    m_animating = true;
    update();
    if (m_onToggle) {
        // The owner may rebuild or delete this checkbox from inside onToggle.
        const auto onToggle = m_onToggle;
        onToggle();
    }
    // Every click schedules its own reset and none is cancelled: a second
    // click 0.1 s later is ended by the first click's reset.
    m_scheduler.after(kPopMilliseconds, this, [this] {
        m_animating = false;
        update();
    });
}

bool TaskCheckbox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void TaskCheckbox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor openRing = openRingColor();
    const bool enabled = isEnabled();
    // The key must cover everything the lambda draws from, or a stale picture could come back.
    // m_behind is covered through openRing, the one colour it affects.
    const QString key = QStringLiteral("task-checkbox:%1:%2:%3:%4:%5:%6")
                            .arg(int(m_completed))
                            .arg(int(m_animating))
                            .arg(m_accent.rgba64(), 0, 16)
                            .arg(m_checkmark.rgba64(), 0, 16)
                            .arg(openRing.rgba64(), 0, 16)
                            .arg(int(enabled));
    paintThroughCache(p, QPoint(0, 0), size(), key, [this, openRing, enabled](QPainter& into) {
        into.setRenderHint(QPainter::Antialiasing);
        // Refused: faded and dashed, so it reads unavailable beside an
        // owner's box, open or ticked.
        if (!enabled)
            into.setOpacity(kDisabledOpacity);
        const QPointF centre = QRectF(rect()).center();
        const qreal radius = 12;

        QPen pen(m_completed ? m_accent : openRing, 2);
        // Dash lengths count in pen widths: 2.0 at width 2 draws 4 units and skips 4. The flat cap
        // keeps that; a square one would add 1 unit at each end.
        if (!enabled)
            pen.setDashPattern({2.0, 2.0});
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        into.setPen(pen);
        into.setBrush(Qt::NoBrush);
        into.drawEllipse(centre, radius, radius);

        if (!m_completed)
            return;
        into.setPen(Qt::NoPen);
        into.setBrush(m_accent);
        // During the pop the disc grows from radius 12 to 14.4, past the ring's outer edge at 13,
        // and the mark from 12 to 15.6.
        const qreal disc = radius * discScale();
        into.drawEllipse(centre, disc, disc);

        const qreal mark = 12 * checkmarkScale();
        IconProvider::shared().paint(into, QRectF(centre.x() - mark / 2, centre.y() - mark / 2, mark, mark),
                                     u"checkmark", m_checkmark);
    });
}

} // namespace mk
