#include "ui/components/WheelFocusGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

namespace mk {
namespace {

QPointer<WheelFocusGuard>& installed()
{
    static QPointer<WheelFocusGuard> guard;
    return guard;
}

} // namespace

WheelFocusGuard::WheelFocusGuard(QObject* parent) : QObject(parent) {}

void WheelFocusGuard::install()
{
    if (installed() || !qApp)
        return;
    auto* guard = new WheelFocusGuard(qApp);
    installed() = guard;
    qApp->installEventFilter(guard);
    for (QWidget* widget : QApplication::allWidgets())
        adopt(widget);
}

bool WheelFocusGuard::isInstalled()
{
    return !installed().isNull();
}

bool WheelFocusGuard::governs(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget))
        return true;
    return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

// A control that takes focus from the wheel would have it by the time the
// wheel event arrives; a click or Tab still focuses it.
void WheelFocusGuard::adopt(QWidget* widget)
{
    if (governs(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        if (watched->isWidgetType())
            adopt(static_cast<QWidget*>(watched));
        break;
    case QEvent::Wheel:
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (governs(widget) && !widget->hasFocus()) {
                // Ignored and filtered: the control never sees it, and the
                // application hands it on to the parents, where the
                // surrounding scroll area takes it.
                event->ignore();
                return true;
            }
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mk
