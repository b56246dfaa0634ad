/*
 * The initialiser list captures the old ICU zone, ICU locale and TZ before the constructor body
 * overwrites these process-wide defaults, and the destructor writes them back, so nested pins must
 * end in reverse order of creation.
 */
#include "support/TimeZonePin.h"

#include <QLocale>
#include <ctime>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace mk::test {

static void applyTz(const QByteArray* value)
{
    // A null pointer means TZ was absent, which is not the same as present but empty, so the
    // variable is removed.
    if (value)
        qputenv("TZ", *value);
    else
        qunsetenv("TZ");
    tzset();
}

TimeZonePin::TimeZonePin(const QString& zoneId, const QString& localeId)
    : m_savedZone(icu::TimeZone::createDefault()),
      m_savedLocale(std::make_unique<icu::Locale>(icu::Locale::getDefault())),
      m_savedTz(qgetenv("TZ")),
      m_hadTz(qEnvironmentVariableIsSet("TZ"))
{
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(
        icu::UnicodeString(reinterpret_cast<const char16_t*>(zoneId.utf16()), int32_t(zoneId.size()))));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(localeId.toUtf8().constData()), status);
    QLocale::setDefault(QLocale(localeId));
    const QByteArray tz = zoneId.toUtf8();
    applyTz(&tz);
}

TimeZonePin::~TimeZonePin()
{
    // adoptDefault takes ownership, hence release() rather than get(), which would lead to a
    // double delete.
    icu::TimeZone::adoptDefault(m_savedZone.release());
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(*m_savedLocale, status);
    QLocale::setDefault(QLocale(QString::fromLatin1(m_savedLocale->getName())));
    applyTz(m_hadTz ? &m_savedTz : nullptr);
}

} // namespace mk::test
