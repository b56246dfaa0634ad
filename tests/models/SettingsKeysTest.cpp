/*
 * Guards the table of settings keys in two ways. Source scans fail when a key or a default is
 * spelled somewhere other than its permitted files, and the other tests compare the table's
 * entries with the expected defaults and sync rules written out here. The scans report each hit as
 * a non-fatal failure, so one run lists every offending line. Adding a synced key means updating
 * the expected map as well as the table.
 */
#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "support/SourceScan.h"

#include <QSet>
#include <gtest/gtest.h>
#include <variant>

using namespace mk;
namespace keys = settingsKeys;

namespace {

// The files where key names may be written as text; the scans below leave them out.
const QStringList kTableFiles = {QStringLiteral("models/SettingsKeys.h"), QStringLiteral("models/SettingsKeys.cpp")};

// Searches the table in order and returns null for an unknown name, which callers must check. The
// pointer refers to an element of keys::all(), so it depends on that container staying alive after
// the call.
const keys::AnyKey* entryNamed(const QString& name)
{
    for (const keys::AnyKey& key : keys::all())
        if (keys::nameOf(key) == name)
            return &key;
    return nullptr;
}

} // namespace

// An empty or repeated name is reported before the sources are searched for it. Each quoted use of
// the name outside the table files then becomes a failure of its own.
TEST(SettingsKeys, EachKeyIsSpelledOnlyInTheTable)
{
    QSet<QString> seen;
    for (const keys::AnyKey& key : keys::all()) {
        const QString name = keys::nameOf(key);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(seen.contains(name)) << name.toStdString() << " is in the table twice";
        seen.insert(name);
        for (const QString& hit : test::quotedOutside(name, kTableFiles))
            ADD_FAILURE() << "key spelled outside the table: " << hit.toStdString();
    }
}

TEST(SettingsKeys, NoReaderWritesADefaultOfItsOwn)
{
    // Reads with a fallback of the caller's, and defaults registered by hand,
    // are the ways a second default comes back; entries made outside the
    // table are the way an unlisted key does.
    const struct {
        // Each pattern is a regular expression applied to source lines, and homes lists the files
        // where a match is allowed. The first two need an opening parenthesis after the name, so a
        // mere mention does not count. The third allows one identifier between the key type and a
        // brace, parenthesis or equals sign: it matches both BoolKey{ and BoolKey name{, but not a
        // parameter such as const BoolKey& key.
        const char* pattern;
        QStringList homes;
    } rules[] = {
        {R"(\b(boolValue|intValue|doubleValue|stringValue|stringListValue|dataValue)\s*\()",
         {QStringLiteral("platform/Settings.h"), QStringLiteral("platform/Settings.cpp")}},
        {R"(\bregisterDefaults\s*\()",
         {QStringLiteral("platform/Settings.h"), QStringLiteral("platform/Settings.cpp"),
          QStringLiteral("app/MarrowickMacAppDelegate.cpp")}},
        {R"(\b(SettingKey<[^>]*>|BoolKey|IntKey|DoubleKey|TextKey|DataKey)\s*(\w+\s*)?[{(=])",
         kTableFiles + QStringList{QStringLiteral("platform/SettingKey.h"), QStringLiteral("platform/Settings.h")}},
    };
    for (const auto& rule : rules)
        for (const QString& hit :
             test::linesMatching(QRegularExpression(QString::fromLatin1(rule.pattern)), rule.homes))
            ADD_FAILURE() << hit.toStdString();
}

TEST(SettingsKeys, NoSettingIsReachedByAKeyTypedAtTheCall)
{
    // Where the settings store is used, a key typed as text at the call is a
    // key the table does not know of.
    QSet<QString> users;
    // Collects the files that include the settings header themselves. A hit starts with its file
    // path, so the text before the first colon names the file.
    for (const QString& hit : test::linesMatching(QRegularExpression(R"(#include "platform/Settings.h")")))
        users.insert(hit.section(QLatin1Char(':'), 0, 0));
    // Matches a call whose first argument starts as a string literal, such as remove("x") or
    // get(QStringLiteral(. A call with a named key, such as get(keys::use24HourTime), does not
    // match.
    const QRegularExpression typedKey(
        R"(\b(set|remove|value|get)\s*\(\s*(QStringLiteral\(|QLatin1String(View)?\(|u?"))");
    // Names like value and get are common on other classes, so a hit counts only in a file from
    // the first scan.
    for (const QString& hit :
         test::linesMatching(typedKey, kTableFiles + QStringList{QStringLiteral("platform/Settings.cpp")}))
        if (users.contains(hit.section(QLatin1Char(':'), 0, 0)))
            ADD_FAILURE() << "a key typed at the call: " << hit.toStdString();
}

TEST(SettingsKeys, AFreshInstallReadsTheDocumentedDefaults)
{
    // Nothing has been stored through this object before the reads, so each one is expected to
    // give the default from the table.
    Settings fresh;
    const struct {
        const char* key;
        SettingValue expected;
    } rows[] = {
        {"upcomingDays", qint64(14)},
        {"smartInputEnabled", true},
        {"showInboxToast", true},
        {"notificationsEnabled", false},
        {"dailyDigest1Enabled", true},
        {"dailyDigest2Enabled", true},
        {"dailyDigest3Enabled", true},
        {"dailyDigest1Hour", qint64(8)},
        {"dailyDigest2Hour", qint64(12)},
        {"dailyDigest3Hour", qint64(17)},
        {"dailyDigest1Minute", qint64(0)},
        {"dailyDigest3Minute", qint64(0)},
        {"appTheme", "stellar"},
        {"appearanceMode", "medium"},
        {"macAppIconTheme", "stellar"},
        {"macAppIconLight", false},
        {"widgetAddTaskRequested", false},
        {"marrowick.updates.betaEnabled", false},
        {"corvane.diagnosticsEnabled", true},
        {"corvane.marrowick.verboseDiagnosticsEnabled", false},
        {"hasSeenTodayTaskVisibilityExplainer", false},
        {"todayIncludeUpcoming", false},
        {"inboxShowNoDueDate", true},
        {"todaySortMode", "Default"},
        {"todayPriorityFilter", ""},
        {"todayProjectFilter", "__none__"},
        {"analyticsOptOut", false},
    };
    for (const auto& row : rows) {
        // Adds the key name to any failure in this round, since the assertions below do not print
        // it.
        SCOPED_TRACE(row.key);
        const keys::AnyKey* entry = entryNamed(QString::fromLatin1(row.key));
        // Must be a fatal check, as the entry is dereferenced on the next line.
        ASSERT_NE(entry, nullptr);
        // An entry holds a pointer to a key of one of several types. The generic lambda reads it
        // through the get() that fits that type and wraps the result in SettingValue, so all rows
        // can be compared in the same way.
        const SettingValue read = std::visit([&](const auto* k) { return SettingValue(fresh.get(*k)); }, *entry);
        EXPECT_EQ(read, row.expected);
    }
    // With nothing stored, the clock format is the locale's.
    EXPECT_EQ(fresh.get(keys::use24HourTime), keys::use24HourTime.defaultValue());
}

TEST(SettingsKeys, OnlyTheDocumentedSettingsFollowTheUser)
{
    // A map sorted by name makes the comparison independent of the order of the table.
    QMap<QString, QPair<SettingSync, QString>> synced;
    for (const keys::AnyKey& key : keys::all())
        std::visit(
            [&](const auto* k) {
                // Keys that stay on the device must not name a profile field, so a field left
                // behind after a change to LocalOnly fails here.
                if (k->sync != SettingSync::LocalOnly)
                    synced.insert(k->name, {k->sync, k->profileField});
                else
                    EXPECT_TRUE(k->profileField.isEmpty()) << k->name.toStdString();
            },
            key);
    // The second part is the field name in the profile, which may differ from the key: appTheme is
    // kept there as theme. autoRollOverdue is the one entry marked FromProfile. Comparing whole
    // maps catches a setting that starts syncing unnoticed as well as one that stops.
    const QMap<QString, QPair<SettingSync, QString>> expected{
        {"smartInputEnabled", {SettingSync::WithProfile, "smartInputEnabled"}},
        {"upcomingDays", {SettingSync::WithProfile, "upcomingDays"}},
        {"appTheme", {SettingSync::WithProfile, "theme"}},
        {"appearanceMode", {SettingSync::WithProfile, "appearanceMode"}},
        {"autoRollOverdue", {SettingSync::FromProfile, "autoRollOverdue"}},
    };
    EXPECT_EQ(synced, expected);
}
