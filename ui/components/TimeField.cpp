/*
 * A time editor whose text follows the 24-hour setting, applied at construction and again whenever
 * Settings reports that key changed.
 */
#include "ui/components/TimeField.h"

#include "models/DateFormatting.h"
#include "models/SettingsKeys.h"
#include "platform/Settings.h"

#include <QSignalBlocker>

namespace mk {

TimeField::TimeField(Settings* settings, QWidget* parent) : QTimeEdit(parent), m_settings(settings)
{
    if (m_settings)
        connect(m_settings, &Settings::changed, this, [this](const QString& key) {
            if (key == settingsKeys::use24HourTime)
                applyClock();
        });
    // The signal covers later changes only, so the first format is set here, with or without
    // settings.
    applyClock();
}

QString TimeField::displayFormat(bool use24Hour)
{
    // Five past nine in the morning reads 09:05 or 9:05 AM.
    return use24Hour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP");
}

bool TimeField::prefers24Hour(const Settings* settings)
{
    return settings ? settings->get(settingsKeys::use24HourTime) : settingsKeys::use24HourTime.defaultValue();
}

void TimeField::applyClock()
{
    m_use24Hour = prefers24Hour(m_settings);
    // A new format keeps the time; only the text is redrawn, so nothing is
    // reported as a change.
    const QSignalBlocker quiet(this);
    const QTime kept = time();
    setDisplayFormat(displayFormat(m_use24Hour));
    setTime(kept);
}

} // namespace mk
