/*
 * Exercises the settings store from its typed lookups and change signals through to saving,
 * reloading and recovering from a file it cannot read. Tests given a file path write through one
 * Settings object and read back through another, so the file is the only link between the two.
 * Tests that build Settings without a path stay in memory. The fixture keeps the path below
 * configHome() and gives access to the raw bytes and to the files moved aside. A change reaches
 * the disk on flush(), when events are processed, or at the latest once the object is gone.
 */
#include "LogCapture.h"
#include "platform/Settings.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

using mk::Settings;
using mk::SettingValue;

namespace {

class SettingsTest : public mk::test::TempDirTest {
protected:
    // Has to equal Settings::defaultFilePath(), which SavesSoonAfterAChangeWithoutFlush checks.
    QString file() const { return configHome() + QStringLiteral("/Marrowick/settings.json"); }

    // Returns void because ASSERT_TRUE needs that; a failed open ends this helper only, not the
    // test that called it.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // Opening a file for writing does not create its parent folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives the same empty array as an empty file.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList setAside() const
    {
        // AllEntries lets folders count too, which FileThatCannotBeOpenedIsSetAsideToo relies on:
        // what is moved aside there is a folder.
        return QDir(configHome() + QStringLiteral("/Marrowick"))
            .entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

TEST_F(SettingsTest, StoredBeatsRegisteredBeatsCallDefault)
{
    Settings s;
    s.registerDefaults({{QStringLiteral("sound"), true}, {QStringLiteral("limit"), 10}});

    EXPECT_EQ(s.intValue(QStringLiteral("limit"), 99), 10);
    EXPECT_EQ(s.intValue(QStringLiteral("missing"), 99), 99);
    EXPECT_TRUE(s.boolValue(QStringLiteral("sound"), false));
    // contains() also answers true for a key that has just a registered default, as "limit" does
    // here.
    EXPECT_FALSE(s.contains(QStringLiteral("missing")));
    EXPECT_TRUE(s.contains(QStringLiteral("limit")));

    s.set(QStringLiteral("limit"), 3);
    // A stored false must win over both the registered true and the true passed to the call, so it
    // may not be taken for "not set".
    s.set(QStringLiteral("sound"), false);
    EXPECT_EQ(s.intValue(QStringLiteral("limit"), 99), 3);
    EXPECT_FALSE(s.boolValue(QStringLiteral("sound"), true));

    // Removing drops the stored 3 and uncovers the registered 10; the default itself stays.
    s.remove(QStringLiteral("limit"));
    EXPECT_EQ(s.intValue(QStringLiteral("limit"), 99), 10);

    // A stored value of another type answers with the call's fallback, even
    // when a registered default of the right type exists.
    s.set(QStringLiteral("limit"), QStringLiteral("lots"));
    EXPECT_EQ(s.intValue(QStringLiteral("limit"), 99), 99);
}

TEST_F(SettingsTest, NumbersConvertButTextDoesNot)
{
    Settings s;
    s.set(QStringLiteral("int"), 2);
    s.set(QStringLiteral("zero"), 0);
    // The fraction makes the direction visible: -2.75 read as an integer is cut towards zero to
    // -2, where rounding or flooring would give -3.
    s.set(QStringLiteral("double"), -2.75);
    s.set(QStringLiteral("bool"), true);
    s.set(QStringLiteral("text"), QStringLiteral("1"));
    s.set(QStringLiteral("list"), QStringList{QStringLiteral("a")});
    s.set(QStringLiteral("data"), QByteArray("1"));
    // 1e300 is far outside the integer range and NaN has no integer value, so both must answer
    // with the fallback 7.
    s.set(QStringLiteral("huge"), 1e300);
    s.set(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());

    EXPECT_TRUE(s.boolValue(QStringLiteral("int")));
    EXPECT_FALSE(s.boolValue(QStringLiteral("zero"), true));
    EXPECT_TRUE(s.boolValue(QStringLiteral("double")));
    EXPECT_EQ(s.intValue(QStringLiteral("double")), -2);
    EXPECT_EQ(s.intValue(QStringLiteral("bool")), 1);
    EXPECT_EQ(s.doubleValue(QStringLiteral("int")), 2.0);
    EXPECT_EQ(s.doubleValue(QStringLiteral("bool")), 1.0);
    EXPECT_EQ(s.intValue(QStringLiteral("huge"), 7), 7);
    EXPECT_EQ(s.intValue(QStringLiteral("nan"), 7), 7);
    EXPECT_TRUE(s.boolValue(QStringLiteral("nan"), true));

    // The text and the bytes both hold "1", so a store that parsed them would answer 1 instead of
    // the fallback 7.
    for (const char* key : {"text", "list", "data"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(s.boolValue(QString::fromLatin1(key), true));
        EXPECT_EQ(s.intValue(QString::fromLatin1(key), 7), 7);
        EXPECT_EQ(s.doubleValue(QString::fromLatin1(key), 7.5), 7.5);
    }
    EXPECT_EQ(s.stringValue(QStringLiteral("int"), QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(s.stringValue(QStringLiteral("data"), QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(s.dataValue(QStringLiteral("text"), "fb"), QByteArray("fb"));
    EXPECT_EQ(s.stringListValue(QStringLiteral("text"), {QStringLiteral("fb")}), QStringList{QStringLiteral("fb")});
}

TEST_F(SettingsTest, TypesSurviveSaveAndReload)
{
    // Pairs that are easily mixed up in JSON: int 1 and double 1.0 must keep their types, and 2^53
    // + 1 would come back as 9007199254740992 if it passed through a double. The byte array needs
    // its explicit length 5 because it starts with a zero byte.
    const mk::SettingsMap values = {
        {QStringLiteral("bool"), true},
        {QStringLiteral("int"), 1},
        {QStringLiteral("double"), 1.0},
        {QStringLiteral("bigInt"), qint64(9'007'199'254'740'993)}, // not exact as a double
        {QStringLiteral("minInt"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("negZero"), -0.0},
        {QStringLiteral("inf"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("fraction"), 0.1},
        {QStringLiteral("text"), QStringLiteral("Ünïcode \"quoted\" 🎉\n")},
        {QStringLiteral("emptyText"), QString()},
        {QStringLiteral("list"), QStringList{QStringLiteral("a"), QString(), QStringLiteral("ß")}},
        {QStringLiteral("emptyList"), QStringList{}},
        {QStringLiteral("bytes"), QByteArray("\x00\xff\x80zz", 5)},
        {QStringLiteral("key with / and \"quotes\""), 5},
    };
    {
        Settings s(file());
        for (const auto& [key, value] : values)
            s.set(key, value);
        ASSERT_TRUE(s.flush());
    }
    Settings reloaded(file());
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key.toStdString());
        const auto got = reloaded.value(key);
        // Stops here on a missing key, since the next checks dereference the optional.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->type(), value.type());
        EXPECT_EQ(*got, value);
    }
    // -0.0 == 0.0 is true, so the comparison in the loop cannot see a lost sign. The fallback 1.0
    // is positive, so a missing value fails as well.
    EXPECT_TRUE(std::signbit(reloaded.doubleValue(QStringLiteral("negZero"), 1.0)));
}

TEST_F(SettingsTest, RegisteredDefaultsAreNeverSaved)
{
    {
        // Nothing flushes or processes events in this scope, so "stored" has to be on disk by the
        // time the object is destroyed.
        Settings s(file());
        s.registerDefaults({{QStringLiteral("registered"), 1}});
        s.set(QStringLiteral("stored"), 2);
    }
    Settings reloaded(file());
    EXPECT_FALSE(reloaded.contains(QStringLiteral("registered")));
    EXPECT_EQ(reloaded.intValue(QStringLiteral("stored")), 2);
}

TEST_F(SettingsTest, ChangeSignalFollowsTheVisibleValue)
{
    Settings s;
    s.registerDefaults({{QStringLiteral("k"), 1}});
    // Attached after registerDefaults(), so the counts below cover set() and remove() alone.
    QSignalSpy spy(&s, &Settings::changed);

    s.set(QStringLiteral("k"), 1); // same as the default: nothing visible changes
    EXPECT_EQ(spy.count(), 0);
    s.set(QStringLiteral("k"), 2);
    s.set(QStringLiteral("k"), 2);
    ASSERT_EQ(spy.count(), 1);
    // takeFirst() also empties the spy, so the counts below start again from zero.
    EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("k"));

    s.set(QStringLiteral("k"), 2.0); // same number, other type: a change
    EXPECT_EQ(spy.count(), 1);
    // The visible value goes from the stored 2.0 back to the default 1, which counts as a change.
    // The next two calls find nothing stored and stay silent.
    s.remove(QStringLiteral("k"));
    EXPECT_EQ(spy.count(), 2);
    s.remove(QStringLiteral("k"));
    s.remove(QStringLiteral("never"));
    EXPECT_EQ(spy.count(), 2);

    s.set(QStringLiteral("k"), 1);
    s.remove(QStringLiteral("k")); // default shows through unchanged
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(SettingsTest, SavesSoonAfterAChangeWithoutFlush)
{
    Settings s(file());
    EXPECT_EQ(Settings::defaultFilePath(), file());
    s.set(QStringLiteral("a"), 1);
    s.set(QStringLiteral("b"), 2);
    // Lets the pending save run. The first object is still alive when the second reads the file,
    // so its destructor cannot be what wrote it.
    QCoreApplication::processEvents();
    Settings other(file());
    EXPECT_EQ(other.intValue(QStringLiteral("a")), 1);
    EXPECT_EQ(other.intValue(QStringLiteral("b")), 2);
}

TEST_F(SettingsTest, UnreadableFileIsSetAsideBeforeTheFirstSave)
{
    // Ranges from bytes that are not JSON to well-formed JSON with a wrong value, an unknown type,
    // another format number or an array at the top. One bad entry is enough to make the whole file
    // count as unreadable.
    const QByteArray cases[] = {
        "{not json",
        "\xff\xfe\x00garbage",
        R"({"format":1,"values":{"k":{"type":"int","value":"x"}}})",
        R"({"format":1,"values":{"k":{"type":"data","value":"%%%"}}})",
        R"({"format":1,"values":{"k":{"type":"future","value":1}}})",
        R"({"format":2,"values":{}})",
        R"([1,2,3])",
    };
    for (const QByteArray& bad : cases) {
        SCOPED_TRACE(bad.toStdString());
        // Clears the copy left by the previous round; otherwise the check for exactly one would
        // fail from the second round on.
        for (const QString& old : setAside())
            QFile::remove(configHome() + QStringLiteral("/Marrowick/") + old);
        writeFile(file(), bad);

        // Must exist before the Settings object, because the file is read, and the message logged,
        // during construction.
        mk::test::LogCapture log;
        Settings s(file());
        EXPECT_FALSE(s.contains(QStringLiteral("k")));
        EXPECT_TRUE(log.all().contains(QStringLiteral("unreadable settings")));
        EXPECT_TRUE(s.foundUnreadable()) << "the reset is told";
        EXPECT_EQ(readFile(file()), bad); // untouched until we have something to save

        s.set(QStringLiteral("fresh"), true);
        ASSERT_TRUE(s.flush());
        // The first save moves the bad file away byte for byte before the new one takes its place.
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(configHome() + QStringLiteral("/Marrowick/") + aside.first()), bad);
        const Settings reread(file());
        EXPECT_TRUE(reread.boolValue(QStringLiteral("fresh")));
        EXPECT_FALSE(reread.foundUnreadable()) << "a readable file, a missing one or an empty one says nothing";
    }
    QFile::remove(file());
    EXPECT_FALSE(Settings(file()).foundUnreadable());
    // A file of zero bytes counts as having no settings, not as damaged.
    writeFile(file(), QByteArray());
    EXPECT_FALSE(Settings(file()).foundUnreadable());
}

TEST_F(SettingsTest, FileThatCannotBeOpenedIsSetAsideToo)
{
    // A folder where the file should be cannot be read even by root.
    QDir().mkpath(file());
    mk::test::LogCapture log;
    Settings s(file());
    EXPECT_TRUE(log.all().contains(QStringLiteral("cannot read")));
    EXPECT_TRUE(s.foundUnreadable());
    s.set(QStringLiteral("k"), 1);
    // Saving can succeed only once the folder has been moved out of the file's path.
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(setAside().size(), 1);
    EXPECT_EQ(Settings(file()).intValue(QStringLiteral("k")), 1);
}

TEST_F(SettingsTest, InMemoryStoreWritesNothing)
{
    {
        Settings s;
        EXPECT_TRUE(s.filePath().isEmpty());
        s.set(QStringLiteral("k"), 1);
        // With no path there is nothing to write, and that counts as success.
        EXPECT_TRUE(s.flush());
        QCoreApplication::processEvents();
        EXPECT_EQ(s.intValue(QStringLiteral("k")), 1);
    }
    // Checked after the scope, so a write from the destructor would show up too.
    EXPECT_TRUE(QDir(configHome()).isEmpty());
}

} // namespace

namespace {

TEST_F(SettingsTest, FolderAndFileAreTheUsersAlone)
{
    // The settings hold the analytics install id: no group or world access,
    // whatever the process umask, also for a folder that existed before.
    const mode_t oldMask = ::umask(0002);
    QDir().mkpath(configHome() + QStringLiteral("/Marrowick"));
    // Qt keeps one hex digit each for owner, user, group and other, so 0x7775 is mode 0775.
    QFile::setPermissions(configHome() + QStringLiteral("/Marrowick"), QFileDevice::Permissions(0x7775));
    {
        Settings s(file());
        s.set(QStringLiteral("installId"), QStringLiteral("secret"));
        ASSERT_TRUE(s.flush());
        // The second save checks that rewriting an existing file keeps it private as well.
        s.set(QStringLiteral("installId"), QStringLiteral("rewritten"));
        ASSERT_TRUE(s.flush());
    }
    ::umask(oldMask);
    struct stat folder {};
    struct stat settings {};
    ASSERT_EQ(::stat(QFile::encodeName(configHome() + QStringLiteral("/Marrowick")).constData(), &folder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &settings), 0);
    // The mask 07777 includes the setuid, setgid and sticky bits, so those must be clear too. With
    // umask 0002 a plain create would give 0664 for the file, so 0600 has to be set on purpose.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(settings.st_mode & 07777, 0600u);
}

} // namespace
