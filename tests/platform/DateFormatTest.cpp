/*
 * Checks DateFormat, which turns instants into text and back using explicit patterns, locale
 * styles or fixed machine formats. Almost every test formats the same instant, kAfternoon, so
 * differences in the output come only from the locale, zone or pattern under test. Where a
 * formatter is given no zone or locale, a TimeZonePin sets the defaults for the length of its
 * scope. The last tests cover strict parsing and one formatter shared by several threads.
 */
#include "platform/DateFormat.h"
#include "support/QtPrinters.h"
#include "support/TestTime.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using mk::DateFormat;
using mk::DateStyle;
using mk::Timestamp;

namespace {

const QString kNewYork = QStringLiteral("America/New_York");

using mk::test::utc;

// 2026-03-05 14:05:09 in New York (EST, UTC-5).
const Timestamp kAfternoon = utc(2026, 3, 5, 19, 5, 9);

// ICU separates the time from the day period with a narrow no-break space.
const QString kNnbsp = QString(QChar(0x202F));

} // namespace

TEST(DateFormat, PatternsInTwelveAndTwentyFourHourLocales)
{
    struct Case {
        const char* locale;
        const char* pattern;
        QString expected;
    };
    // An explicit pattern fixes the field order and the hour cycle; the locale supplies only the
    // words. German therefore gives "März 5" and a twelve-hour "2:05 PM", neither of which its own
    // styles would use. The space before PM is the plain one from the pattern, not kNnbsp.
    const Case cases[] = {
        {"en_US", "EEE, MMM d", QStringLiteral("Thu, Mar 5")},
        {"en_US", "EEEE, MMMM d", QStringLiteral("Thursday, March 5")},
        {"en_US", "MMMM yyyy", QStringLiteral("March 2026")},
        {"en_US", "h:mm a", QStringLiteral("2:05 PM")},
        {"en_US", "HH:mm", QStringLiteral("14:05")},
        {"de_DE", "EEEE, MMMM d", QStringLiteral("Donnerstag, März 5")},
        {"de_DE", "h:mm a", QStringLiteral("2:05 PM")},
        {"en_GB", "h:mm a", QStringLiteral("2:05 pm")},
    };
    for (const Case& c : cases) {
        const auto f = DateFormat::withPattern(QString::fromLatin1(c.pattern), QString::fromLatin1(c.locale), kNewYork);
        EXPECT_EQ(f.format(kAfternoon), c.expected) << c.locale << " " << c.pattern;
    }
}

TEST(DateFormat, StylesFollowTheLocale)
{
    struct Case {
        const char* locale;
        DateStyle date, time;
        QString expected;
    };
    // Here the locale decides order, separators, clock and even the digits of the year: the short
    // date has two in the US and four in Britain. With both styles set to None the result is an
    // empty string.
    const Case cases[] = {
        {"en_US", DateStyle::None, DateStyle::Short, QStringLiteral("2:05") + kNnbsp + QStringLiteral("PM")},
        {"de_DE", DateStyle::None, DateStyle::Short, QStringLiteral("14:05")},
        {"en_GB", DateStyle::None, DateStyle::Short, QStringLiteral("14:05")},
        {"en_US", DateStyle::Short, DateStyle::None, QStringLiteral("3/5/26")},
        {"de_DE", DateStyle::Short, DateStyle::None, QStringLiteral("05.03.26")},
        {"en_GB", DateStyle::Short, DateStyle::None, QStringLiteral("05/03/2026")},
        {"en_US", DateStyle::Medium, DateStyle::None, QStringLiteral("Mar 5, 2026")},
        {"de_DE", DateStyle::Medium, DateStyle::None, QStringLiteral("05.03.2026")},
        {"en_US", DateStyle::Full, DateStyle::None, QStringLiteral("Thursday, March 5, 2026")},
        {"en_US", DateStyle::None, DateStyle::None, QString()},
    };
    for (const Case& c : cases) {
        const auto f = DateFormat::withStyles(c.date, c.time, QString::fromLatin1(c.locale), kNewYork);
        EXPECT_EQ(f.format(kAfternoon), c.expected) << c.locale << " " << int(c.date) << int(c.time);
    }
}

TEST(DateFormat, SkeletonsGiveTheLocalesClock)
{
    // The letter j asks for whichever hour the locale prefers, so it becomes h with a day period
    // in the US and HH in Germany and Britain. A skeleton names only the wanted fields; order and
    // punctuation come from the locale, as in "d. MMM" below.
    EXPECT_EQ(DateFormat::patternForSkeleton(QStringLiteral("jmm"), QStringLiteral("en_US")),
              QStringLiteral("h:mm") + kNnbsp + QStringLiteral("a"));
    EXPECT_EQ(DateFormat::patternForSkeleton(QStringLiteral("jmm"), QStringLiteral("de_DE")), QStringLiteral("HH:mm"));
    EXPECT_EQ(DateFormat::patternForSkeleton(QStringLiteral("jmm"), QStringLiteral("en_GB")), QStringLiteral("HH:mm"));
    EXPECT_EQ(DateFormat::patternForSkeleton(QStringLiteral("MMMd"), QStringLiteral("en_US")), QStringLiteral("MMM d"));
    EXPECT_EQ(DateFormat::patternForSkeleton(QStringLiteral("MMMd"), QStringLiteral("de_DE")),
              QStringLiteral("d. MMM"));

    // No locale is passed to the next call, so it takes the German one set here. A German hour on
    // its own also brings the quoted word Uhr.
    mk::test::TimeZonePin pin(kNewYork, QStringLiteral("de_DE"));
    EXPECT_EQ(DateFormat::patternForSkeleton(QStringLiteral("j")), QStringLiteral("HH 'Uhr'"));
}

TEST(DateFormat, MachineDatesIgnoreTheUsersLocaleAndCalendar)
{
    // Thai uses the Buddhist era (2569) and Arabic (Egypt) its own digits by
    // default; machine dates use neither.
    for (const char* locale : {"en_US", "th_TH", "ar_EG", "de_DE"}) {
        // The pin lives for one pass of the loop, so each locale is in force only for its own
        // checks.
        mk::test::TimeZonePin pin(kNewYork, QString::fromLatin1(locale));
        EXPECT_EQ(DateFormat::machine(QStringLiteral("yyyy-MM-dd")).format(kAfternoon), QStringLiteral("2026-03-05"))
            << locale;
        EXPECT_EQ(DateFormat::machine(QStringLiteral("yyyy-MM-dd HH:mm:ss")).format(kAfternoon),
                  QStringLiteral("2026-03-05 14:05:09"))
            << locale;
    }
    mk::test::TimeZonePin pin(kNewYork, QStringLiteral("th_TH"));
    // An explicit pattern also keeps the Gregorian year under a Thai default locale; the Buddhist
    // era would give 2569.
    EXPECT_EQ(DateFormat::withPattern(QStringLiteral("yyyy")).format(kAfternoon), QStringLiteral("2026"));
}

TEST(DateFormat, DefaultZoneAndLocaleAreReadAtEachCall)
{
    // Built before either pin exists and then used under both. Had it stored the zone or locale at
    // construction, the two results below could not differ.
    const auto f = DateFormat::withPattern(QStringLiteral("EEE HH:mm"));
    {
        mk::test::TimeZonePin pin(kNewYork, QStringLiteral("en_US"));
        EXPECT_EQ(f.format(kAfternoon), QStringLiteral("Thu 14:05"));
    }
    {
        mk::test::TimeZonePin pin(QStringLiteral("Asia/Tokyo"), QStringLiteral("de_DE"));
        // 19:05 UTC is 04:05 the next morning in Tokyo, so the weekday moves on to Friday as well.
        EXPECT_EQ(f.format(kAfternoon), QStringLiteral("Fr. 04:05"));
    }
    // A zone given by name does not depend on any pin.
    EXPECT_EQ(DateFormat::machine(QStringLiteral("HH:mm"), QStringLiteral("UTC")).format(kAfternoon),
              QStringLiteral("19:05"));
}

TEST(DateFormat, ParsesStrictlyAndWholly)
{
    // The pattern has no time fields, so a parsed day means its midnight in New York, 05:00 UTC in
    // winter.
    const auto day = DateFormat::machine(QStringLiteral("yyyy-MM-dd"), kNewYork);
    EXPECT_EQ(day.parse(QStringLiteral("2026-03-05")), utc(2026, 3, 5, 5));
    // The spring-forward day starts at 00:00 EST as well.
    EXPECT_EQ(day.parse(QStringLiteral("2026-03-08")), utc(2026, 3, 8, 5));
    for (const char* bad : {"2026-02-30", "2026-13-01", "2026-03-05x", "2026/03/05", "", "tomorrow"})
        EXPECT_EQ(day.parse(QString::fromLatin1(bad)), std::nullopt) << bad;

    const auto stamp = DateFormat::machine(QStringLiteral("yyyy-MM-dd HH:mm:ss"), kNewYork);
    // The round trip is exact because kAfternoon falls on a whole second and the pattern includes
    // seconds.
    EXPECT_EQ(stamp.parse(stamp.format(kAfternoon)), kAfternoon);

    const auto english = DateFormat::withPattern(QStringLiteral("MMM d, yyyy"), QStringLiteral("en_US"), kNewYork);
    EXPECT_EQ(english.parse(QStringLiteral("Mar 5, 2026")), utc(2026, 3, 5, 5));
    // Month names must belong to the formatter's locale; "Mrz" is the German short form of March.
    EXPECT_EQ(english.parse(QStringLiteral("Mrz 5, 2026")), std::nullopt);
}

TEST(DateFormat, UsableFromSeveralThreads)
{
    const auto f = DateFormat::machine(QStringLiteral("yyyy-MM-dd HH:mm"), kNewYork);
    // The vector has its full size before any thread starts, and each thread writes only its own
    // element, so no lock is needed.
    std::vector<QString> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 200; ++n) {
                const QString s = f.format(kAfternoon.addSeconds(i * 86400));
                // The pattern stops at minutes, so 14:05:09 comes back as 14:05:00. That is why
                // the expected value is nine seconds earlier.
                if (f.parse(s) != kAfternoon.addSeconds(i * 86400 - 9))
                    return;
                results[i] = s;
            }
        });
    }
    // All threads must finish before their results are read.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(results[0], QStringLiteral("2026-03-05 14:05"));
    // addSeconds adds 72 elapsed hours, so once the clocks have gone forward the wall time reads
    // one hour later.
    EXPECT_EQ(results[3], QStringLiteral("2026-03-08 15:05")); // EDT from the 8th
}
