#pragma once

#include "diagnostics/CorvaneLogLevel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace mk {

// The level enumeration itself lives with telemetry, which receives the
// account client's warnings and errors.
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
