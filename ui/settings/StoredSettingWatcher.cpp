/*
 * Reports changes of one stored setting to a callback while a view is visible. m_seen holds the
 * last known value: it is read at construction and again at each show, and every change signal for
 * the key is compared with it. The watcher is a child of the view, so it ends with it.
 */
#include "ui/settings/StoredSettingWatcher.h"

#include "platform/Settings.h"

#include <QEvent>
#include <QWidget>

namespace mk {

// m_seen is declared last and so initialised last: current() reads m_settings, m_key and
// m_fallback, which must be set by then.
StoredSettingWatcher::StoredSettingWatcher(QWidget* view, Settings& settings, QString key, SettingValue fallback,
                                           Callback callback)
    : QObject(view),
      m_view(view),
      m_settings(settings),
      m_key(std::move(key)),
      m_fallback(std::move(fallback)),
      m_callback(std::move(callback)),
      m_seen(current())
{
    view->installEventFilter(this);
    connect(&m_settings, &Settings::changed, this, &StoredSettingWatcher::settingChanged);
}

bool StoredSettingWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Show)
        m_seen = current();
    return QObject::eventFilter(watched, event);
}

void StoredSettingWatcher::settingChanged(const QString& key)
{
    if (key != m_key)
        return;
    const SettingValue now = current();
    // With a fallback of false and nothing stored, storing false ends here, since both read as
    // false.
    if (now == m_seen)
        return;
    // Updated even while the view is hidden, so that a later change is compared with the latest
    // value and not with an outdated one.
    m_seen = now;
    if (m_view->isVisible())
        m_callback(now);
}

} // namespace mk

namespace mk {

SettingValue StoredSettingWatcher::current() const
{
    return m_settings.value(m_key).value_or(m_fallback);
}

} // namespace mk
