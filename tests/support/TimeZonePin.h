#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace mk::test {

// Pins the default time zone (ICU, Qt and libc) and the default locale for the
// life of the object, then puts back what was there.
class TimeZonePin {
public:
    explicit TimeZonePin(const QString& zoneId, const QString& localeId = QStringLiteral("en_US"));
    ~TimeZonePin();
    TimeZonePin(const TimeZonePin&) = delete;
    TimeZonePin& operator=(const TimeZonePin&) = delete;

private:
    std::unique_ptr<icu::TimeZone> m_savedZone;
    std::unique_ptr<icu::Locale> m_savedLocale;
    QByteArray m_savedTz;
    bool m_hadTz = false;
};

} // namespace mk::test
