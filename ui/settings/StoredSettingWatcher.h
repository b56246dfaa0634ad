#pragma once

#include "platform/SettingValue.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace mk {

class Settings;

// Watches one stored setting for as long as a view is on screen: the
// callback runs on each real change of the value, whoever made it, but not
// for the value the view found when it was shown, nor for changes made while
// it was hidden. Storing the value it already holds is no change.
class StoredSettingWatcher : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const SettingValue& value)>;

    // `fallback` is the value the key reads as while nothing is stored, so
    // storing it is no change either.
    StoredSettingWatcher(QWidget* view, Settings& settings, QString key, SettingValue fallback, Callback callback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settingChanged(const QString& key);
    SettingValue current() const;

    QWidget* m_view;
    Settings& m_settings;
    QString m_key;
    SettingValue m_fallback;
    Callback m_callback;
    SettingValue m_seen;
};

} // namespace mk
