#pragma once

#include <QString>

namespace mk {

// The account package's log level; telemetry receives warn and error log
// entries under it. Cases compare by their order.
enum class CorvaneLogLevel { Debug, Info, Warning, Error };

inline QString corvaneLogLevelText(CorvaneLogLevel level)
{
    switch (level) {
    case CorvaneLogLevel::Debug: return QStringLiteral("debug");
    case CorvaneLogLevel::Info: return QStringLiteral("info");
    case CorvaneLogLevel::Warning: return QStringLiteral("warning");
    case CorvaneLogLevel::Error: return QStringLiteral("error");
    }
    return {};
}

} // namespace mk
