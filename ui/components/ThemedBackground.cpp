#include "ui/components/ThemedBackground.h"

#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace mk {

QLinearGradient themedGradient(AppTheme theme, AppearanceMode mode, const QRectF& rect)
{
    const auto [top, bottom] = backgroundHexes(theme, mode);
    QLinearGradient gradient(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
    gradient.setColorAt(0, colorFromHex(top));
    gradient.setColorAt(1, colorFromHex(bottom));
    return gradient;
}

ThemedBackground* ThemedBackground::apply(QWidget* widget)
{
    return new ThemedBackground(widget);
}

ThemedBackground::ThemedBackground(QWidget* widget) : QObject(widget)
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
        QPainter painter(widget);
        painter.fillRect(widget->rect(),
                         themedGradient(environmentTheme(widget), environmentAppearanceMode(widget), widget->rect()));
    }
    return false;
}

} // namespace mk
