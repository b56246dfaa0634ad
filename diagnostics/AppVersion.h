#pragma once

#include <QString>

namespace mk {

// The app's version and build number as start-up sets them; "0.0.0" and "0"
// until then. Reports, analytics and telemetry all quote the same pair.
class AppVersion {
public:
    static void set(const QString& version, const QString& build);
    static QString version();
    static QString build();
};

} // namespace mk
