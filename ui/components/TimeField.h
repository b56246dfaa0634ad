#pragma once

#include <QTimeEdit>

namespace mk {

class Settings;

// A time-of-day field that shows hours and minutes only, in the clock the
// user chose under "Use 24-hour time" ("14:05" or "2:05 PM"), and follows
// that setting while it is on screen. Without a settings store it follows
// the locale's clock.
class TimeField : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimeField(Settings* settings, QWidget* parent = nullptr);

    bool uses24Hour() const { return m_use24Hour; }

    // The display format for a clock: "HH:mm" or "h:mm AP".
    static QString displayFormat(bool use24Hour);

    // The stored clock choice (settingsKeys::use24HourTime), read by
    // everything that shows a time of day; without a settings store or a
    // stored choice, the locale's clock.
    static bool prefers24Hour(const Settings* settings);

private:
    void applyClock();

    Settings* m_settings;
    bool m_use24Hour = true;
};

} // namespace mk
