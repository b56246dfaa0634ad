#include "ui/theme/ThemeEnvironment.h"

#include "ui/theme/KeyboardFocusRing.h"
#include "ui/theme/PopupsFollowMode.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

namespace mk {
namespace {

// What a widget wrote for its subtree. Kept beside the widget rather than as
// dynamic properties: every new widget reads its environment while it is
// built, and a property read by name first searches the class's own
// properties at each ancestor, which made building a screen of many widgets
// pay mostly for the search.
struct Written {
    std::optional<AppTheme> theme;
    std::optional<AppearanceMode> mode;
    // A null string marks "written as none", which still shadows ancestors.
    std::optional<QString> accountUid;
};

QHash<const QWidget*, Written>& writers()
{
    // Never destroyed: a widget may be destroyed after the statics are.
    static auto* table = new QHash<const QWidget*, Written>;
    return *table;
}

// What the application wrote for windows no tree's value reaches.
Written& applicationWritten()
{
    static Written written;
    return written;
}

// The nearest ancestor's (or the widget's own) written value of `field`,
// else the application's.
template <typename T>
const std::optional<T>* nearest(const QWidget* widget, std::optional<T> Written::*field)
{
    const QHash<const QWidget*, Written>& table = writers();
    if (!table.isEmpty()) {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            const auto it = table.constFind(w);
            if (it != table.cend() && ((*it).*field).has_value())
                return &((*it).*field);
        }
    }
    const std::optional<T>& application = applicationWritten().*field;
    return application.has_value() ? &application : nullptr;
}

Written& writtenBy(QWidget* widget)
{
    QHash<const QWidget*, Written>& table = writers();
    auto it = table.find(widget);
    if (it == table.end()) {
        it = table.insert(widget, {});
        // The entry goes with its widget, so a later widget at the same
        // address starts unwritten.
        QObject::connect(widget, &QObject::destroyed, [widget] { writers().remove(widget); });
    }
    return *it;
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
    const std::optional<AppTheme>* value = nearest(widget, &Written::theme);
    return value ? **value : AppTheme::stellar;
}

void setEnvironmentTheme(QWidget* widget, AppTheme theme)
{
    writtenBy(widget).theme = theme;
    notifySubtree(widget);
}

AppearanceMode environmentAppearanceMode(const QWidget* widget)
{
    const std::optional<AppearanceMode>* value = nearest(widget, &Written::mode);
    return value ? **value : AppearanceMode::medium;
}

void setEnvironmentAppearanceMode(QWidget* widget, AppearanceMode mode)
{
    makePopupsFollowMode();
    makeKeyboardFocusVisible();
    writtenBy(widget).mode = mode;
    notifySubtree(widget);
}

void setApplicationEnvironment(AppTheme theme, AppearanceMode mode)
{
    makePopupsFollowMode();
    makeKeyboardFocusVisible();
    applicationWritten().theme = theme;
    applicationWritten().mode = mode;
    for (QWidget* window : QApplication::topLevelWidgets())
        notifySubtree(window);
}

void clearApplicationEnvironment()
{
    applicationWritten() = {};
    for (QWidget* window : QApplication::topLevelWidgets())
        notifySubtree(window);
}

bool hasEnvironmentAppearanceMode(const QWidget* widget)
{
    return nearest(widget, &Written::mode) != nullptr;
}

std::optional<QString> environmentAccountUid(const QWidget* widget)
{
    const std::optional<QString>* value = nearest(widget, &Written::accountUid);
    if (!value || (*value)->isNull())
        return std::nullopt;
    return **value;
}

void setEnvironmentAccountUid(QWidget* widget, const std::optional<QString>& uid)
{
    QString stored;
    if (uid)
        stored = uid->isNull() ? QStringLiteral("") : *uid;
    writtenBy(widget).accountUid = stored;
    notifySubtree(widget);
}

} // namespace mk
