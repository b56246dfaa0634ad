#include "ui/components/ThemedBackground.h"

#include "ui/theme/ThemeColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace mk {

QLinearGradient themedGradient(AppTheme theme, AppearanceMode mode, const QRectF& rect)
{
    const auto [top, bottom] = backgroundColors(theme, mode);
    QLinearGradient gradient(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

ThemedBackground* ThemedBackground::apply(QWidget* widget)
{
    return new ThemedBackground(widget, widget);
}

ThemedBackground* ThemedBackground::applyAs(QWidget* widget, QWidget* host)
{
    return new ThemedBackground(widget, host);
}

ThemedBackground::ThemedBackground(QWidget* widget, QWidget* host) : QObject(widget), m_host(host)
{
    widget->installEventFilter(this);
    widget->update();
}

bool ThemedBackground::eventFilter(QObject* watched, QEvent* event)
{
    // Runs before the widget's own paint handler, so the gradient lies behind
    // whatever the widget draws.
    if (event->type() == QEvent::Paint) {
        auto* widget = static_cast<QWidget*>(watched);
        const QWidget* host = m_host ? m_host.data() : widget;
        // The host's rect in the widget's coordinates: the gradient runs
        // over the host's whole height whatever part the widget covers.
        const QRect span = host->rect().translated(host == widget ? QPoint() : -widget->mapTo(host, QPoint()));
        QPainter painter(widget);
        painter.fillRect(widget->rect(), themedGradient(environmentTheme(host), environmentAppearanceMode(host), span));
    }
    return false;
}

} // namespace mk
