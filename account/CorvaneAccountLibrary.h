#pragma once

#include <QString>

namespace mk {

class CorvaneAccountLibrary final {
public:
    CorvaneAccountLibrary() = delete;

    static inline const QString libVersion = QStringLiteral("0.9.2");

    // The "User-Agent" text: the version in it is the library's own
    // constant, whatever a configuration says.
    static QString versionLine(const QString& host)
    {
        return QStringLiteral("CorvaneAccount/0.9.2 (") + host + QLatin1Char(')');
    }
};

} // namespace mk
