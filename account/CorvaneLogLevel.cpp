/*
 * Turns log levels into text and back; reading compares the text of each listed level, so a level
 * absent from the list could be written but never read.
 */
#include "account/CorvaneLogLevel.h"

namespace mk::CorvaneLogLevels {

const QList<CorvaneLogLevel>& allCases()
{
    static const QList<CorvaneLogLevel> cases{CorvaneLogLevel::Debug, CorvaneLogLevel::Info, CorvaneLogLevel::Warning,
                                              CorvaneLogLevel::Error};
    return cases;
}

QString rawValue(CorvaneLogLevel level)
{
    return corvaneLogLevelText(level);
}

std::optional<CorvaneLogLevel> fromRawValue(const QString& raw)
{
    for (CorvaneLogLevel l : allCases())
        if (rawValue(l) == raw)
            return l;
    return std::nullopt;
}

} // namespace mk::CorvaneLogLevels
