/*
 * Points the XDG variables into the test's temporary folder during SetUp() and puts the earlier
 * values back in TearDown(), so tests in one process do not inherit each other's folders.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace mk::test {

void TempDirTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    const std::pair<const char*, QString> vars[] = {
        {"XDG_CONFIG_HOME", configHome()}, {"XDG_DATA_HOME", dataHome()},
        {"XDG_STATE_HOME", stateHome()},   {"XDG_CACHE_HOME", path(QStringLiteral("cache"))},
        {"XDG_RUNTIME_DIR", runtimeDir()},
    };
    for (const auto& [name, value] : vars) {
        // Saved before it is overwritten; the flag tells a variable that was unset from one set to
        // an empty value, which qgetenv() alone cannot.
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
        QDir().mkpath(value);
        qputenv(name, value.toUtf8());
    }
    // A runtime folder is the user's alone.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TempDirTest::TearDown()
{
    for (const auto& [name, saved] : m_saved) {
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

QString TempDirTest::path(const QString& relative) const
{
    return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
}

} // namespace mk::test
