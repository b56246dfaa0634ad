#pragma once

#include "diagnostics/CorvaneLogLevel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace mk {

// The level itself is the diagnostics layer's, which files account-client
// entries under it.

namespace CorvaneLogLevels {

const QList<CorvaneLogLevel>& allCases();
QString rawValue(CorvaneLogLevel level);
std::optional<CorvaneLogLevel> fromRawValue(const QString& raw);

} // namespace CorvaneLogLevels

// Where the account library reports: a level, a snake-case message and
// string fields that never carry a token, a code or a query string.
using CorvaneLogFields = QHash<QString, QString>;
using CorvaneLogger = std::function<void(CorvaneLogLevel, const QString&, const CorvaneLogFields&)>;

} // namespace mk
