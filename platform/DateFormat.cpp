/*
 * Formats and parses instants through ICU formatters that are built on demand and cached per
 * thread. The factory functions only fill in a description; format() and parse() hand it to
 * formatterFor(), which resolves the locale and zone, forms a key from them and asks the cache for
 * the formatter. patternForSkeleton() needs no DateFormat and has its own cache of pattern
 * generators; its result can be given to withPattern().
 */
#include "platform/DateFormat.h"

#include "platform/IcuString.h"
#include "platform/PerThreadCache.h"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace mk {

namespace {

icu::Locale resolveLocale(const QString& localeId)
{
    icu::Locale locale = localeId.isEmpty() ? icu::Locale::getDefault() : icu::Locale(localeId.toUtf8().constData());
    // Our calendar is Gregorian: a locale whose default calendar differs
    // (th_TH counts Buddhist years) still gets Gregorian years, unless its id
    // names a calendar itself ("ja_JP@calendar=japanese").
    UErrorCode status = U_ZERO_ERROR;
    // Zeroed so that a locale without the keyword leaves an empty string for the test below.
    char calendar[32] = {};
    locale.getKeywordValue("calendar", calendar, sizeof calendar, status);
    if (calendar[0] == '\0') {
        status = U_ZERO_ERROR;
        locale.setKeywordValue("calendar", "gregorian", status);
    }
    return locale;
}

// Both ICU calls return a new zone that the caller owns. An unknown id gives ICU's "Etc/Unknown"
// zone, which behaves as GMT, instead of an error.
icu::TimeZone* resolveZone(const QString& zoneId)
{
    return zoneId.isEmpty() ? icu::TimeZone::createDefault() : icu::TimeZone::createTimeZone(icustr::copy(zoneId));
}

// Reads the id back from the resolved zone, not from the request. An empty request thus gets the
// key of the current default zone, and a changed default leads to a different formatter.
QString zoneKey(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    return icustr::toQString(id);
}

icu::DateFormat::EStyle icuStyle(DateStyle style)
{
    switch (style) {
    case DateStyle::None: return icu::DateFormat::kNone;
    case DateStyle::Short: return icu::DateFormat::kShort;
    case DateStyle::Medium: return icu::DateFormat::kMedium;
    case DateStyle::Long: return icu::DateFormat::kLong;
    case DateStyle::Full: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

} // namespace

DateFormat DateFormat::withPattern(const QString& pattern, const QString& localeId, const QString& zoneId)
{
    DateFormat f;
    f.m_pattern = pattern;
    f.m_localeId = localeId;
    f.m_zoneId = zoneId;
    return f;
}

// Only the locale is fixed here. With an empty zoneId the text still follows the default zone, so
// a caller that needs UTC has to name it.
DateFormat DateFormat::machine(const QString& pattern, const QString& zoneId)
{
    return withPattern(pattern, kPosixLocale, zoneId);
}

DateFormat DateFormat::withStyles(DateStyle date, DateStyle time, const QString& localeId, const QString& zoneId)
{
    DateFormat f;
    f.m_dateStyle = date;
    f.m_timeStyle = time;
    f.m_localeId = localeId;
    f.m_zoneId = zoneId;
    return f;
}

// The calling thread's ICU formatter for `f`, or nothing when `f` formats
// nothing (no pattern and both styles None) or ICU refuses it.
static icu::DateFormat* formatterFor(const DateFormat& f, DateStyle dateStyle, DateStyle timeStyle)
{
    // An ICU DateFormat alters its internal calendar while it works, so one object must not serve
    // two threads at once.
    thread_local PerThreadCache<icu::DateFormat> cache;

    const icu::Locale locale = resolveLocale(f.localeId());
    std::unique_ptr<icu::TimeZone> zone(resolveZone(f.zoneId()));
    // An empty pattern is what marks a styled format. withPattern() given an empty pattern
    // therefore ends up with both styles None and formats nothing.
    const bool styled = f.pattern().isEmpty();
    if (styled && dateStyle == DateStyle::None && timeStyle == DateStyle::None)
        return nullptr;

    // The leading letter keeps the two kinds apart: Short with Medium gives "S12", while the
    // pattern "S12" gives "PS12". The null characters stop the end of a pattern from running into
    // the locale name.
    const QString key = (styled ? QStringLiteral("S%1%2").arg(int(dateStyle)).arg(int(timeStyle))
                                : QStringLiteral("P") + f.pattern()) +
                        QChar(0) + QString::fromLatin1(locale.getName()) + QChar(0) + zoneKey(*zone);

    return cache.get(key, [&]() -> std::unique_ptr<icu::DateFormat> {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> fmt;
        if (styled)
            fmt.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
        else
            fmt = std::make_unique<icu::SimpleDateFormat>(icustr::copy(f.pattern()), locale, status);
        // The two ways of building fail differently: createDateTimeInstance returns null, while
        // the SimpleDateFormat constructor sets status.
        if (!fmt || U_FAILURE(status))
            return nullptr;
        // The formatter takes ownership of the zone, hence release(). Doing it after the failure
        // test leaves the zone with its unique_ptr when the build fails.
        fmt->adoptTimeZone(zone.release());
        // Parsing is strict, as machine dates need: "2025-02-30" is no date.
        fmt->setLenient(false);
        return fmt;
    });
}

QString DateFormat::format(Timestamp t) const
{
    icu::DateFormat* fmt = formatterFor(*this, m_dateStyle, m_timeStyle);
    if (!fmt)
        return {};
    icu::UnicodeString out;
    // UDate counts milliseconds, so the microseconds of a Timestamp do not survive format()
    // followed by parse().
    fmt->format(UDate(t.toMillis()), out);
    return icustr::toQString(out);
}

std::optional<Timestamp> DateFormat::parse(const QString& text) const
{
    icu::DateFormat* fmt = formatterFor(*this, m_dateStyle, m_timeStyle);
    if (!fmt)
        return std::nullopt;
    const icu::UnicodeString input = icustr::alias(text);
    icu::ParsePosition pos(0);
    const UDate millis = fmt->parse(input, pos);
    // ICU stops without an error at the first character it does not need, so the end position must
    // be checked too. With "yyyy-MM-dd", the text "2025-02-03x" stops at index 10 of 11 and is
    // refused.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length())
        return std::nullopt;
    return Timestamp::fromMillis(qint64(millis));
}

QString DateFormat::patternForSkeleton(const QString& skeleton, const QString& localeId)
{
    thread_local PerThreadCache<icu::DateTimePatternGenerator> cache;

    // The resolved locale name is the whole cache key, since neither the zone nor the skeleton
    // goes into building a generator.
    const icu::Locale locale = resolveLocale(localeId);
    icu::DateTimePatternGenerator* generator = cache.get(
        QString::fromLatin1(locale.getName()), [&]() -> std::unique_ptr<icu::DateTimePatternGenerator> {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::DateTimePatternGenerator> g(
                icu::DateTimePatternGenerator::createInstance(locale, status));
            if (U_FAILURE(status))
                return nullptr;
            return g;
        });
    if (!generator)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = generator->getBestPattern(icustr::copy(skeleton), status);
    return U_SUCCESS(status) ? icustr::toQString(pattern) : QString();
}

} // namespace mk
