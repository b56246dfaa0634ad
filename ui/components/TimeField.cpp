#include "ui/components/TimeField.h"

#include "models/DateFormatting.h"
#include "platform/Settings.h"

#include <QSignalBlocker>

namespace mk {

namespace {
const QString kUse24HourTime = QStringLiteral("use24HourTime");
}

TimeField::TimeField(Settings* settings, QWidget* parent) : QTimeEdit(parent), m_settings(settings)
{
    if (m_settings)
        connect(m_settings, &Settings::changed, this, [this](const QString& key) {
            if (key == kUse24HourTime)
                applyClock();
        });
    applyClock();
}

QString TimeField::displayFormat(bool use24Hour)
{
    return use24Hour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP");
}

void TimeField::applyClock()
{
    const bool localeDefault = DateFormatting::localePrefers24Hour();
    m_use24Hour = m_settings ? m_settings->boolValue(kUse24HourTime, localeDefault) : localeDefault;
    // A new format keeps the time; only the text is redrawn, so nothing is
    // reported as a change.
    const QSignalBlocker quiet(this);
    const QTime kept = time();
    setDisplayFormat(displayFormat(m_use24Hour));
    setTime(kept);
}

} // namespace mk
