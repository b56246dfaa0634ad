/*
 * Holds one process-wide version and build pair in function-local statics, built on first use and
 * guarded by a single mutex.
 */
#include "diagnostics/AppVersion.h"

#include <mutex>

namespace mk {

namespace {

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

QString& storedVersion()
{
    static QString v;
    return v;
}

QString& storedBuild()
{
    static QString b;
    return b;
}

} // namespace

void AppVersion::set(const QString& version, const QString& build)
{
    std::lock_guard guard(lock());
    storedVersion() = version;
    storedBuild() = build;
}

QString AppVersion::version()
{
    std::lock_guard guard(lock());
    // An empty text counts as unset: after set("", "7") the pair reads "0.0.0" and "7".
    return storedVersion().isEmpty() ? QStringLiteral("0.0.0") : storedVersion();
}

QString AppVersion::build()
{
    std::lock_guard guard(lock());
    return storedBuild().isEmpty() ? QStringLiteral("0") : storedBuild();
}

} // namespace mk
