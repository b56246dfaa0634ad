#include "ui/theme/KeyboardFocusRing.h"

#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/theme/ThemePalette.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace mk {
namespace {

constexpr int kGap = 3;
constexpr qreal kPen = 2.0;
constexpr qreal kRadius = 6.0;

// The ring itself: drawn over the control's edge, taking no clicks, no
// keyboard and no say in layouts.
class Ring : public QWidget {
public:
    explicit Ring(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("keyboardFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void setColour(const QColor& colour)
    {
        if (colour == m_colour)
            return;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_colour, kPen));
        p.setBrush(Qt::NoBrush);
        const qreal inset = kPen / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    }

private:
    QColor m_colour;
};

// White reads on the dark and the medium screens; on the light ones the
// theme's accent does.
QColor ringColour(const QWidget* control)
{
    if (environmentAppearanceMode(control) == AppearanceMode::light)
        return colorFromHex(palette(environmentTheme(control)).accent);
    return QColor(Qt::white);
}

bool isScrollViewport(const QWidget* widget)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// The ring stands a few pixels outside the control, so a control that
// touches the edge of its parent would have its ring cut there: it is drawn
// in the nearest ancestor with room for all of it. A scrolling area's
// viewport is as far as it goes, as what scrolls out of view is cut anyway,
// and so is the window, where the ring keeps inside.
QWidget* ringHost(const QWidget* control, QRect* ring)
{
    QWidget* host = control->parentWidget();
    *ring = control->geometry().adjusted(-kGap, -kGap, kGap, kGap);
    while (!host->isWindow() && !isScrollViewport(host) && !host->rect().contains(*ring)) {
        ring->translate(host->pos());
        host = host->parentWidget();
    }
    if (host->isWindow())
        *ring &= host->rect();
    return host;
}

bool byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

bool movesFocus(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    default: return key->modifiers().testFlag(Qt::AltModifier);
    }
}

class FocusRingFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn: focusIn(widget, static_cast<QFocusEvent*>(event)->reason()); break;
        case QEvent::FocusOut:
            // A popup or another window takes the keyboard for a while; the
            // ring comes back with it.
            if (widget == m_target && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
                static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
                hideRing();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            // The ring may stand in an ancestor some levels up: a row that
            // scrolls moves the control without the control's own move.
            if (widget == m_target || (m_target && widget != m_ring && widget->isAncestorOf(m_target)))
                place();
            break;
        case QEvent::Hide:
            if (widget == m_target)
                hideRing();
            break;
        case QEvent::KeyPress:
            // Only a person's own key moves count: a window that gives its
            // first control the keyboard as it opens says Tab as well.
            if (movesFocus(static_cast<QKeyEvent*>(event)))
                m_keyboardLeads = true;
            break;
        case QEvent::MouseButtonPress:
            // A click means the pointer leads; the ring waits for the
            // keyboard again.
            m_keyboardLeads = false;
            hideRing();
            break;
        default: break;
        }
        if (event->type() == environmentChangeEventType() && m_ring && m_target && widget == m_target)
            m_ring->setColour(ringColour(m_target));
        return false;
    }

private:
    void focusIn(QWidget* widget, Qt::FocusReason reason)
    {
        if (reason == Qt::MouseFocusReason)
            m_keyboardLeads = false;
        const bool shown = byKeyboard(reason) || reason == Qt::ActiveWindowFocusReason ||
                           reason == Qt::PopupFocusReason;
        if (!m_keyboardLeads || !shown || widget->isWindow() || !widget->parentWidget() || widget == m_ring ||
            !hasEnvironmentAppearanceMode(widget)) {
            hideRing();
            return;
        }
        m_target = widget;
        place();
    }

    void place()
    {
        if (!m_target || !m_target->isVisible())
            return;
        QRect geometry;
        QWidget* host = ringHost(m_target, &geometry);
        if (!m_ring)
            m_ring = new Ring(host);
        else if (m_ring->parentWidget() != host)
            m_ring->setParent(host);
        m_ring->setColour(ringColour(m_target));
        m_ring->setGeometry(geometry);
        m_ring->raise();
        m_ring->show();
    }

    void hideRing()
    {
        m_target = nullptr;
        if (m_ring)
            m_ring->hide();
    }

    QPointer<QWidget> m_target;
    QPointer<Ring> m_ring;
    bool m_keyboardLeads = false;
};

} // namespace

void makeKeyboardFocusVisible()
{
    static QPointer<FocusRingFilter> installed;
    if (installed || !qApp)
        return;
    installed = new FocusRingFilter(qApp);
    qApp->installEventFilter(installed);
}

} // namespace mk
