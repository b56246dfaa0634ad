#include "ui/theme/ThemeEnvironment.h"

#include "ui/theme/KeyboardFocusRing.h"
#include "ui/theme/PopupsFollowMode.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace mk {
namespace {

constexpr char kThemeProperty[] = "mk.environment.appTheme";
constexpr char kModeProperty[] = "mk.environment.appearanceMode";
constexpr char kAccountProperty[] = "mk.environment.accountUid";

QVariant nearest(const QWidget* widget, const char* property)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(property);
        if (value.isValid())
            return value;
    }
    return {};
}

void notifySubtree(QWidget* widget)
{
    QList<QWidget*> subtree = widget->findChildren<QWidget*>();
    subtree.prepend(widget);
    for (QWidget* w : subtree) {
        QEvent event(environmentChangeEventType());
        QCoreApplication::sendEvent(w, &event);
        w->update();
    }
}

void writeAndNotify(QWidget* widget, const char* property, const QVariant& value)
{
    widget->setProperty(property, value);
    notifySubtree(widget);
}

} // namespace

QEvent::Type environmentChangeEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void notifyEnvironmentChanged(QWidget* widget)
{
    notifySubtree(widget);
}

AppTheme environmentTheme(const QWidget* widget)
{
    const QVariant value = nearest(widget, kThemeProperty);
    return value.isValid() ? AppTheme(value.toInt()) : AppTheme::stellar;
}

void setEnvironmentTheme(QWidget* widget, AppTheme theme)
{
    writeAndNotify(widget, kThemeProperty, int(theme));
}

AppearanceMode environmentAppearanceMode(const QWidget* widget)
{
    const QVariant value = nearest(widget, kModeProperty);
    return value.isValid() ? AppearanceMode(value.toInt()) : AppearanceMode::medium;
}

void setEnvironmentAppearanceMode(QWidget* widget, AppearanceMode mode)
{
    makePopupsFollowMode();
    makeKeyboardFocusVisible();
    writeAndNotify(widget, kModeProperty, int(mode));
}

bool hasEnvironmentAppearanceMode(const QWidget* widget)
{
    return nearest(widget, kModeProperty).isValid();
}

std::optional<QString> environmentAccountUid(const QWidget* widget)
{
    const QVariant value = nearest(widget, kAccountProperty);
    if (!value.isValid() || value.toString().isNull())
        return std::nullopt;
    return value.toString();
}

void setEnvironmentAccountUid(QWidget* widget, const std::optional<QString>& uid)
{
    // A null string marks "written as none", which still shadows ancestors.
    QString stored;
    if (uid)
        stored = uid->isNull() ? QStringLiteral("") : *uid;
    writeAndNotify(widget, kAccountProperty, stored);
}

} // namespace mk
